/*
 * Separates the transfer options from the rest of the command line and keeps them for the sessions
 * opened later. take() finds the command word, removes the options when that command transfers
 * files, and stores them in a variable that apply() copies into a session. So take() must run
 * first; without it apply() passes on the defaults.
 */
#include "cli/cli_transfermode.h"

#include "engine/robotsession.h"

namespace CliTransferMode {

namespace {

// What the command's own parsers will see; set once by take(), before any session opens.
TransferSettings chosen;

// Just the spelling with a separate value counts. In --lang=en the value is part of the argument,
// so nothing after it may be skipped.
bool takesValue(const QString &argument)
{
    return argument == QLatin1String("--port") || argument == QLatin1String("--lang") ||
           argument == QLatin1String("--slot") || argument == QLatin1String("-o") ||
           argument == QLatin1String("--output");
}

bool transfers(const QString &command)
{
    return command == QLatin1String("download") || command == QLatin1String("play") ||
           command == QLatin1String("fetch") || command == QLatin1String("backup");
}

} // namespace

Taken take(const QStringList &arguments)
{
    Taken taken;
    taken.arguments = arguments;
    // Each call starts from the defaults, so nothing carries over from an earlier one.
    chosen = TransferSettings();
    // The command is the first argument that is neither an option nor an option's value.
    int command = -1;
    // Starts at 1 because the first argument is the program's own name.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--lang") && i + 1 < arguments.size())
            taken.language = arguments.at(i + 1);
        else if (argument.startsWith(QLatin1String("--lang=")))
            taken.language = argument.mid(7);
        // Skipping the value keeps it from being taken for the command: in --port COM3 fetch 5,
        // COM3 is passed over and fetch is found.
        if (takesValue(argument))
            ++i;
        else if (command < 0 && !argument.startsWith(QLatin1Char('-')))
            command = i;
    }
    if (taken.language != QLatin1String("en") && taken.language != QLatin1String("cn"))
        taken.language.clear();
    // Other commands get their arguments back untouched, so a --mode there is left for their own
    // parser.
    if (command < 0 || !transfers(arguments.at(command)))
        return taken;
    QStringList kept = arguments.mid(0, command + 1);
    for (int i = command + 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Everything from -- on is kept as it stands, even text that looks like a transfer option.
        if (argument == QLatin1String("--")) {
            kept += arguments.mid(i);
            break;
        }
        // An option is kept together with its value, so a value spelled --mode is not lifted out.
        if (takesValue(argument)) {
            kept += arguments.mid(i, 2);
            ++i;
            continue;
        }
        if (argument == QLatin1String("--no-compress")) {
            chosen.compress = false;
            continue;
        }
        std::optional<QString> name;
        // A --mode at the very end has no value and gives an empty name.
        if (argument == QLatin1String("--mode"))
            name = ++i < arguments.size() ? arguments.at(i) : QString();
        else if (argument.startsWith(QLatin1String("--mode=")))
            name = argument.mid(7);
        if (!name) {
            kept << argument;
            continue;
        }
        const std::optional<TransferSettings::Mode> mode = TransferSettings::modeNamed(*name);
        // On this return arguments still holds the full list, so badMode must be looked at first.
        if (!mode) {
            taken.badMode = *name;
            return taken;
        }
        // When --mode is repeated, the last one counts.
        chosen.mode = *mode;
    }
    taken.arguments = kept;
    return taken;
}

void apply(RobotSession &session)
{
    session.setTransferMode(chosen.mode);
    session.setCompression(chosen.compress);
}

} // namespace CliTransferMode
