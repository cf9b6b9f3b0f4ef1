/*
 * Prints the tempo and beat times of a song, or changes the frame durations of a group to fit a
 * tempo and writes the group out. The command's name picks the path; both get beats through the
 * same decode-and-analyse helper, though fitting needs a song just when no tempo was typed.
 * Helpers say on stderr what went wrong and return an empty optional, so their callers only pass
 * on the usage status. Nothing is kept from one call to the next.
 */
#include "cli/cli_audio.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

#include "cli/cli_document.h"
#include "cli/cli_motion.h"
#include "cli/cli_options.h"
#include "cli/cli_text.h"
#include "core/audio/beatmath.h"
#include "core/document/actiondocument.h"
#include "core/motion/rowrange.h"
#include "engine/audio/audiofile.h"

namespace {

constexpr int done = 0;
constexpr int usageError = 2;
constexpr double lowestBpm = 20;
constexpr double highestBpm = 400;
// The upper bound of --beats-per-frame; its lower bound, 0.125, stands at the call in fit.
constexpr double mostBeatsPerFrame = 64;

// Three decimals and a point whatever the system's language, so 0.5 prints as 0.500. The tempo
// goes through here too.
QString seconds(double value)
{
    return QString::number(value, 'f', 3);
}

// The beats of a song; nothing after naming the file and the decoder's reason.
std::optional<BeatAnalysis> beatsOf(const QString &path, const CliText &text)
{
    const AudioFile::Decoded decoded = AudioFile::decode(path);
    if (!decoded.ok) {
        CliText::err(text.message(QStringLiteral("cli_audio_unreadable"), path + QStringLiteral(": ") + decoded.error));
        return std::nullopt;
    }
    return analyseBeats(decoded.audio);
}

// A song without beats is no error here: the notice goes to stderr, stdout still gets the tempo,
// with an empty list under --json, and the status is 0.
int printBeats(const CliArguments &arguments, const CliText &text)
{
    if (arguments.values.size() != 1 || arguments.values.first().isEmpty()) {
        CliText::err(usageOf(*arguments.command, text));
        return usageError;
    }
    const QString song = arguments.values.first();
    const std::optional<BeatAnalysis> beats = beatsOf(song, text);
    if (!beats)
        return usageError;
    if (beats->beats.empty())
        CliText::err(text.message(QStringLiteral("cli_no_beats"), song));
    // The object is built as text, which works without escaping because it holds numbers alone:
    // beats at 0.5 and 1 give [0.500, 1.000].
    if (arguments.json) {
        QStringList list;
        for (double beat : beats->beats)
            list << seconds(beat);
        CliText::out(QStringLiteral("{\"tempo\": %1, \"beats\": [%2]}")
                         .arg(seconds(beats->tempo), list.join(QStringLiteral(", "))));
        return done;
    }
    CliText::out(text.message(QStringLiteral("cli_beats_tempo"), seconds(beats->tempo)));
    for (double beat : beats->beats)
        CliText::out(seconds(beat));
    return done;
}

// A positive number in plain C notation within lowest..highest; nothing after saying why.
std::optional<double> numberOption(const CliArguments &arguments, const QString &name, double lowest, double highest,
                                   const CliText &text)
{
    const QString value = arguments.value(name);
    bool ok = false;
    const double number = QLocale::c().toDouble(value.trimmed(), &ok);
    // A nan has to stop here: both comparisons of the range test below are false for it, so it
    // would pass as a valid number.
    if (!ok || !std::isfinite(number)) {
        // Both texts go into one arg call, so a %2 typed in the value is not taken for a place
        // marker.
        CliText::err(text.message(QStringLiteral("cli_bad_number")).arg(QStringLiteral("--") + name, value));
        return std::nullopt;
    }
    if (number < lowest || number > highest) {
        CliText::err(text.message(QStringLiteral("motion_out_of_range"))
                         .arg(QStringLiteral("--") + name, QString::number(lowest), QString::number(highest), value));
        return std::nullopt;
    }
    return number;
}

// The checks run from cheap to costly: options, group, row range, then the song. The first failure
// ends the command before anything is written.
int fit(const CliArguments &arguments, const CliText &text)
{
    const QString to = QStringLiteral("to");
    const QString bpm = QStringLiteral("bpm");
    const QString perFrame = QStringLiteral("beats-per-frame");
    const QString rows = QStringLiteral("rows");
    const QString output = QStringLiteral("output");
    const QString usage = usageOf(*arguments.command, text);
    // Exactly one of --to and --bpm says the tempo.
    if (arguments.values.size() != 1 || arguments.values.first().isEmpty() || arguments.has(to) == arguments.has(bpm) ||
        (arguments.has(output) && arguments.value(output).isEmpty()) ||
        (arguments.has(to) && arguments.value(to).isEmpty())) {
        CliText::err(usage);
        return usageError;
    }
    double beatsPerFrame = 1;
    if (arguments.has(perFrame)) {
        const std::optional<double> k = numberOption(arguments, perFrame, 0.125, mostBeatsPerFrame, text);
        if (!k)
            return usageError;
        beatsPerFrame = *k;
    }
    double tempo = 0;
    if (arguments.has(bpm)) {
        const std::optional<double> n = numberOption(arguments, bpm, lowestBpm, highestBpm, text);
        if (!n)
            return usageError;
        tempo = *n;
    }
    // The group before the song: a wrong file name costs no decoding.
    const std::optional<QList<ActionInfo>> frames = CliDocument::read(arguments.values.first(), text);
    if (!frames)
        return usageError;
    // Rows count from 0 with both ends included; without --rows the whole group is meant, 0 to 9
    // for ten frames.
    int first = 0;
    int last = int(frames->size()) - 1;
    if (arguments.has(rows)) {
        const Motion::RowRangeResult range = Motion::parseRowRange(arguments.value(rows), int(frames->size()));
        if (!range.ok()) {
            CliText::err(CliMotion::rowRangeError(*range.problem, text));
            return usageError;
        }
        first = range.range->first;
        last = range.range->last;
    }
    if (arguments.has(to)) {
        const std::optional<BeatAnalysis> beats = beatsOf(arguments.value(to), text);
        if (!beats)
            return usageError;
        // Negated so that a nan is refused like 0; the division below needs a positive tempo.
        if (!(beats->tempo > 0)) {
            CliText::err(text.message(QStringLiteral("cli_no_beats"), arguments.value(to)));
            return usageError;
        }
        tempo = beats->tempo;
    }
    BeatMath::Durations durations;
    for (const ActionInfo &frame : *frames)
        durations.push_back(frame.duration);
    // 60000 ms a minute divided by the beats a minute gives the length of one beat: a tempo of 120
    // makes a period of 500 ms.
    const BeatMath::Durations fitted = BeatMath::fitToPeriod(durations, first, last, 60000.0 / tempo, beatsPerFrame);
    QList<ActionInfo> result = *frames;
    // The fitted list is indexed by the group's own row numbers, so it must hold an entry for each
    // row, also for those outside the range.
    for (int row = 0; row < result.size(); ++row)
        result[row].duration = fitted[std::size_t(row)];
    return CliMotion::writeDocument(result, arguments.value(output), text);
}

} // namespace

namespace CliAudio {

// Whatever is not "beats" is fitted, so a third command would need its own test ahead of the last
// return.
int run(const CliArguments &arguments, const CliText &text)
{
    if (QLatin1String(arguments.command->name) == QLatin1String("beats"))
        return printBeats(arguments, text);
    return fit(arguments, text);
}

} // namespace CliAudio
