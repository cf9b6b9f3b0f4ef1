/*
 * Turns the command line into a CliParse that holds an error text, a request for help or the
 * version, or arguments ready to run. One table describes the commands, and the option lists,
 * lookups and usage lines come from it. parseCommandLine reads in two passes, one up to the
 * command's name and one after it, then merges them and refuses what does not fit the command. The
 * language is settled before other messages are made. Robot and port commands go on to
 * readRobotOptions, which checks their plain words and fills CliOptions.
 */
#include "cli/cli_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#include "cli/cli_text.h"
#include "core/i18n/languageTool.h"
#include "engine/link/networkaddress.h"

namespace {

// The last name is the key used everywhere else: in takes, in the messages and in the parsed
// options. Code therefore asks for "output" or "yes", whether the user typed the short or the long
// form.
struct OptionSpec
{
    QStringList names; // the long name last
    QString valueName; // empty for a flag
};

struct CommandSpec
{
    CliCommand command;
    std::vector<OptionSpec> options;
};

// Names must be passed with the long one last, as in {"y", "yes"}, because the order is kept.
OptionSpec flag(std::initializer_list<const char *> names)
{
    OptionSpec spec;
    for (const char *name : names)
        spec.names << QLatin1String(name);
    return spec;
}

// valueName must not be empty: optionOf tells a valued option from a flag by that alone.
OptionSpec valued(std::initializer_list<const char *> names, const char *valueName)
{
    OptionSpec spec = flag(names);
    spec.valueName = QLatin1String(valueName);
    return spec;
}

using Group = CliCommand::Group;

// Built on the first call and never changed afterwards. This matters because findCommand and
// CliArguments::command keep pointers into it. Options common to the commands, such as --port and
// --json, are not listed here but in parseCommandLine.
const std::vector<CommandSpec> &commands()
{
    static const std::vector<CommandSpec> table = {
        {{"ports", Group::Ports, "ports"}, {}},
        {{"robots", Group::Ports, "robots"}, {}},
        {{"pose", Group::Robot, "pose"}, {}},
        {{"offsets", Group::Robot, "offsets"}, {}},
        {{"download", Group::Robot, "download FILE --slot N"},
         {valued({"slot"}, "N"), valued({"mode"}, "MODE"), flag({"no-compress"}), flag({"force"})}},
        {{"run", Group::Robot, "run N [--follow]"}, {flag({"follow"})}},
        {{"stop", Group::Robot, "stop"}, {}},
        {{"play", Group::Robot, "play FILE [--loop]"},
         {flag({"loop"}), valued({"mode"}, "MODE"), flag({"no-compress"})}},
        {{"erase", Group::Robot, "erase N | erase --all [--yes]"}, {flag({"all"}), flag({"y", "yes"})}},
        {{"slots", Group::Transfer, "slots [--json]"}, {}},
        {{"fetch", Group::Transfer, "fetch N [-o FILE]"},
         {valued({"o", "output"}, "FILE"), valued({"mode"}, "MODE"), flag({"no-compress"})}},
        {{"backup", Group::Transfer, "backup DIR"}, {valued({"mode"}, "MODE"), flag({"no-compress"})}},
        {{"gait", Group::Motion,
          "gait walk|trot|bound [--direction forward|backward|left|right] [--stride DEG] [--lift DEG] "
          "[--duty F] [--cycle MS] [--frames N] [--cycles N] [--base FILE] [-o FILE]"},
         {valued({"o", "output"}, "FILE"), valued({"direction"}, "NAME"), valued({"stride"}, "DEG"),
          valued({"lift"}, "DEG"), valued({"duty"}, "F"), valued({"cycle"}, "MS"), valued({"frames"}, "N"),
          valued({"cycles"}, "N"), valued({"base"}, "FILE")}},
        {{"smooth", Group::Motion, "smooth FILE --steps K [--curve NAME] [--rows A-B] [-o FILE]"},
         {valued({"o", "output"}, "FILE"), valued({"steps"}, "K"), valued({"curve"}, "NAME"), valued({"rows"}, "A-B")}},
        {{"speed", Group::Motion, "speed FILE --factor F [--rows A-B] [-o FILE]"},
         {valued({"o", "output"}, "FILE"), valued({"factor"}, "F"), valued({"rows"}, "A-B")}},
        {{"simulate", Group::Simulate, "simulate FILE [--model FILE] [--json]"}, {valued({"model"}, "FILE")}},
        {{"body", Group::Body, "body [--height MM] [--pitch DEG] [--roll DEG] [--yaw DEG] [--print] [--json]"},
         {valued({"height"}, "MM"), valued({"pitch"}, "DEG"), valued({"roll"}, "DEG"), valued({"yaw"}, "DEG"),
          flag({"print"})}},
        {{"beats", Group::Audio, "beats SONG [--json]"}, {}},
        {{"fit", Group::Audio, "fit FILE (--to SONG | --bpm N) [--beats-per-frame K] [--rows A-B] [-o FILE]"},
         {valued({"o", "output"}, "FILE"), valued({"to"}, "SONG"), valued({"bpm"}, "N"),
          valued({"beats-per-frame"}, "K"), valued({"rows"}, "A-B")}},
    };
    return table;
}

// The match is exact and respects case. An unknown or empty name gives null, which
// parseCommandLine turns into its own error after help and version have had their turn.
const CommandSpec *findCommand(const QString &name)
{
    for (const CommandSpec &spec : commands()) {
        if (name == QLatin1String(spec.command.name))
            return &spec;
    }
    return nullptr;
}

// Compares long names only: asking for "output" finds the option, asking for "o" does not.
bool takes(const CommandSpec &spec, const char *option)
{
    for (const OptionSpec &known : spec.options) {
        if (known.names.last() == QLatin1String(option))
            return true;
    }
    return false;
}

// Every command's options once, by long name: they may stand before the command too.
const std::vector<OptionSpec> &everyCommandOption()
{
    static const std::vector<OptionSpec> all = [] {
        std::vector<OptionSpec> list;
        for (const CommandSpec &spec : commands()) {
            for (const OptionSpec &option : spec.options) {
                // Several commands share options, "mode" for one, and a parser accepts a name only
                // once. The first entry found stands for all of them, so options with the same
                // long name must agree in their short name and in whether they take a value.
                const bool known = std::any_of(list.begin(), list.end(), [&](const OptionSpec &seen) {
                    return seen.names.last() == option.names.last();
                });
                if (!known)
                    list.push_back(option);
            }
        }
        return list;
    }();
    return all;
}

QCommandLineOption optionOf(const OptionSpec &spec)
{
    // Every option is described by the help text itself; the parser only needs the names.
    return spec.valueName.isEmpty() ? QCommandLineOption(spec.names)
                                    : QCommandLineOption(spec.names, QString(), spec.valueName);
}

// The option as the user would type it: "--stride", "-o".
QString typed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The robot commands' options from what the parser read; the error in result when wrong.
void readRobotOptions(const CliArguments &arguments, const CliText &text, CliParse *result)
{
    // Must hold each command of the Ports and Robot groups. The lookup below gives a default value
    // for a missing name, so a new command left out here would be taken for another one.
    static const QHash<QString, CliOptions::Command> byName{
        {QStringLiteral("ports"), CliOptions::Command::Ports},
        {QStringLiteral("robots"), CliOptions::Command::Robots},
        {QStringLiteral("pose"), CliOptions::Command::Pose},
        {QStringLiteral("offsets"), CliOptions::Command::Offsets},
        {QStringLiteral("download"), CliOptions::Command::Download},
        {QStringLiteral("run"), CliOptions::Command::Run},
        {QStringLiteral("stop"), CliOptions::Command::Stop},
        {QStringLiteral("play"), CliOptions::Command::Play},
        {QStringLiteral("erase"), CliOptions::Command::Erase},
    };
    CliOptions &options = result->options;
    options.command = byName.value(QLatin1String(arguments.command->name));
    options.json = arguments.json;
    options.port = arguments.port;
    options.ports = arguments.ports;
    options.allPorts = arguments.allPorts;
    // A copy, so parseCommandLine has to finish the transfer settings before it calls this
    // function.
    options.transfer = arguments.transfer;
    const QStringList &values = arguments.values;
    const QString usage = usageOf(*arguments.command, text);
    // On a bad slot this sets the error and hands back 0, which lies outside the valid 1 to 255.
    // The caller stores it without a test, since the error stops the command anyway.
    const auto slotOf = [&](const QString &typedSlot) {
        const std::optional<int> number = parseSlot(typedSlot);
        if (!number)
            result->error = text.message(QStringLiteral("cli_bad_slot"), typedSlot);
        return number.value_or(0);
    };
    switch (options.command) {
    case CliOptions::Command::Ports:
    case CliOptions::Command::Robots:
    case CliOptions::Command::Pose:
    case CliOptions::Command::Offsets:
    case CliOptions::Command::Stop:
        if (!values.isEmpty())
            result->error = usage;
        break;
    case CliOptions::Command::Download:
        // --slot is written as an option but is required. It is tested here because the parser
        // knows no required options.
        if (values.size() != 1 || !arguments.has(QStringLiteral("slot"))) {
            result->error = usage;
            break;
        }
        options.file = values.first();
        options.slot = slotOf(arguments.value(QStringLiteral("slot")));
        break;
    case CliOptions::Command::Run:
        if (values.size() != 1) {
            result->error = usage;
            break;
        }
        options.slot = slotOf(values.first());
        options.follow = arguments.has(QStringLiteral("follow"));
        break;
    case CliOptions::Command::Play:
        if (values.size() != 1) {
            result->error = usage;
            break;
        }
        options.file = values.first();
        options.loop = arguments.has(QStringLiteral("loop"));
        break;
    case CliOptions::Command::Erase:
        options.all = arguments.has(QStringLiteral("all"));
        options.yes = arguments.has(QStringLiteral("yes"));
        // --all and a slot exclude each other: "erase 3" and "erase --all" pass, while "erase
        // --all 3" and a bare "erase" get the usage line.
        if (options.all ? !values.isEmpty() : values.size() != 1) {
            result->error = usage;
            break;
        }
        if (!options.all)
            options.slot = slotOf(values.first());
        break;
    }
    // An empty file name still counts as one word, so download "" --slot 3 passes the size test
    // above and is caught here. An error already set, such as a bad slot, is kept.
    if (result->error.isEmpty() && options.file.isEmpty() &&
        (options.command == CliOptions::Command::Download || options.command == CliOptions::Command::Play))
        result->error = usage;
}

} // namespace

// Accepts only the plain decimal form of 1 to 255. The first test refuses an empty text, "0" and
// "007", and the limit of three characters keeps toInt far from overflow.
std::optional<int> parseSlot(const QString &text)
{
    if (text.isEmpty() || text.size() > 3 || text.at(0) == QLatin1Char('0'))
        return std::nullopt;
    // Comparing with '0' and '9' refuses signs, blanks and the digits of other scripts.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int slot = text.toInt();
    // Three digits can still be too large: "256" gets this far and is refused here.
    if (slot < 1 || slot > 255)
        return std::nullopt;
    return slot;
}

QString modeMissingMessage(TransferSettings::Mode mode, const CliText &text)
{
    // Raw-paste needs raw mode: a console without raw mode lacks both, and raw is the next try.
    if (mode == TransferSettings::Mode::Paste)
        return text.message(QStringLiteral("cli_no_paste_mode"));
    // Any mode other than Paste ends up with this text.
    return text.message(QStringLiteral("cli_no_raw_mode"));
}

QString usageOf(const CliCommand &command, const CliText &text)
{
    return text.message(QStringLiteral("cli_command_usage"), QLatin1String(command.synopsis));
}

// The first argument must be the program's name, as QCommandLineParser expects. Each wrong input
// returns early with result.error set; the outcome becomes Go only at the very end.
CliParse parseCommandLine(const QStringList &arguments, CliText &text)
{
    const QCommandLineOption port(QStringList{QStringLiteral("port")}, QString(), QStringLiteral("DEVICE"));
    const QCommandLineOption ports(QStringList{QStringLiteral("ports")}, QString(), QStringLiteral("all"));
    const QCommandLineOption lang(QStringList{QStringLiteral("lang")}, QString(), QStringLiteral("en|cn"));
    const QCommandLineOption json(QStringList{QStringLiteral("json")});
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("version")});
    const QCommandLineOption verbose(QStringList{QStringLiteral("verbose")});
    const QList<QCommandLineOption> common{port, ports, lang, json, help, version, verbose};

    // Before the command stand the common options and any command's own (checked against
    // the command below); everything after it is read by a second parser that knows the
    // common options and the command's own.
    QList<QCommandLineOption> early;
    for (const OptionSpec &option : everyCommandOption())
        early << optionOf(option);
    QCommandLineParser first;
    // Makes the first parser stop at the command: in "--port A run 3 --follow" it reads --port and
    // leaves "run", "3" and "--follow" as plain words for the second pass.
    first.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    first.addOptions(common);
    first.addOptions(early);
    // parse only returns false on an error, whereas process would print a message and end the
    // program before the language is known.
    const bool firstOk = first.parse(arguments);
    const QStringList positional = first.positionalArguments();
    // Empty when there is no plain word at all, which findCommand answers with null.
    const QString name = positional.value(0);
    const CommandSpec *spec = findCommand(name);

    QCommandLineParser second;
    second.addOptions(common);
    QList<QCommandLineOption> own;
    if (spec) {
        for (const OptionSpec &option : spec->options)
            own << optionOf(option);
        second.addOptions(own);
    }
    // The second parser is asked for values only where this is true, because it holds no answers
    // before it has parsed.
    const bool secondParsed = firstOk && spec;
    // The program's name is put back in front, since the parser skips the first entry, and the
    // command's name is dropped. A pass that did not run counts as fine, so that the checks below
    // can name the real reason.
    const bool secondOk = !secondParsed || second.parse(QStringList{arguments.value(0)} + positional.mid(1));

    // The language first, so that every later message speaks it.
    const auto valueOf = [&](const QCommandLineOption &option) {
        // A value given after the command wins over one given before it. If the second pass
        // failed, only the first is asked, so a --lang before the command still sets the language
        // of the error.
        if (secondParsed && secondOk && second.isSet(option))
            return std::optional<QString>(second.value(option));
        if (first.isSet(option))
            return std::optional<QString>(first.value(option));
        return std::optional<QString>();
    };
    // The system's language comes first, so that even the complaint about a bad --lang has a
    // language to appear in.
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
    // Being here means that a command was found, so spec is set and positional is not empty. "play
    // a.rob --mode" ends in a bare --mode and gets the mode message; an unknown option earlier on
    // the line keeps its own error.
    if (!secondOk) {
        // A --mode that names no mode at all is the same mistake as one naming an unknown mode.
        const bool modeWithoutName = positional.last() == QLatin1String("--mode") && takes(*spec, "mode") &&
                                     second.unknownOptionNames().isEmpty();
        result.error =
            modeWithoutName ? text.message(QStringLiteral("cli_bad_mode"), QString()) : parserError(second, text);
        return result;
    }
    const auto isSet = [&](const QCommandLineOption &option) {
        return first.isSet(option) || (secondParsed && second.isSet(option));
    };
    // Comes before the checks for a missing or unknown command, so that --help works without one.
    // A line that fails to parse has already returned its error.
    if (isSet(help)) {
        result.outcome = CliParse::Help;
        if (!spec) {
            result.help = text.message(QStringLiteral("cli_help"));
        } else {
            // A command's own help where there is one, else its usage line before the whole.
            const QString command = QLatin1String(spec->command.name);
            if (command == QLatin1String("gait"))
                result.help = text.message(QStringLiteral("cli_help_gait"));
            else if (command == QLatin1String("smooth"))
                result.help = text.message(QStringLiteral("cli_help_smooth"));
            else if (command == QLatin1String("speed"))
                result.help = text.message(QStringLiteral("cli_help_speed"));
            else if (command == QLatin1String("simulate"))
                result.help = text.message(QStringLiteral("cli_help_simulate"));
            else if (command == QLatin1String("body"))
                result.help = text.message(QStringLiteral("cli_help_body"));
            else if (command == QLatin1String("beats"))
                result.help = text.message(QStringLiteral("cli_help_beats"));
            else if (command == QLatin1String("fit"))
                result.help = text.message(QStringLiteral("cli_help_fit"));
            else
                result.help =
                    usageOf(spec->command, text) + QStringLiteral("\n\n") + text.message(QStringLiteral("cli_help"));
        }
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
    if (!spec) {
        result.error = text.message(QStringLiteral("cli_unknown_command"), name);
        return result;
    }

    // A command's option before the command counts as after it, if the command has it.
    QHash<QString, QString> before;
    for (const QCommandLineOption &option : early) {
        if (!first.isSet(option))
            continue;
        const QString longName = option.names().last();
        // Refuses an option that belongs to some other command: "--loop stop" parses in the first
        // pass, but stop has no such option.
        if (!takes(*spec, longName.toLatin1().constData())) {
            result.error = text.message(QStringLiteral("cli_option_not_for_command"), typed(longName));
            return result;
        }
        // A flag has an empty value; its presence in the map is what counts.
        before.insert(longName, first.value(option));
    }

    // An option given twice would leave one of its values unused without a word.
    const QStringList seen = first.optionNames() + second.optionNames();
    // optionNames lists a name once for each time it was typed, and both passes are joined. Short
    // and long forms are added up, so "-o a --output b" counts 2 and is refused, as is the same
    // option on both sides of the command.
    for (const QCommandLineOption &option : common + own) {
        // --port names one robot each time it is given.
        if (option.names() == port.names())
            continue;
        int count = 0;
        for (const QString &optionName : option.names())
            count += seen.count(optionName);
        if (count > 1) {
            result.error = text.message(QStringLiteral("cli_repeated_option"), typed(option.names().last()));
            return result;
        }
    }

    CliArguments &read = result.arguments;
    // Points into the static table, so it stays valid after spec and the parsers are gone.
    read.command = &spec->command;
    // What follows the command, without its name: for "run 3 --follow" this is just "3".
    read.values = second.positionalArguments();
    read.json = isSet(json);
    if (spec->command.group == Group::Motion || spec->command.group == Group::Audio) {
        // Documents made without the robot: no port and no JSON output (but the beats').
        for (const QCommandLineOption &option : {port, ports, json}) {
            // beats belongs to the Audio group but offers --json in its usage line, so it is let
            // through; --port and --ports stay refused for it.
            if (option.names() == json.names() && QLatin1String(spec->command.name) == QLatin1String("beats"))
                continue;
            if (isSet(option)) {
                result.error = text.message(QStringLiteral("cli_option_not_for_command"), typed(option.names().last()));
                return result;
            }
        }
    }
    // Devices before the command come first, then those after it, so "--port A pose --port B"
    // keeps the order A, B.
    QStringList devices = first.values(port);
    if (secondParsed)
        devices += second.values(port);
    for (const QString &device : devices) {
        if (device.isEmpty()) {
            result.error = text.message(QStringLiteral("cli_empty_port"));
            return result;
        }
        // A network address is taken only in its strict form; a relative path to a device
        // names the same device from anywhere.
        QString name;
        // The scheme decides how the text is read: with one it must parse as an address and is
        // never tried as a file path.
        if (NetworkAddress::hasScheme(device)) {
            const std::optional<NetworkAddress> address = NetworkAddress::parse(device);
            if (!address) {
                result.error = text.message(QStringLiteral("cli_bad_address"), device);
                return result;
            }
            name = address->name();
        } else {
            const QFileInfo info(device);
            // Only a relative path that exists is made absolute; a name that matches no file stays
            // as typed.
            name = info.isRelative() && info.exists() ? info.absoluteFilePath() : device;
        }
        // Compared after the name has been normalised, so a device given once by relative and once
        // by absolute path is listed once.
        if (!read.ports.contains(name))
            read.ports << name;
    }
    // The first device, or an empty string when no --port was given.
    read.port = read.ports.value(0);
    if (const std::optional<QString> which = valueOf(ports)) {
        if (*which != QLatin1String("all")) {
            result.error = text.message(QStringLiteral("cli_bad_ports"), *which);
            return result;
        }
        read.allPorts = true;
    }
    // Stored under the long name. Flags go in with an empty value, so they have to be tested with
    // has and not by their value.
    for (int i = 0; i < own.size(); ++i) {
        const QCommandLineOption &option = own.at(i);
        if (second.isSet(option))
            read.options.insert(option.names().last(), second.value(option));
    }
    // Nothing is overwritten here: an option given on both sides of the command was already
    // refused as repeated.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        read.options.insert(it.key(), it.value());
    read.verbose = isSet(verbose);
    // Without --mode the default of the transfer settings stays in place.
    if (read.has(QStringLiteral("mode"))) {
        const QString name = read.value(QStringLiteral("mode"));
        const std::optional<TransferSettings::Mode> mode = TransferSettings::modeNamed(name);
        if (!mode) {
            result.error = text.message(QStringLiteral("cli_bad_mode"), name);
            return result;
        }
        read.transfer.mode = *mode;
    }
    // These hold for commands without such options too: they get compress on and force off.
    read.transfer.compress = !read.has(QStringLiteral("no-compress"));
    read.transfer.force = read.has(QStringLiteral("force"));

    // The other groups leave with CliArguments alone, so the number of their plain words is not
    // checked here; the motion commands do that in CliMotion::run.
    if (spec->command.group == Group::Robot || spec->command.group == Group::Ports) {
        readRobotOptions(read, text, &result);
        if (!result.error.isEmpty())
            return result;
    }
    result.outcome = CliParse::Go;
    return result;
}

// The parser must already have parsed and failed, since both answers used here come from that
// attempt.
QString parserError(const QCommandLineParser &parser, const CliText &text)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        // Only the first unknown option is named. The parser reports it without dashes, so they
        // are added again by its length: "x" becomes "-x" and "foo" becomes "--foo".
        const QString &name = unknown.first();
        const QString dashes = name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
        return text.message(QStringLiteral("cli_unknown_option"), dashes + name);
    }
    // Other failures, such as a missing value, carry the text of Qt itself inside the message.
    return text.message(QStringLiteral("cli_usage_error"), parser.errorText());
}
