/*
 * Carries out one command on several robots and merges the results into one report and one exit
 * status. Commands made for a single robot run on a thread per port with their output captured.
 * Run, play and the roll call instead share one RobotFleet on the calling thread, whose signals
 * fill an Outcome per port while a QEventLoop runs; there the ports are opened first, and the loop
 * ends once each awaited robot has its result. Unless a signal breaks off a run, both ways end in
 * report, in the order of the port list.
 */
#include "cli/cli_fleet.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QThread>

#include <memory>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_ports.h"
#include "cli/cli_robot.h"
#include "cli/cli_text.h"
#include "cli/cli_transfer.h"
#include "engine/interruptwatch.h"
#include "engine/robotfleet.h"
#include "engine/robotsession.h"

namespace {

constexpr int failed = 1;
constexpr int usageError = 2;

// One robot's result on its way to report. The status starts as failed, so a robot that nothing
// was heard of counts as a failure.
struct Outcome
{
    QString port;
    int status = failed;
    CliText::Captured captured;
    QJsonObject fields; // the fleet's own commands: what the robot did
};

// Every robot at once, each one's command on a thread of its own, whose output is kept.
std::vector<Outcome> eachOnItsThread(const QStringList &ports,
                                     const std::function<int(const QString &port, const CliText &text)> &work,
                                     const CliText &text)
{
    // Registered once here: sessions made at the same moment on many threads would race.
    qRegisterMetaType<QList<int>>("QList<int>");
    qRegisterMetaType<QMap<int, qint64>>("QMap<int,qint64>");
    // Full size before the first thread starts: the threads hold pointers to the elements, which a
    // growing vector would move.
    std::vector<Outcome> outcomes(size_t(ports.size()));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < ports.size(); ++i) {
        Outcome *outcome = &outcomes.at(size_t(i));
        outcome->port = ports.at(i);
        // work is captured by reference, which holds because this function waits for the threads
        // before it returns.
        threads.emplace_back(QThread::create([outcome, &work, text] {
            // Set from within the thread and around work alone, so that the lines it prints land
            // in this robot's outcome and do not mix with those of the others.
            CliText::captureInto(&outcome->captured);
            outcome->status = work(outcome->port, text);
            CliText::captureInto(nullptr);
        }));
        threads.back()->setObjectName(QStringLiteral("command ") + outcome->port);
        threads.back()->start();
    }
    // The outcomes are handed on after the last thread has ended, so they need no lock, and they
    // keep the order of ports whichever robot finishes first.
    for (const std::unique_ptr<QThread> &thread : threads)
        thread->wait();
    return outcomes;
}

// The results, each line with its robot's port; then the summary. The exit status.
int report(const std::vector<Outcome> &outcomes, bool json, const CliText &text)
{
    int done = 0;
    QStringList failures;
    QJsonArray array;
    for (const Outcome &outcome : outcomes) {
        const bool ok = outcome.status == 0;
        done += ok ? 1 : 0;
        if (!ok)
            failures << outcome.port;
        if (json) {
            // insert replaces a key that is already there, so the later source wins: fields of a
            // captured line over port and ok, and outcome.fields over both.
            QJsonObject object{{QStringLiteral("port"), outcome.port}, {QStringLiteral("ok"), ok}};
            // The command's own object, its fields beside the port's.
            QStringList plain;
            for (const QString &line : outcome.captured.out) {
                // Each captured line is tried as a JSON document of its own, so a command's JSON
                // has to stand on one line to be recognised. An object is merged, an array goes
                // under "items", and other text is collected for "output".
                const QJsonDocument read = QJsonDocument::fromJson(line.toUtf8());
                if (read.isObject()) {
                    const QJsonObject fields = read.object();
                    for (auto it = fields.begin(); it != fields.end(); ++it)
                        object.insert(it.key(), it.value());
                } else if (read.isArray()) {
                    object.insert(QStringLiteral("items"), read.array());
                } else {
                    plain << line;
                }
            }
            for (auto it = outcome.fields.begin(); it != outcome.fields.end(); ++it)
                object.insert(it.key(), it.value());
            if (!plain.isEmpty())
                object.insert(QStringLiteral("output"), plain.join(QLatin1Char('\n')));
            if (!outcome.captured.err.isEmpty())
                object.insert(QStringLiteral("error"), outcome.captured.err.join(QLatin1Char('\n')));
            array.append(object);
            continue;
        }
        for (const QString &line : outcome.captured.out)
            CliText::out(outcome.port + QStringLiteral(": ") + line);
        for (const QString &line : outcome.captured.err)
            CliText::err(outcome.port + QStringLiteral(": ") + line);
    }
    // The count stands directly before the message, so a space or sign between the two has to come
    // from the message itself.
    const QString summary =
        QString::number(done) + text.message(QStringLiteral("cli_fleet_done"), QString::number(outcomes.size()));
    // Under --json stdout gets the array alone, so that a program can parse it; the summary moves
    // to stderr.
    if (json) {
        CliText::out(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        CliText::err(summary);
    } else {
        CliText::out(summary);
    }
    if (!failures.isEmpty())
        CliText::err(text.message(QStringLiteral("cli_fleet_failed"), failures.join(QStringLiteral(", "))));
    // One failed robot is enough for status 1; a robot's own status, such as 2 or 3, is not passed
    // on.
    return failures.isEmpty() ? 0 : failed;
}

// The ports the command acts on; empty (with the reason said) when there are none.
QStringList robotPorts(const CliArguments &arguments, const CliText &text)
{
    // Named ports come first in their typed order, then the USB ports not yet listed: A and B
    // named, B and C found gives A, B, C. A port listed twice would be given the command twice.
    QStringList ports = arguments.ports;
    if (arguments.allPorts) {
        for (const QString &port : CliPorts::usbPorts()) {
            if (!ports.contains(port))
                ports << port;
        }
    }
    if (ports.isEmpty())
        CliText::err(text.message(QStringLiteral("cli_no_usb_robot")));
    return ports;
}

// The message key is built from the enumerator's name, Cancelled giving fleet_reason_Cancelled, so
// a Reason that is added or renamed needs a message under the matching key.
QString reasonText(const RobotFleet::Verdict &verdict, const CliText &text)
{
    const QString key = QStringLiteral("fleet_reason_") +
                        QString::fromLatin1(QMetaEnum::fromType<RobotFleet::Reason>().valueToKey(int(verdict.reason)));
    const QString reason = text.message(key);
    return verdict.detail.isEmpty() ? reason : reason + QStringLiteral(": ") + verdict.detail;
}

// Opens every port without moving the robots; the loop ends once each has opened or failed.
void openAll(RobotFleet &fleet, const QStringList &ports)
{
    QEventLoop loop;
    // A port is settled once it has left NotConnected or carries an open error. One the fleet has
    // no robot for is not waited for.
    const auto allSettled = [&] {
        for (const QString &port : ports) {
            const RobotFleet::Robot *robot = fleet.robot(port);
            if (robot && robot->state == RobotFleet::State::NotConnected && robot->openError.isEmpty())
                return false;
        }
        return true;
    };
    // Attached before the first connectRobot, so that no change goes unseen.
    QObject::connect(&fleet, &RobotFleet::robotChanged, &loop, [&] {
        if (allSettled())
            loop.quit();
    });
    for (const QString &port : ports)
        fleet.connectRobot(port, false);
    // Ports may settle during the calls above, when quit has no running loop to end; exec would
    // then wait for a signal that need not come.
    if (!allSettled())
        loop.exec();
}

// run and play: made ready on every robot, then started together.
int startTogether(const CliOptions &options, const QStringList &ports, const QString &document, const CliText &text)
{
    RobotFleet fleet;
    fleet.setFollowUnplugWatch(false);
    openAll(fleet, ports);
    const bool play = options.command == CliOptions::Command::Play;
    // Without --follow a run counts once its robot reports its first frame.
    const bool untilStarted = !play && !options.follow;
    QMap<QString, Outcome> outcomes;
    // An entry for each port up front: settled looks at the entries alone and would not wait for a
    // port without one.
    for (const QString &port : ports)
        outcomes[port].port = port;
    QEventLoop loop;
    // The "verdict" field doubles as the mark of a finished robot. The loop ends when each port
    // has one, so a robot whose port did not open needs a verdict as well.
    const auto settled = [&] {
        for (const Outcome &outcome : outcomes) {
            if (!outcome.fields.contains(QStringLiteral("verdict")))
                return false;
        }
        return true;
    };
    // The first verdict stands: a robot recorded as started at its first frame keeps that result
    // when the verdict on its whole run arrives later.
    const auto record = [&](const QString &port, const RobotFleet::Verdict &verdict) {
        Outcome &outcome = outcomes[port];
        if (outcome.fields.contains(QStringLiteral("verdict")))
            return;
        // Done with the reason Cancelled counts as failed, so that a cancelled run does not end
        // with status 0.
        const bool ok = verdict.kind == RobotFleet::Verdict::Done && verdict.reason != RobotFleet::Reason::Cancelled;
        outcome.status = ok ? 0 : failed;
        outcome.fields.insert(QStringLiteral("verdict"), ok ? QStringLiteral("done") : QStringLiteral("failed"));
        // Under --json the verdict field says this already, and a plain line would turn up as
        // "output" in the report.
        if (ok && !options.json) {
            outcome.captured.out << (untilStarted ? text.message(QStringLiteral("cli_fleet_started"))
                                                  : text.message(QStringLiteral("cli_fleet_finished")));
        } else if (!ok) {
            outcome.fields.insert(QStringLiteral("reason"), reasonText(verdict, text));
            outcome.captured.err << reasonText(verdict, text);
        }
        if (settled())
            loop.quit();
    };
    QObject::connect(&fleet, &RobotFleet::verdictReached, &loop, record);
    QObject::connect(&fleet, &RobotFleet::progress, &loop, [&](const QString &port, int frame, int total) {
        // The upload's progress of an online run is no frame.
        if (total != 0 || frame <= 0)
            return;
        Outcome &outcome = outcomes[port];
        // Overwritten at each report, so the highest-level result shows the last frame heard of.
        outcome.fields.insert(QStringLiteral("lastFrame"), frame);
        if (untilStarted) {
            record(port, RobotFleet::Verdict{RobotFleet::Verdict::Done, RobotFleet::Task::Run, RobotFleet::Reason::None,
                                             QString()});
            return;
        }
        // Printed at once and not kept in the Outcome, so the lines of several robots interleave
        // while they move; the port in front tells them apart.
        if (!options.json)
            CliText::out(port + QStringLiteral(": ") + QString::number(frame));
    });
    int signal = 0;
    // The handler just notes the signal, asks the robots to stop and leaves the loop; closing the
    // sessions and choosing the exit status follow after exec.
    const InterruptWatch watch([&](int caught) {
        signal = caught;
        fleet.stopAll();
        loop.quit();
    });
    // Set ahead of the start, so that the run begins with it. This relies on openAll having made
    // each port known to the fleet.
    for (const QString &port : ports)
        fleet.session(port)->setLoop(options.loop);
    if (play)
        fleet.playAll(document);
    else
        fleet.runAll(options.slot);
    // If the last verdict came during the start calls, quit had no loop to end, and exec would not
    // return by itself.
    if (!settled())
        loop.exec();
    if (signal != 0) {
        // Each stop has left before the program ends: a closing session still sends it.
        for (const QString &port : ports) {
            RobotSession *session = fleet.session(port);
            session->stopOnlineRun();
            session->shutdownAndWait();
        }
        CliText::err(text.message(QStringLiteral("cli_stopped")));
        // The shell's convention for a program ended by a signal: SIGINT, number 2, gives 130. No
        // report is printed on this way out.
        return 128 + signal;
    }
    std::vector<Outcome> list;
    // The map is sorted by port name; this brings the results back into the order of the port
    // list.
    for (const QString &port : ports)
        list.push_back(outcomes.value(port));
    return report(list, options.json, text);
}

} // namespace

namespace CliFleet {

// Takes the last part of the device's path, or the whole device for a network name or a last part
// that several ports share. /dev/ttyUSB0 gives ttyUSB0, while /dev/a/robot and /dev/b/robot
// together give _dev_a_robot and _dev_b_robot.
QString folderNameOf(const QString &device, const QStringList &all)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    const QString name = QFileInfo(device).fileName();
    // The device counts itself when it is in the list, so 1 means a name of its own and a clash
    // starts at 2.
    int sharing = 0;
    for (const QString &other : all)
        sharing += QFileInfo(other).fileName() == name ? 1 : 0;
    QString folder = SerialLink::isNetworkName(device) || sharing > 1 || name.isEmpty() ? device : name;
    // Slashes are replaced too, which makes the result a single path component.
    folder.replace(unsafe, QStringLiteral("_"));
    // Never "." or "..": a name of dots alone would leave the folder.
    if (folder.count(QLatin1Char('.')) == folder.size())
        folder.replace(QLatin1Char('.'), QLatin1Char('_'));
    return folder;
}

// Takes one of three routes. Transfer commands run on threads with arguments copied for each port,
// run and play start together on one fleet, and the rest go through runRobotCommand on threads
// with copied options.
int run(const CliParse &parse, const QString &document, const CliText &text)
{
    const CliArguments &arguments = parse.arguments;
    const QStringList ports = robotPorts(arguments, text);
    if (ports.isEmpty())
        return usageError;
    if (arguments.command->group == CliCommand::Group::Transfer) {
        const QString command = QLatin1String(arguments.command->name);
        QString folder;
        if (command == QLatin1String("backup")) {
            // value(0) gives an empty string when nothing was typed; an empty folder skips both
            // its creation and the paths per robot below.
            folder = arguments.values.value(0);
        } else if (command == QLatin1String("fetch") && arguments.has(QStringLiteral("output"))) {
            folder = arguments.value(QStringLiteral("output"));
            // Several robots' groups go into a folder, one per robot.
            if (!folder.endsWith(QLatin1Char('/')) && !QFileInfo(folder).isDir()) {
                // A trailing slash marks a folder that may still have to be made. A name without
                // one that is no existing folder reads as a file, which cannot take the groups of
                // several robots.
                CliText::err(text.message(QStringLiteral("cli_fleet_output_dir"), folder));
                return usageError;
            }
        }
        // Made once before the threads start, so a failure gives one message and a usage status,
        // not one for each robot.
        if (command != QLatin1String("slots") && !folder.isEmpty() && !QDir().mkpath(folder)) {
            CliText::err(text.message(QStringLiteral("cli_backup_dir_fail"), folder));
            return usageError;
        }
        const std::vector<Outcome> outcomes = eachOnItsThread(
            ports,
            [&](const QString &port, const CliText &portText) {
                // Each thread changes a copy, narrowed down to its own port, so that it describes
                // a command for one robot; the shared arguments are just read.
                CliArguments own = arguments;
                own.port = port;
                own.ports = QStringList{port};
                own.allPorts = false;
                if (!folder.isEmpty()) {
                    const QString robotFolder = QDir(folder).filePath(folderNameOf(port, ports));
                    if (command == QLatin1String("backup")) {
                        own.values[0] = robotFolder;
                    } else {
                        // A backup is handed the robot's folder, but fetch writes one file: its
                        // folder is made here and the output becomes a file name in it, derived
                        // from the slot. A slot that does not parse counts as 0 for this name
                        // alone; the typed value goes on to CliTransfer::run unchanged.
                        QDir().mkpath(robotFolder);
                        own.options.insert(QStringLiteral("output"),
                                           QDir(robotFolder)
                                               .filePath(RobotSession::fileNameOfSlot(
                                                   parseSlot(arguments.values.value(0)).value_or(0))));
                    }
                }
                return CliTransfer::run(own, portText);
            },
            text);
        return report(outcomes, arguments.json, text);
    }
    const CliOptions &options = parse.options;
    if (options.command == CliOptions::Command::Run || options.command == CliOptions::Command::Play)
        return startTogether(options, ports, document, text);
    const std::vector<Outcome> outcomes = eachOnItsThread(
        ports,
        [&](const QString &port, const CliText &portText) {
            CliOptions own = options;
            own.port = port;
            own.ports = QStringList{port};
            return runRobotCommand(own, port, document, portText);
        },
        text);
    return report(outcomes, options.json, text);
}

// Asks each robot that opened whether it has the control object and how many slots it holds, and
// keeps one result per robot. A port that did not open is reported with its error and not waited
// for.
int rollCall(const CliParse &parse, const CliText &text)
{
    const CliArguments &arguments = parse.arguments;
    QStringList ports = robotPorts(arguments, text);
    if (ports.isEmpty())
        return usageError;
    RobotFleet fleet;
    fleet.setFollowUnplugWatch(false);
    openAll(fleet, ports);
    QMap<QString, Outcome> outcomes;
    int waiting = 0;
    QEventLoop loop;
    for (const QString &port : ports) {
        Outcome &outcome = outcomes[port];
        outcome.port = port;
        const RobotFleet::Robot *robot = fleet.robot(port);
        if (!robot->openError.isEmpty()) {
            outcome.captured.err << text.message(QStringLiteral("serial_erro_tip"),
                                                 port + QStringLiteral(": ") + robot->openError);
            continue;
        }
        // openAll has settled the ports, so one without an open error is connected and still owes
        // an answer; the loop ends when this count is back at 0.
        ++waiting;
    }
    // The control object's answer, then the slots read: both change the robot's row.
    QObject::connect(&fleet, &RobotFleet::robotChanged, &loop, [&](const QString &port) {
        Outcome &outcome = outcomes[port];
        const RobotFleet::Robot *robot = fleet.robot(port);
        // The "controlObject" field marks a robot already dealt with; a later change of its row
        // must not lower the count a second time.
        if (!robot || outcome.fields.contains(QStringLiteral("controlObject")))
            return;
        const bool answered = robot->controlObject;
        const bool gone = robot->state == RobotFleet::State::NotConnected;
        // The control object is there but the slots are still to be read, so a further change is
        // awaited. A robot that has gone is not waited for.
        if (answered && robot->slotCount == RobotFleet::slotsNotRead && !gone)
            return;
        outcome.fields.insert(QStringLiteral("controlObject"), answered);
        // null: the console printed no banner (no raw mode, or no answer).
        outcome.fields.insert(QStringLiteral("banner"),
                              robot->banner.isEmpty() ? QJsonValue() : QJsonValue(robot->banner));
        if (!robot->banner.isEmpty())
            outcome.captured.out << text.message(QStringLiteral("cli_robot_banner"), robot->banner);
        outcome.status = answered ? 0 : failed;
        // A count of 0 is a valid answer. A negative one means the slots were not read, which sets
        // the status back to failed although the robot replied.
        if (answered && robot->slotCount >= 0) {
            outcome.fields.insert(QStringLiteral("slots"), robot->slotCount);
            outcome.captured.out << text.message(QStringLiteral("cli_robot_answers"),
                                                 QString::number(robot->slotCount));
        } else if (answered) {
            outcome.status = failed;
            outcome.captured.err << text.message(QStringLiteral("cli_slots_unread"));
        } else {
            outcome.captured.err << (gone ? text.message(QStringLiteral("cli_robot_gone"))
                                          : text.message(QStringLiteral("cli_robot_silent")));
        }
        if (--waiting == 0)
            loop.quit();
    });
    fleet.rollCall();
    // Skipped when no port opened or when the answers all came during rollCall, as nothing would
    // be left to end the loop.
    if (waiting > 0)
        loop.exec();
    std::vector<Outcome> list;
    for (const QString &port : ports)
        list.push_back(outcomes.value(port));
    return report(list, arguments.json, text);
}

} // namespace CliFleet
