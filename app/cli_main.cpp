// strider-cli: the robot from the command line, through the same engine as the window.
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/cli_body.h"
#include "cli/cli_audio.h"
#include "cli/cli_document.h"
#include "cli/cli_fleet.h"
#include "cli/cli_motion.h"
#include "cli/cli_options.h"
#include "cli/cli_ports.h"
#include "cli/cli_robot.h"
#include "cli/cli_simulate.h"
#include "cli/cli_text.h"
#include "cli/cli_transfer.h"
#include "core/document/actiondocument.h"
#include "core/document/groupcheck.h"

namespace {

constexpr int usageError = 2;

// The document text the window would upload after opening the file: nothing when the
// file cannot be read, is no action document or holds no frame.
bool loadDocument(const QString &path, const CliText &text, QString *document)
{
    const std::optional<QList<ActionInfo>> frames = CliDocument::read(path, text);
    if (!frames)
        return false;
    *document = ActionDocument::write(*frames);
    // What the robot cannot do, or cannot store, is refused before the port is opened.
    const GroupCheck::Problem problem = GroupCheck::checkGroup(*frames, document->size());
    if (!problem.ok()) {
        CliText::err(path + QStringLiteral(": ") +
                     GroupCheck::describe(problem, [&text](const QString &key) { return text.message(key); }) +
                     QLatin1Char(' ') + text.message(QStringLiteral("group_not_sent")));
        return false;
    }
    return true;
}

// Erasing every group is asked on a terminal; without one, only --yes allows it.
// The exit status to end with, or nothing to go on.
std::optional<int> confirmEraseAll(const CliOptions &options, const CliText &text)
{
    if (options.yes)
        return std::nullopt;
    if (!CliText::isTerminal(stdin)) {
        CliText::err(text.message(QStringLiteral("cli_erase_all_needs_yes")));
        return usageError;
    }
    CliText::errRaw(text.message(QStringLiteral("cli_confirm_erase_all")) + QLatin1Char(' '));
    char line[64] = {};
    const QString answer =
        std::fgets(line, sizeof line, stdin) ? QString::fromLocal8Bit(line).trimmed().toLower() : QString();
    if (answer == QLatin1String("y") || answer == QLatin1String("yes"))
        return std::nullopt;
    CliText::err(text.message(QStringLiteral("cli_nothing_erased")));
    return 0;
}

int run(CliText &text)
{
    // --verbose, wherever it stands, traces what is said to the robot on stderr.
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.removeAll(QStringLiteral("--verbose")) > 0) {
        // The link's statements and replies, and how each transfer goes.
        QLoggingCategory::setFilterRules(QStringLiteral("strider.link.debug=true\nstrider.transfer.info=true"));
        qSetMessagePattern(QStringLiteral("%{category}: %{message}"));
    }
    const CliParse parse = parseCommandLine(arguments, text);
    switch (parse.outcome) {
    case CliParse::Help:
        CliText::out(parse.help);
        return 0;
    case CliParse::Version:
        CliText::out(QStringLiteral("strider-cli ") + QCoreApplication::applicationVersion());
        return 0;
    case CliParse::UsageError:
        CliText::err(parse.error);
        return usageError;
    case CliParse::Go:
        break;
    }
    if (parse.options.command == CliOptions::Command::Robots)
        return CliFleet::rollCall(parse, text);
    const bool several = parse.arguments.severalRobots();
    switch (parse.arguments.command->group) {
    case CliCommand::Group::Transfer:
        if (several)
            return CliFleet::run(parse, QString(), text);
        // slots, fetch and backup: reading stored groups back.
        return CliTransfer::run(parse.arguments, text);
    case CliCommand::Group::Motion:
        // gait, smooth and speed: documents made or changed without the robot.
        return CliMotion::run(parse.arguments, text);
    case CliCommand::Group::Simulate:
        // simulate: a group played on the physical model, without the robot.
        return CliSimulate::run(parse.arguments, text);
    case CliCommand::Group::Body:
        return CliBody::run(parse.arguments, text);
    case CliCommand::Group::Audio:
        // beats and fit: a song's beats, and a group fitted to them.
        return CliAudio::run(parse.arguments, text);
    case CliCommand::Group::Ports:
    case CliCommand::Group::Robot:
        break;
    }
    const CliOptions &options = parse.options;
    if (options.command == CliOptions::Command::Ports) {
        CliPorts::print(options.json);
        return 0;
    }

    // Every check of the input comes before the port is opened: a wrong call sends nothing.
    QString document;
    if (options.command == CliOptions::Command::Download || options.command == CliOptions::Command::Play) {
        if (!loadDocument(options.file, text, &document))
            return usageError;
    }
    if (several) {
        if (options.command == CliOptions::Command::Erase && options.all) {
            if (const std::optional<int> status = confirmEraseAll(options, text))
                return *status;
        }
        return CliFleet::run(parse, document, text);
    }
    const CliPorts::Choice port = CliPorts::choose(options.port, text);
    if (port.device.isEmpty()) {
        CliText::err(port.error);
        return usageError;
    }
    if (options.command == CliOptions::Command::Erase && options.all) {
        if (const std::optional<int> status = confirmEraseAll(options, text))
            return *status;
    }
    return runRobotCommand(options, port.device, document, text);
}

// Results written to a full disk or a closed pipe must not end in success.
int checkedOutput(int status, const CliText &text)
{
    errno = 0;
    // A command that failed has said why already.
    if ((std::fflush(stdout) == 0 && !std::ferror(stdout)) || status != 0)
        return status;
    const int error = errno ? errno : EIO;
    CliText::err(text.message(QStringLiteral("cli_write_fail"),
                              text.message(QStringLiteral("cli_standard_output")) + QStringLiteral(": ") +
                                  (error == ENOSPC ? text.message(QStringLiteral("disk_full"))
                                                   : QString::fromLocal8Bit(std::strerror(error)))));
    return status == 0 ? 1 : status;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("strider-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(STRIDER_VERSION));
    CliText::loadTables();
    CliText text;
    return checkedOutput(run(text), text);
}
