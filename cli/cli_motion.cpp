/*
 * Turns the parsed arguments of a motion command into a list of frames and writes that list as a
 * document. run works from cheap checks to costly ones: the shape of the arguments, then the
 * option values, then any input file, then the motion code itself. Only a complete result reaches
 * writeDocument, so an earlier error leaves the output alone. Problems found by the motion code
 * come back as values and are put into words here, with the option the user typed. Bad input ends
 * in usageError, a failing output in writeFailed.
 */
#include "cli/cli_motion.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "cli/cli_document.h"
#include "cli/cli_options.h"
#include "cli/cli_text.h"
#include "core/document/actiondocument.h"
#include "core/document/safefile.h"
#include "core/motion/gait.h"
#include "core/motion/motiontexts.h"
#include "core/motion/rowrange.h"
#include "core/motion/smoothing.h"
#include "core/motion/speed.h"

namespace {

enum class Command { Gait, Smooth, Speed };

// run dereferences this answer directly, so a command sent there must have its name here as well
// as a case in the switch of run.
std::optional<Command> commandNamed(const QString &name)
{
    if (name == QLatin1String("gait"))
        return Command::Gait;
    if (name == QLatin1String("smooth"))
        return Command::Smooth;
    if (name == QLatin1String("speed"))
        return Command::Speed;
    return std::nullopt;
}

// The option as the user would type it: "--stride", "-o".
QString typed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// What one command reads from its arguments, and the error that stops it.
class Arguments
{
public:
    Arguments(const CliArguments &arguments, const CliText &text) : m_arguments(arguments), m_text(text) {}

    // An empty message stands for no error, so whatever is passed to fail must not be empty.
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    void fail(const QString &error)
    {
        // The first error wins; later ones are dropped, so the user reads about the earliest wrong
        // option in reading order.
        if (m_error.isEmpty())
            m_error = error;
    }

    // A number written in plain C notation ("0.5", "30"); blanks around it are allowed.
    void readNumber(const QString &option, double *value)
    {
        // An absent option leaves *value untouched, which is how the defaults set by the caller
        // survive. After an earlier error nothing more is read.
        if (failed() || !m_arguments.has(option))
            return;
        // The text is kept untrimmed for the message, so the user sees exactly what was typed.
        const QString text = m_arguments.value(option);
        bool ok = false;
        // The C locale makes the decimal mark a point whatever the system's language is. The range
        // is not checked here; the motion code does that later.
        const double number = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok) {
            fail(m_text.message(QStringLiteral("cli_bad_number")).arg(typed(option), text));
            return;
        }
        *value = number;
    }

    void readWhole(const QString &option, int *value)
    {
        if (failed() || !m_arguments.has(option))
            return;
        const QString text = m_arguments.value(option);
        bool ok = false;
        // A fraction such as "2.5" or a number too large for int clears ok, so it is refused and
        // not rounded or cut.
        const int number = QLocale::c().toInt(text.trimmed(), &ok);
        if (!ok) {
            fail(m_text.message(QStringLiteral("cli_bad_whole_number")).arg(typed(option), text));
            return;
        }
        *value = number;
    }

private:
    // Both are references, so the parsed arguments and the texts must outlive this object; in run
    // they do, as it is a local there.
    const CliArguments &m_arguments;
    const CliText &m_text;
    QString m_error;
};

// Passed to Motion::describeProblem as a callback, so that the motion code can name a parameter
// without knowing the command line. A new parameter needs its option here.
QString parameterOption(Motion::Parameter parameter)
{
    using Motion::Parameter;
    switch (parameter) {
    case Parameter::Gait:
        // The gait is given as a plain word and not as an option, hence no dashes.
        return QStringLiteral("gait");
    case Parameter::Direction:
        return QStringLiteral("--direction");
    case Parameter::Stride:
        return QStringLiteral("--stride");
    case Parameter::Lift:
        return QStringLiteral("--lift");
    case Parameter::DutyFactor:
        return QStringLiteral("--duty");
    case Parameter::CycleTime:
        return QStringLiteral("--cycle");
    case Parameter::FramesPerCycle:
        return QStringLiteral("--frames");
    case Parameter::Cycles:
        return QStringLiteral("--cycles");
    case Parameter::BasePose:
        return QStringLiteral("--base");
    case Parameter::Steps:
        return QStringLiteral("--steps");
    case Parameter::Easing:
        return QStringLiteral("--curve");
    case Parameter::SpeedFactor:
        return QStringLiteral("--factor");
    case Parameter::Rows:
        return QStringLiteral("--rows");
    }
    // Reached only by a value outside the cases above. Leaving out a default lets the compiler
    // warn when an enumerator has no case.
    return QString();
}

QString describe(const Motion::MotionProblem &problem, const CliText &text)
{
    return Motion::describeProblem(problem, parameterOption, [&text](const QString &key) { return text.message(key); });
}


// The rows --rows names in a group of frameCount frames, all of them without it; nothing
// after saying why not.
std::optional<QList<int>> chosenRows(const CliArguments &arguments, const QString &rows, int frameCount,
                                     const CliText &text)
{
    // rows holds the option's name, not its text. Without the option the list is every index
    // counted from 0: a group of 5 frames gives 0, 1, 2, 3, 4, and an empty group gives an empty
    // list.
    if (!arguments.has(rows)) {
        QList<int> all;
        for (int row = 0; row < frameCount; ++row)
            all << row;
        return all;
    }
    const Motion::RowRangeResult range = Motion::parseRowRange(arguments.value(rows), frameCount);
    if (!range.ok()) {
        // The reason is printed here, so a caller that gets nothing back just returns its exit
        // status and adds no message.
        CliText::err(CliMotion::rowRangeError(*range.problem, text));
        return std::nullopt;
    }
    return range.range->rows();
}

// The document to FILE, replaced only once all of it is on disk, or to stdout.

} // namespace

namespace CliMotion {

QString rowRangeError(const Motion::RowRangeProblem &problem, const CliText &text)
{
    using Kind = Motion::RowRangeProblem::Kind;
    switch (problem.kind) {
    case Kind::Malformed:
        return text.message(QStringLiteral("cli_rows_malformed"), problem.text);
    case Kind::ZeroRow:
        return text.message(QStringLiteral("cli_rows_zero"), problem.text);
    case Kind::Reversed:
        return text.message(QStringLiteral("cli_rows_reversed"), problem.text);
    // The one case that also tells how many frames the group has, so the user can see how far the
    // range may go.
    case Kind::BeyondLastFrame:
        return text.message(QStringLiteral("cli_rows_beyond")).arg(problem.text).arg(problem.frameCount);
    }
    return QString();
}

int writeDocument(const QList<ActionInfo> &frames, const QString &output, const CliText &text)
{
    // The whole document is built in memory before any output is touched, so both ways out below
    // deal with one finished block of bytes.
    const QByteArray bytes = ActionDocument::writeBytes(frames);
    if (!output.isEmpty()) {
        QString reason;
        bool noSpace = false;
        if (SafeFile::write(output, bytes, &reason, &noSpace))
            return CliMotion::written;
        // A full disk gets the text in the chosen language in place of the reason that came back
        // from the write.
        if (noSpace)
            reason = text.message(QStringLiteral("disk_full"));
#ifdef Q_OS_UNIX
        // An existing file it may not replace QSaveFile refuses in words of its own; the
        // system tells why (a read-only file system, no permission).
        if (QFileInfo(output).isFile() && ::access(QFile::encodeName(output).constData(), W_OK) != 0)
            reason = QString::fromLocal8Bit(std::strerror(errno));
#endif
        CliText::err(text.message(QStringLiteral("cli_write_fail"), output + QStringLiteral(": ") + reason));
        return CliMotion::writeFailed;
    }
    // Cleared so that a value left by some earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    const bool complete = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    // stdout is usually buffered, so fwrite can report success while the bytes still wait in
    // memory. A full disk may show up only at this flush.
    const bool flushed = std::fflush(stdout) == 0;
    if (complete && flushed && !std::ferror(stdout))
        return CliMotion::written;
    // Copied at once, because building the message below may itself change errno. If it is still
    // 0, EIO stands in, so that the text never reads as success.
    const int error = errno;
    CliText::err(text.message(QStringLiteral("cli_write_fail"),
                              text.message(QStringLiteral("cli_standard_output")) + QStringLiteral(": ") +
                                  (error == ENOSPC ? text.message(QStringLiteral("disk_full"))
                                                   : QString::fromLocal8Bit(std::strerror(error ? error : EIO)))));
    return CliMotion::writeFailed;
}


// arguments.command must be set and be one of the three motion commands. Each failure prints its
// reason before returning, so the caller only passes the status on.
int run(const CliArguments &arguments, const CliText &text)
{
    const Command command = *commandNamed(QLatin1String(arguments.command->name));
    const QString output = QStringLiteral("output");
    const QString direction = QStringLiteral("direction");
    const QString stride = QStringLiteral("stride");
    const QString lift = QStringLiteral("lift");
    const QString duty = QStringLiteral("duty");
    const QString cycle = QStringLiteral("cycle");
    const QString frames = QStringLiteral("frames");
    const QString cycles = QStringLiteral("cycles");
    const QString base = QStringLiteral("base");
    const QString steps = QStringLiteral("steps");
    const QString curve = QStringLiteral("curve");
    const QString rows = QStringLiteral("rows");
    const QString factor = QStringLiteral("factor");

    const QStringList &values = arguments.values;
    const QString usage = usageOf(*arguments.command, text);
    // Exactly one non-empty word must follow the command: the gait's name or the input file.
    // smooth cannot do without --steps nor speed without --factor, while gait has a default for
    // each of its options.
    if (values.size() != 1 || values.first().isEmpty() || (command == Command::Smooth && !arguments.has(steps)) ||
        (command == Command::Speed && !arguments.has(factor))) {
        CliText::err(usage);
        return usageError;
    }
    const QString target = arguments.value(output);
    // An empty name after -o must stop here, because writeDocument takes an empty output to mean
    // stdout.
    if (arguments.has(output) && target.isEmpty()) {
        CliText::err(usage);
        return usageError;
    }

    Arguments read(arguments, text);
    QList<ActionInfo> result;
    switch (command) {
    case Command::Gait: {
        const std::optional<Motion::Gait> gait = Motion::gaitFromName(values.first());
        if (!gait) {
            CliText::err(text.message(QStringLiteral("cli_unknown_gait"), values.first()));
            return usageError;
        }
        // The defaults depend on the gait, so it has to be known before the options overwrite
        // single fields.
        Motion::GaitParameters parameters = Motion::GaitParameters::defaultsFor(*gait);
        if (arguments.has(direction)) {
            const std::optional<Motion::Direction> way = Motion::directionFromName(arguments.value(direction));
            if (!way) {
                CliText::err(text.message(QStringLiteral("cli_unknown_direction"), arguments.value(direction)));
                return usageError;
            }
            parameters.direction = *way;
        }
        // These reads can follow one another without a test in between: after the first error the
        // rest do nothing, and failed() is asked once at the end.
        read.readNumber(stride, &parameters.strideDegrees);
        read.readNumber(lift, &parameters.liftDegrees);
        read.readNumber(duty, &parameters.dutyFactor);
        read.readWhole(cycle, &parameters.cycleMs);
        read.readWhole(frames, &parameters.framesPerCycle);
        read.readWhole(cycles, &parameters.cycles);
        if (read.failed()) {
            CliText::err(read.error());
            return usageError;
        }
        // The file is opened only after the numbers have been read, so a mistyped number is
        // reported without touching it. Just the servo positions of its first frame are used,
        // which requires a list with at least one frame.
        if (arguments.has(base)) {
            const std::optional<QList<ActionInfo>> file = CliDocument::read(arguments.value(base), text);
            if (!file)
                return usageError;
            parameters.basePose = file->first().servoPos;
        }
        // Every parameter out of range at once, so that one run names them all.
        const QVector<Motion::MotionProblem> problems = Motion::checkGaitParameters(parameters);
        for (const Motion::MotionProblem &problem : problems)
            CliText::err(describe(problem, text));
        // Returns only after the loop has printed each problem, not at the first one.
        if (!problems.isEmpty())
            return usageError;
        const Motion::GaitResult generated = Motion::generateGait(parameters);
        if (!generated.ok()) {
            CliText::err(describe(*generated.problem, text));
            return usageError;
        }
        result = generated.frames;
        break;
    }
    case Command::Smooth: {
        Motion::SmoothingParameters parameters;
        read.readWhole(steps, &parameters.steps);
        if (arguments.has(curve)) {
            const std::optional<Motion::Easing> easing = Motion::easingFromName(arguments.value(curve));
            // Goes through fail and not straight to the output, so a bad --steps read before it
            // stays the error that is shown.
            if (!easing)
                read.fail(text.message(QStringLiteral("cli_unknown_curve"), arguments.value(curve)));
            else
                parameters.easing = *easing;
        }
        if (read.failed()) {
            CliText::err(read.error());
            return usageError;
        }
        // The parameters before the file: an empty group with no rows checks them alone.
        if (const Motion::SmoothingResult check = Motion::smoothTransitions({}, {}, parameters); !check.ok()) {
            CliText::err(describe(*check.problem, text));
            return usageError;
        }
        const std::optional<QList<ActionInfo>> file = CliDocument::read(values.first(), text);
        if (!file)
            return usageError;
        // The rows can be checked only now, since the number of frames is known once the file has
        // been read.
        const std::optional<QList<int>> chosen = chosenRows(arguments, rows, file->size(), text);
        if (!chosen)
            return usageError;
        const Motion::SmoothingResult smoothed = Motion::smoothTransitions(*file, *chosen, parameters);
        if (!smoothed.ok()) {
            CliText::err(describe(*smoothed.problem, text));
            return usageError;
        }
        result = smoothed.frames;
        break;
    }
    case Command::Speed: {
        // The starting value never reaches the calculation: run has already required --factor, so
        // it is either replaced or reported as an error.
        double by = 1.0;
        read.readNumber(factor, &by);
        if (read.failed()) {
            CliText::err(read.error());
            return usageError;
        }
        // Called with no frames and no rows just to check the factor, so a bad one is reported
        // before the file is opened.
        if (const Motion::SpeedResult check = Motion::changeSpeed({}, {}, by); !check.ok()) {
            CliText::err(describe(*check.problem, text));
            return usageError;
        }
        const std::optional<QList<ActionInfo>> file = CliDocument::read(values.first(), text);
        if (!file)
            return usageError;
        const std::optional<QList<int>> chosen = chosenRows(arguments, rows, file->size(), text);
        if (!chosen)
            return usageError;
        const Motion::SpeedResult changed = Motion::changeSpeed(*file, *chosen, by);
        if (!changed.ok()) {
            CliText::err(describe(*changed.problem, text));
            return usageError;
        }
        result = changed.frames;
        break;
    }
    }
    // Each case has either returned with an error or filled result by now.
    return writeDocument(result, target, text);
}

} // namespace CliMotion
