#include "cli/cli_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "cli/cli_text.h"

namespace {

struct CommandInfo
{
    const char *name;
    CliOptions::Command command;
    const char *synopsis;
};

const CommandInfo commands[] = {
    {"ports", CliOptions::Command::Ports, "ports"},
    {"pose", CliOptions::Command::Pose, "pose"},
    {"offsets", CliOptions::Command::Offsets, "offsets"},
    {"download", CliOptions::Command::Download, "download FILE --slot N"},
    {"run", CliOptions::Command::Run, "run N [--follow]"},
    {"stop", CliOptions::Command::Stop, "stop"},
    {"play", CliOptions::Command::Play, "play FILE [--loop]"},
    {"erase", CliOptions::Command::Erase, "erase N | erase --all [--yes]"},
};

const CommandInfo *findCommand(const QString &name)
{
    for (const CommandInfo &info : commands) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

// Every option is described by the help text itself; the parser only needs the names.
QCommandLineOption flag(const QStringList &names)
{
    return QCommandLineOption(names);
}

QCommandLineOption valued(const QString &name, const QString &valueName)
{
    return QCommandLineOption(QStringList{name}, QString(), valueName);
}

} // namespace

std::optional<int> parseSlot(const QString &text)
{
    if (text.isEmpty() || text.size() > 3 || text.at(0) == QLatin1Char('0'))
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int slot = text.toInt();
    if (slot < 1 || slot > 255)
        return std::nullopt;
    return slot;
}

CliParse parseCommandLine(const QStringList &arguments, CliText &text)
{
    const QCommandLineOption port = valued(QStringLiteral("port"), QStringLiteral("DEVICE"));
    const QCommandLineOption lang = valued(QStringLiteral("lang"), QStringLiteral("en|cn"));
    const QCommandLineOption json = flag({QStringLiteral("json")});
    const QCommandLineOption help = flag({QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version = flag({QStringLiteral("version")});
    const QList<QCommandLineOption> common{port, lang, json, help, version};

    // The common options stand before the command; everything after it is the
    // command's, read by a second parser that knows the common options too.
    QCommandLineParser first;
    first.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    first.addOptions(common);
    const bool firstOk = first.parse(arguments);
    const QStringList positional = first.positionalArguments();
    const QString name = positional.value(0);
    const CommandInfo *info = findCommand(name);

    const QCommandLineOption slot = valued(QStringLiteral("slot"), QStringLiteral("N"));
    const QCommandLineOption follow = flag({QStringLiteral("follow")});
    const QCommandLineOption loop = flag({QStringLiteral("loop")});
    const QCommandLineOption all = flag({QStringLiteral("all")});
    const QCommandLineOption yes = flag({QStringLiteral("y"), QStringLiteral("yes")});
    QCommandLineParser second;
    second.addOptions(common);
    if (info) {
        switch (info->command) {
        case CliOptions::Command::Download:
            second.addOption(slot);
            break;
        case CliOptions::Command::Run:
            second.addOption(follow);
            break;
        case CliOptions::Command::Play:
            second.addOption(loop);
            break;
        case CliOptions::Command::Erase:
            second.addOption(all);
            second.addOption(yes);
            break;
        default:
            break;
        }
    }
    const bool secondOk = !firstOk || !info || second.parse(QStringList{arguments.value(0)} + positional.mid(1));
    const bool secondParsed = firstOk && info;

    // The language first, so that every later message speaks it.
    const auto valueOf = [&](const QCommandLineOption &option) {
        if (secondParsed && secondOk && second.isSet(option))
            return std::optional<QString>(second.value(option));
        if (first.isSet(option))
            return std::optional<QString>(first.value(option));
        return std::optional<QString>();
    };
    text.setLanguage(CliText::systemLanguage());
    CliParse result;
    if (const std::optional<QString> code = valueOf(lang)) {
        if (*code != QLatin1String("en") && *code != QLatin1String("cn")) {
            result.error = text.message(QStringLiteral("cli_bad_lang"), *code);
            return result;
        }
        text.setLanguage(*code);
    }

    if (!firstOk) {
        result.error = parserError(first, text);
        return result;
    }
    if (secondParsed && !secondOk) {
        result.error = parserError(second, text);
        return result;
    }
    const auto isSet = [&](const QCommandLineOption &option) {
        return first.isSet(option) || (secondParsed && second.isSet(option));
    };
    if (isSet(help)) {
        result.outcome = CliParse::Help;
        return result;
    }
    if (isSet(version)) {
        result.outcome = CliParse::Version;
        return result;
    }
    if (name.isEmpty()) {
        result.error = text.message(QStringLiteral("cli_no_command"));
        return result;
    }
    if (!info) {
        result.error = text.message(QStringLiteral("cli_unknown_command"), name);
        return result;
    }

    CliOptions &options = result.options;
    options.command = info->command;
    options.json = isSet(json);
    if (const std::optional<QString> device = valueOf(port)) {
        if (device->isEmpty()) {
            result.error = text.message(QStringLiteral("cli_empty_port"));
            return result;
        }
        options.port = *device;
    }

    const QStringList commandArguments = second.positionalArguments();
    const QString usage = text.message(QStringLiteral("cli_command_usage"), QLatin1String(info->synopsis));
    const auto slotOf = [&](const QString &typed, QString *error) {
        const std::optional<int> number = parseSlot(typed);
        if (!number)
            *error = text.message(QStringLiteral("cli_bad_slot"), typed);
        return number.value_or(0);
    };
    switch (options.command) {
    case CliOptions::Command::Ports:
    case CliOptions::Command::Pose:
    case CliOptions::Command::Offsets:
    case CliOptions::Command::Stop:
        if (!commandArguments.isEmpty()) {
            result.error = usage;
            return result;
        }
        break;
    case CliOptions::Command::Download:
        if (commandArguments.size() != 1 || !second.isSet(slot)) {
            result.error = usage;
            return result;
        }
        options.file = commandArguments.first();
        options.slot = slotOf(second.value(slot), &result.error);
        break;
    case CliOptions::Command::Run:
        if (commandArguments.size() != 1) {
            result.error = usage;
            return result;
        }
        options.slot = slotOf(commandArguments.first(), &result.error);
        options.follow = second.isSet(follow);
        break;
    case CliOptions::Command::Play:
        if (commandArguments.size() != 1) {
            result.error = usage;
            return result;
        }
        options.file = commandArguments.first();
        options.loop = second.isSet(loop);
        break;
    case CliOptions::Command::Erase:
        options.all = second.isSet(all);
        options.yes = second.isSet(yes);
        if (options.all ? !commandArguments.isEmpty() : commandArguments.size() != 1) {
            result.error = usage;
            return result;
        }
        if (!options.all)
            options.slot = slotOf(commandArguments.first(), &result.error);
        break;
    }
    if (options.file.isEmpty() &&
        (options.command == CliOptions::Command::Download || options.command == CliOptions::Command::Play) &&
        result.error.isEmpty())
        result.error = usage;
    if (result.error.isEmpty())
        result.outcome = CliParse::Go;
    return result;
}

QString parserError(const QCommandLineParser &parser, const CliText &text)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString &name = unknown.first();
        const QString dashes = name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
        return text.message(QStringLiteral("cli_unknown_option"), dashes + name);
    }
    return text.message(QStringLiteral("cli_usage_error"), parser.errorText());
}
