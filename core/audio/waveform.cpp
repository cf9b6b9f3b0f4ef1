/*
 * Reduces a sound to two levels of minimum and maximum values, built once in the constructor, and
 * answers range queries from them without touching the samples again. The coarse level is computed
 * from the fine one, so the two agree. A sound without samples or a valid rate leaves the arrays
 * empty, which range answers with zeros.
 */
#include "core/audio/waveform.h"

#include <algorithm>
#include <cmath>

WaveformPeaks::WaveformPeaks(const MonoAudio &audio)
{
    if (audio.sampleRate <= 0 || audio.samples.empty())
        return;
    m_bucketSeconds = double(samplesPerBucket) / audio.sampleRate;
    m_duration = audio.durationSeconds();
    // Rounded up so that a partial last bucket counts: 257 samples make 2 buckets. No bucket is
    // therefore empty, and the iterators from minmax_element can be dereferenced.
    const std::size_t buckets = (audio.samples.size() + samplesPerBucket - 1) / samplesPerBucket;
    m_min.resize(buckets);
    m_max.resize(buckets);
    for (std::size_t b = 0; b < buckets; ++b) {
        const auto first = audio.samples.begin() + std::ptrdiff_t(b * samplesPerBucket);
        const auto last =
            audio.samples.begin() + std::ptrdiff_t(std::min(audio.samples.size(), (b + 1) * samplesPerBucket));
        const auto [low, high] = std::minmax_element(first, last);
        m_min[b] = *low;
        m_max[b] = *high;
    }
    const std::size_t groups = (buckets + bucketsPerGroup - 1) / bucketsPerGroup;
    m_groupMin.resize(groups);
    m_groupMax.resize(groups);
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t from = g * bucketsPerGroup;
        const std::size_t to = std::min(buckets, from + bucketsPerGroup);
        m_groupMin[g] = *std::min_element(m_min.begin() + std::ptrdiff_t(from), m_min.begin() + std::ptrdiff_t(to));
        m_groupMax[g] = *std::max_element(m_max.begin() + std::ptrdiff_t(from), m_max.begin() + std::ptrdiff_t(to));
    }
}

std::pair<float, float> WaveformPeaks::range(double fromSeconds, double toSeconds) const
{
    if (m_min.empty() || toSeconds < 0 || fromSeconds >= m_duration)
        return {0.0f, 0.0f};
    const auto count = std::ptrdiff_t(m_min.size());
    const auto first =
        std::clamp(std::ptrdiff_t(std::floor(fromSeconds / m_bucketSeconds)), std::ptrdiff_t(0), count - 1);
    // At least one bucket is covered, even when both moments are equal. Whole buckets are used, so
    // samples slightly outside the stretch may count.
    const auto last = std::clamp(std::ptrdiff_t(std::ceil(toSeconds / m_bucketSeconds)), first + 1, count);
    float low = m_min[std::size_t(first)];
    float high = m_max[std::size_t(first)];
    const auto group = std::ptrdiff_t(bucketsPerGroup);
    std::ptrdiff_t b = first;
    while (b < last) {
        // A group is used only when it starts here and fits entirely before last. For buckets 60
        // to 199 that means 4 single buckets, 2 groups and 8 single buckets: 14 steps instead of
        // 140.
        if (b % group == 0 && b + group <= last) {
            low = std::min(low, m_groupMin[std::size_t(b / group)]);
            high = std::max(high, m_groupMax[std::size_t(b / group)]);
            b += group;
        } else {
            low = std::min(low, m_min[std::size_t(b)]);
            high = std::max(high, m_max[std::size_t(b)]);
            ++b;
        }
    }
    return {low, high};
}
