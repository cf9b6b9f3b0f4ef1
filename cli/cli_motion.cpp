#include "cli/cli_motion.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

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
#include "core/motion/gait.h"
#include "core/motion/motiontexts.h"
#include "core/motion/rowrange.h"
#include "core/motion/smoothing.h"
#include "core/motion/speed.h"

namespace {

enum class Command { Gait, Smooth, Speed };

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

const char *synopsisOf(Command command)
{
    switch (command) {
    case Command::Gait:
        return "gait walk|trot|bound [--direction forward|backward|left|right] [--stride DEG] [--lift DEG] "
               "[--duty F] [--cycle MS] [--frames N] [--cycles N] [--base FILE] [-o FILE]";
    case Command::Smooth:
        return "smooth FILE --steps K [--curve NAME] [--rows A-B] [-o FILE]";
    case Command::Speed:
        return "speed FILE --factor F [--rows A-B] [-o FILE]";
    }
    return "";
}

QCommandLineOption valued(const QStringList &names, const QString &valueName)
{
    return QCommandLineOption(names, QString(), valueName);
}

// The option as the user would type it: "--stride", "-o".
QString typed(const QCommandLineOption &option)
{
    const QString name = option.names().last();
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// What one command reads from its arguments, and the error that stops it.
class Arguments
{
public:
    Arguments(const QCommandLineParser &parser, const CliText &text) : m_parser(parser), m_text(text) {}

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    void fail(const QString &error)
    {
        if (m_error.isEmpty())
            m_error = error;
    }

    // A number written in plain C notation ("0.5", "30"); blanks around it are allowed.
    void readNumber(const QCommandLineOption &option, double *value)
    {
        if (failed() || !m_parser.isSet(option))
            return;
        const QString text = m_parser.value(option);
        bool ok = false;
        const double number = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok) {
            fail(m_text.message(QStringLiteral("cli_bad_number")).arg(typed(option), text));
            return;
        }
        *value = number;
    }

    void readWhole(const QCommandLineOption &option, int *value)
    {
        if (failed() || !m_parser.isSet(option))
            return;
        const QString text = m_parser.value(option);
        bool ok = false;
        const int number = QLocale::c().toInt(text.trimmed(), &ok);
        if (!ok) {
            fail(m_text.message(QStringLiteral("cli_bad_whole_number")).arg(typed(option), text));
            return;
        }
        *value = number;
    }

private:
    const QCommandLineParser &m_parser;
    const CliText &m_text;
    QString m_error;
};

QString parameterOption(Motion::Parameter parameter)
{
    using Motion::Parameter;
    switch (parameter) {
    case Parameter::Gait:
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
    return QString();
}

QString describe(const Motion::MotionProblem &problem, const CliText &text)
{
    return Motion::describeProblem(problem, parameterOption, [&text](const QString &key) { return text.message(key); });
}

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
    case Kind::BeyondLastFrame:
        return text.message(QStringLiteral("cli_rows_beyond")).arg(problem.text).arg(problem.frameCount);
    }
    return QString();
}

// The rows --rows names in a group of frameCount frames, all of them without it; nothing
// after saying why not.
std::optional<QList<int>> chosenRows(const QCommandLineParser &parser, const QCommandLineOption &rows, int frameCount,
                                     const CliText &text)
{
    if (!parser.isSet(rows)) {
        QList<int> all;
        for (int row = 0; row < frameCount; ++row)
            all << row;
        return all;
    }
    const Motion::RowRangeResult range = Motion::parseRowRange(parser.value(rows), frameCount);
    if (!range.ok()) {
        CliText::err(rowRangeError(*range.problem, text));
        return std::nullopt;
    }
    return range.range->rows();
}

// The document to FILE, replaced only once all of it is on disk, or to stdout.
int writeDocument(const QList<ActionInfo> &frames, const QString &output, const CliText &text)
{
    const QByteArray bytes = ActionDocument::write(frames).toUtf8();
    if (!output.isEmpty()) {
        // Unbuffered, a write the disk refuses fails at once with the system's reason; a
        // buffered one would only fail at commit, without it.
        QSaveFile file(output);
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() &&
            file.commit())
            return CliMotion::written;
        QString reason = file.errorString();
#ifdef Q_OS_UNIX
        // An existing file it may not replace QSaveFile refuses in words of its own; the
        // system tells why (a read-only file system, no permission).
        if (QFileInfo(output).isFile() && ::access(QFile::encodeName(output).constData(), W_OK) != 0)
            reason = QString::fromLocal8Bit(std::strerror(errno));
#endif
        CliText::err(text.message(QStringLiteral("cli_write_fail"), output + QStringLiteral(": ") + reason));
        return CliMotion::writeFailed;
    }
    errno = 0;
    const bool complete = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    const bool flushed = std::fflush(stdout) == 0;
    if (complete && flushed && !std::ferror(stdout))
        return CliMotion::written;
    const int error = errno;
    CliText::err(text.message(QStringLiteral("cli_write_fail"),
                              text.message(QStringLiteral("cli_standard_output")) + QStringLiteral(": ") +
                                  QString::fromLocal8Bit(std::strerror(error ? error : EIO))));
    return CliMotion::writeFailed;
}

} // namespace

namespace CliMotion {

std::optional<int> run(const QStringList &arguments)
{
    const QCommandLineOption port = valued({QStringLiteral("port")}, QStringLiteral("DEVICE"));
    const QCommandLineOption lang = valued({QStringLiteral("lang")}, QStringLiteral("en|cn"));
    const QCommandLineOption json(QStringList{QStringLiteral("json")});
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("version")});
    const QList<QCommandLineOption> common{port, lang, json, help, version};

    QCommandLineParser first;
    first.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    first.addOptions(common);
    if (!first.parse(arguments))
        return std::nullopt; // the other commands' parser reports it
    const QStringList positional = first.positionalArguments();
    const std::optional<Command> command = commandNamed(positional.value(0));
    if (!command)
        return std::nullopt;

    const QCommandLineOption output = valued({QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("FILE"));
    const QCommandLineOption direction = valued({QStringLiteral("direction")}, QStringLiteral("NAME"));
    const QCommandLineOption stride = valued({QStringLiteral("stride")}, QStringLiteral("DEG"));
    const QCommandLineOption lift = valued({QStringLiteral("lift")}, QStringLiteral("DEG"));
    const QCommandLineOption duty = valued({QStringLiteral("duty")}, QStringLiteral("F"));
    const QCommandLineOption cycle = valued({QStringLiteral("cycle")}, QStringLiteral("MS"));
    const QCommandLineOption frames = valued({QStringLiteral("frames")}, QStringLiteral("N"));
    const QCommandLineOption cycles = valued({QStringLiteral("cycles")}, QStringLiteral("N"));
    const QCommandLineOption base = valued({QStringLiteral("base")}, QStringLiteral("FILE"));
    const QCommandLineOption steps = valued({QStringLiteral("steps")}, QStringLiteral("K"));
    const QCommandLineOption curve = valued({QStringLiteral("curve")}, QStringLiteral("NAME"));
    const QCommandLineOption rows = valued({QStringLiteral("rows")}, QStringLiteral("A-B"));
    const QCommandLineOption factor = valued({QStringLiteral("factor")}, QStringLiteral("F"));
    QList<QCommandLineOption> own{output};
    switch (*command) {
    case Command::Gait:
        own << direction << stride << lift << duty << cycle << frames << cycles << base;
        break;
    case Command::Smooth:
        own << steps << curve << rows;
        break;
    case Command::Speed:
        own << factor << rows;
        break;
    }
    QCommandLineParser second;
    second.addOptions(common);
    second.addOptions(own);
    const bool secondOk = second.parse(QStringList{arguments.value(0)} + positional.mid(1));

    CliText text;
    text.setLanguage(CliText::systemLanguage());
    std::optional<QString> code;
    if (secondOk && second.isSet(lang))
        code = second.value(lang);
    else if (first.isSet(lang))
        code = first.value(lang);
    if (code) {
        if (*code != QLatin1String("en") && *code != QLatin1String("cn")) {
            CliText::err(text.message(QStringLiteral("cli_bad_lang"), *code));
            return usageError;
        }
        text.setLanguage(*code);
    }
    if (!secondOk) {
        CliText::err(parserError(second, text));
        return usageError;
    }
    if (first.isSet(help) || second.isSet(help)) {
        switch (*command) {
        case Command::Gait:
            CliText::out(text.message(QStringLiteral("cli_help_gait")));
            break;
        case Command::Smooth:
            CliText::out(text.message(QStringLiteral("cli_help_smooth")));
            break;
        case Command::Speed:
            CliText::out(text.message(QStringLiteral("cli_help_speed")));
            break;
        }
        return written;
    }
    if (first.isSet(version) || second.isSet(version)) {
        CliText::out(QStringLiteral("strider-cli ") + QCoreApplication::applicationVersion());
        return written;
    }
    // An option given twice would leave one of its values unused without a word.
    const QStringList seen = first.optionNames() + second.optionNames();
    for (const QCommandLineOption &option : common + own) {
        int count = 0;
        for (const QString &name : option.names())
            count += seen.count(name);
        if (count > 1) {
            CliText::err(text.message(QStringLiteral("cli_repeated_option"), typed(option)));
            return usageError;
        }
    }
    for (const QCommandLineOption &option : {port, json}) {
        if (first.isSet(option) || second.isSet(option)) {
            CliText::err(text.message(QStringLiteral("cli_option_not_for_command"), typed(option)));
            return usageError;
        }
    }
    const QStringList values = second.positionalArguments();
    const QString usage = text.message(QStringLiteral("cli_command_usage"), QLatin1String(synopsisOf(*command)));
    if (values.size() != 1 || values.first().isEmpty() || (*command == Command::Smooth && !second.isSet(steps)) ||
        (*command == Command::Speed && !second.isSet(factor))) {
        CliText::err(usage);
        return usageError;
    }
    const QString target = second.value(output);
    if (second.isSet(output) && target.isEmpty()) {
        CliText::err(usage);
        return usageError;
    }

    Arguments read(second, text);
    QList<ActionInfo> result;
    switch (*command) {
    case Command::Gait: {
        const std::optional<Motion::Gait> gait = Motion::gaitFromName(values.first());
        if (!gait) {
            CliText::err(text.message(QStringLiteral("cli_unknown_gait"), values.first()));
            return usageError;
        }
        Motion::GaitParameters parameters = Motion::GaitParameters::defaultsFor(*gait);
        if (second.isSet(direction)) {
            const std::optional<Motion::Direction> way = Motion::directionFromName(second.value(direction));
            if (!way) {
                CliText::err(text.message(QStringLiteral("cli_unknown_direction"), second.value(direction)));
                return usageError;
            }
            parameters.direction = *way;
        }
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
        if (second.isSet(base)) {
            const std::optional<QList<ActionInfo>> file = CliDocument::read(second.value(base), text);
            if (!file)
                return usageError;
            parameters.basePose = file->first().servoPos;
        }
        // Every parameter out of range at once, so that one run names them all.
        const QVector<Motion::MotionProblem> problems = Motion::checkGaitParameters(parameters);
        for (const Motion::MotionProblem &problem : problems)
            CliText::err(describe(problem, text));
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
        if (second.isSet(curve)) {
            const std::optional<Motion::Easing> easing = Motion::easingFromName(second.value(curve));
            if (!easing)
                read.fail(text.message(QStringLiteral("cli_unknown_curve"), second.value(curve)));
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
        const std::optional<QList<int>> chosen = chosenRows(second, rows, file->size(), text);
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
        double by = 1.0;
        read.readNumber(factor, &by);
        if (read.failed()) {
            CliText::err(read.error());
            return usageError;
        }
        if (const Motion::SpeedResult check = Motion::changeSpeed({}, {}, by); !check.ok()) {
            CliText::err(describe(*check.problem, text));
            return usageError;
        }
        const std::optional<QList<ActionInfo>> file = CliDocument::read(values.first(), text);
        if (!file)
            return usageError;
        const std::optional<QList<int>> chosen = chosenRows(second, rows, file->size(), text);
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
    return writeDocument(result, target, text);
}

} // namespace CliMotion
