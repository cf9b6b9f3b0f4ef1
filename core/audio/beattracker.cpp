#include "core/audio/beattracker.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned tempoWindow = 1024;
constexpr unsigned tempoHop = 512;
constexpr unsigned onsetWindow = 512;
constexpr unsigned onsetHop = 128;
constexpr double pi = 3.14159265358979323846;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

struct BeatTracker::Tracker
{
    int sampleRate = 0;
    aubio_tempo_t *tempo = nullptr;
    aubio_onset_t *onset = nullptr;
    fvec_t *tempoIn = nullptr;
    fvec_t *tempoOut = nullptr;
    fvec_t *onsetIn = nullptr;
    fvec_t *onsetOut = nullptr;
    std::vector<float> pending; // samples not yet a whole tempo hop
    std::size_t fed = 0;
    std::vector<double> beats;
    std::vector<double> onsets;
    std::vector<float> envelope; // the loudest sample of each onset hop

    ~Tracker()
    {
        if (tempo)
            del_aubio_tempo(tempo);
        if (onset)
            del_aubio_onset(onset);
        for (fvec_t *v : {tempoIn, tempoOut, onsetIn, onsetOut}) {
            if (v)
                del_fvec(v);
        }
    }

    void hop(const float *samples)
    {
        std::copy(samples, samples + tempoHop, tempoIn->data);
        aubio_tempo_do(tempo, tempoIn, tempoOut);
        if (tempoOut->data[0] != 0)
            beats.push_back(double(aubio_tempo_get_last_s(tempo)));
        for (unsigned part = 0; part < tempoHop / onsetHop; ++part) {
            std::copy(samples + part * onsetHop, samples + (part + 1) * onsetHop, onsetIn->data);
            float peak = 0;
            for (unsigned i = 0; i < onsetHop; ++i)
                peak = std::max(peak, std::abs(onsetIn->data[i]));
            envelope.push_back(peak);
            aubio_onset_do(onset, onsetIn, onsetOut);
            if (onsetOut->data[0] != 0)
                onsets.push_back(double(aubio_onset_get_last_s(onset)));
        }
        fed += tempoHop;
    }
};

BeatTracker::BeatTracker(int sampleRate) : m_tracker(std::make_unique<Tracker>())
{
    Tracker &t = *m_tracker;
    t.sampleRate = sampleRate;
    char method[] = "default";
    char onsetMethod[] = "hfc";
    t.tempo = new_aubio_tempo(method, tempoWindow, tempoHop, unsigned(sampleRate));
    t.onset = new_aubio_onset(onsetMethod, onsetWindow, onsetHop, unsigned(sampleRate));
    if (t.onset) {
        aubio_onset_set_minioi_ms(t.onset, 60);
        aubio_onset_set_silence(t.onset, -60);
    }
    t.tempoIn = new_fvec(tempoHop);
    t.tempoOut = new_fvec(1);
    t.onsetIn = new_fvec(onsetHop);
    t.onsetOut = new_fvec(1);
}

BeatTracker::~BeatTracker() = default;

void BeatTracker::feed(const float *samples, std::size_t count)
{
    Tracker &t = *m_tracker;
    if (!t.tempo || !t.onset)
        return;
    std::size_t at = 0;
    if (!t.pending.empty()) {
        const std::size_t take = std::min(count, tempoHop - t.pending.size());
        t.pending.insert(t.pending.end(), samples, samples + take);
        at = take;
        if (t.pending.size() < tempoHop)
            return;
        t.hop(t.pending.data());
        t.pending.clear();
    }
    for (; at + tempoHop <= count; at += tempoHop)
        t.hop(samples + at);
    t.pending.assign(samples + at, samples + count);
}

const std::vector<double> &BeatTracker::rawBeats() const
{
    return m_tracker->beats;
}

const std::vector<double> &BeatTracker::onsets() const
{
    return m_tracker->onsets;
}

BeatAnalysis BeatTracker::finish()
{
    Tracker &t = *m_tracker;
    if (!t.pending.empty()) {
        t.pending.resize(tempoHop, 0.0f);
        t.hop(t.pending.data());
        t.pending.clear();
    }
    const double end = t.sampleRate > 0 ? double(t.fed) / t.sampleRate : 0.0;
    // An onset's strength: the loudest sample in the 40 ms from it.
    std::vector<double> strengths;
    const double hopSeconds = double(onsetHop) / t.sampleRate;
    for (double onset : t.onsets) {
        const auto from = std::size_t(std::max(0.0, onset / hopSeconds));
        const auto to = std::min(t.envelope.size(), std::size_t((onset + 0.04) / hopSeconds) + 1);
        float peak = 0;
        for (std::size_t i = from; i < to; ++i)
            peak = std::max(peak, t.envelope[i]);
        strengths.push_back(double(peak));
    }
    BeatAnalysis grid = fitBeatGrid(t.beats, t.onsets, strengths, end);
    if (!grid.beats.empty())
        return grid;
    // No steady tempo: the tracker's own beats, at the tempo of their median spacing.
    BeatAnalysis raw;
    raw.beats = t.beats;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < t.beats.size(); ++i)
        gaps.push_back(t.beats[i] - t.beats[i - 1]);
    const double period = median(gaps);
    raw.tempo = period > 0 ? 60.0 / period : 0.0;
    return raw;
}

BeatAnalysis fitBeatGrid(const std::vector<double> &rawBeats, const std::vector<double> &onsets,
                         const std::vector<double> &strengths, double endSeconds)
{
    BeatAnalysis result;
    if (onsets.size() < 4)
        return result;
    // The period candidates: the tracker's beat and its halves, thirds and quarters (a
    // tracker may lock on to every second or fourth beat), and the onsets' own spacing and
    // its multiples. Between 0.3 s and 2 s: 30 to 200 beats per minute.
    std::vector<double> candidates;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < rawBeats.size(); ++i)
        gaps.push_back(rawBeats[i] - rawBeats[i - 1]);
    const double tracked = median(gaps);
    gaps.clear();
    for (std::size_t i = 1; i < onsets.size(); ++i)
        gaps.push_back(onsets[i] - onsets[i - 1]);
    const double spacing = median(gaps);
    for (int n = 1; n <= 4; ++n) {
        candidates.push_back(tracked / n);
        candidates.push_back(spacing * n);
    }
    candidates.push_back(tracked * 2);

    // How well a regular grid of that period explains the onsets: how loud, on average,
    // the sound is at its points (silent points count as nothing), and the share of its
    // points that sound at all. The beat is where the loud onsets are; a grid twice as fine
    // finds only the softer ones between them.
    const double firstOnset = onsets.front();
    const double lastOnset = onsets.back();
    double loudest = 0;
    for (double strength : strengths)
        loudest = std::max(loudest, strength);
    if (!(loudest > 0))
        return result;
    struct Score
    {
        double period;
        double loudness;
        double sounded;
    };
    const auto phaseOf = [&](double period) {
        double x = 0;
        double y = 0;
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            const double angle = 2 * pi * std::fmod(onsets[i], period) / period;
            x += strengths[i] * std::cos(angle);
            y += strengths[i] * std::sin(angle);
        }
        double phase = std::atan2(y, x) / (2 * pi) * period;
        return phase < 0 ? phase + period : phase;
    };
    const auto score = [&](double period) {
        const double phase = phaseOf(period);
        std::size_t points = 0;
        std::size_t sounded = 0;
        double loudness = 0;
        for (double n = std::round((firstOnset - phase) / period); phase + n * period <= lastOnset + period / 8;
             n += 1) {
            const double t = phase + n * period;
            ++points;
            double here = 0;
            for (auto near = std::lower_bound(onsets.begin(), onsets.end(), t - period / 8);
                 near != onsets.end() && *near <= t + period / 8; ++near)
                here = std::max(here, strengths[std::size_t(near - onsets.begin())]);
            if (here > 0)
                ++sounded;
            loudness += here / loudest;
        }
        return points ? Score{period, loudness / double(points), double(sounded) / double(points)}
                      : Score{period, 0.0, 0.0};
    };
    // A candidate from a spacing is off by up to a hop, which over a song moves the grid off
    // the beats: each is sharpened to the period at which the onsets line up best (their
    // weighted phases agree most), within 3 % of it.
    const auto coherence = [&](double period) {
        double x = 0;
        double y = 0;
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            const double angle = 2 * pi * onsets[i] / period;
            x += strengths[i] * std::cos(angle);
            y += strengths[i] * std::sin(angle);
        }
        return x * x + y * y;
    };
    const auto sharpen = [&](double period) {
        double bestPeriod = period;
        double bestCoherence = coherence(period);
        for (double step = -150; step <= 150; step += 1) {
            const double p = period * (1 + step * 0.0002);
            const double c = coherence(p);
            if (c > bestCoherence) {
                bestCoherence = c;
                bestPeriod = p;
            }
        }
        return bestPeriod;
    };
    std::vector<Score> scored;
    double best = 0;
    for (double candidate : candidates) {
        if (!(candidate >= 0.29 && candidate <= 2.06))
            continue;
        const double period = sharpen(candidate);
        if (!(period >= 0.3 && period <= 2.0))
            continue;
        scored.push_back(score(period));
        best = std::max(best, scored.back().loudness);
    }
    // Of the grids nearly as loud as the loudest (accents on some beats make a grid of
    // every second beat louder), the shortest beat; it must sound steadily.
    double period = 0;
    for (const Score &s : scored) {
        if (s.loudness >= 0.7 * best && s.sounded >= 0.6 && (period == 0 || s.period < period))
            period = s.period;
    }
    if (period == 0)
        return result;

    // A least-squares line through (beat number, onset time) of the onsets on the grid
    // gives period and phase; again, as the first pass may count a near onset as on it.
    double phase = phaseOf(period);
    std::vector<double> times;
    for (int pass = 0; pass < 3; ++pass) {
        times.clear();
        std::vector<double> numbers;
        for (double t : onsets) {
            const double n = std::round((t - phase) / period);
            if (std::abs(t - (phase + n * period)) < period / 6) {
                times.push_back(t);
                numbers.push_back(n);
            }
        }
        if (times.size() < 2)
            return result;
        double sn = 0, st = 0, snn = 0, snt = 0;
        const double count = double(times.size());
        for (std::size_t i = 0; i < times.size(); ++i) {
            sn += numbers[i];
            st += times[i];
            snn += numbers[i] * numbers[i];
            snt += numbers[i] * times[i];
        }
        const double denominator = count * snn - sn * sn;
        if (denominator <= 0)
            return result;
        period = (count * snt - sn * st) / denominator;
        phase = (st - period * sn) / count;
        if (!(period >= 0.25 && period <= 2.1))
            return BeatAnalysis();
    }
    // The grid spans the sound: from the first onset on it to the last onset.
    const double first = *std::min_element(times.begin(), times.end());
    const double last = std::min(lastOnset + period / 8, endSeconds);
    for (double n = std::round((first - phase) / period);; n += 1) {
        const double t = phase + n * period;
        if (t > last)
            break;
        if (t >= 0)
            result.beats.push_back(t);
    }
    result.tempo = 60.0 / period;
    result.regular = true;
    return result;
}

BeatAnalysis analyseBeats(const MonoAudio &audio)
{
    if (audio.sampleRate <= 0 || audio.samples.empty())
        return {};
    BeatTracker tracker(audio.sampleRate);
    tracker.feed(audio.samples.data(), audio.samples.size());
    return tracker.finish();
}
