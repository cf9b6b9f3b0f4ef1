/*
 * Runs one robot command over one connection, from opening the port to the exit status. The engine
 * reports through signals; each step here registers handlers on a wait object, makes its request
 * and stays in the wait until a handler finishes it, which turns the signals into sequential code.
 * Steps that need the robot's control object make sure of it first. The exit status is 0 for
 * success, 1 when the robot or the transfer failed, 3 when no connection was made, and 128 plus
 * the signal number after an interrupt whose stop went out.
 */
#include "cli/cli_robot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "cli/cli_text.h"
#include "cli/cli_webrepl.h"
#include "cli/cli_wait.h"
#include "core/console/statements.h"
#include "engine/interruptwatch.h"
#include "engine/robotsession.h"
#include "engine/seriallink.h"

namespace {

// Both the number of values a full pose must have and the index of the angle offset in the reply
// to the deviations request.
constexpr int servoCount = 8;
// Kept apart from portFailed so that a script can tell a command that failed on an open connection
// from one that never got a connection.
constexpr int robotFailed = 1;
constexpr int portFailed = 3;

QString joined(const QList<int> &values)
{
    QStringList numbers;
    for (const int value : values)
        numbers << QString::number(value);
    return numbers.join(QLatin1Char(' '));
}

QJsonArray jsonArray(const QList<int> &values)
{
    QJsonArray array;
    for (const int value : values)
        array.append(value);
    return array;
}

// Compact form has no line breaks, so one result is one line of output.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// One connection and one command. The command methods print their own result or reason and return
// the exit status, so run only has to pick one and close the connection after it.
class Session
{
public:
    Session(const CliOptions &options, const QString &device, const CliText &text)
        : m_options(options), m_device(device), m_text(text)
    {
        // Set once, before the connection opens, so the download and play steps need not pass the
        // transfer settings themselves.
        m_session.setTransferMode(options.transfer.mode);
        m_session.setCompression(options.transfer.compress);
        m_session.setForce(options.transfer.force);
        // This handler and the next only report. They finish no wait, so the command still ends by
        // its own answer or failure.
        QObject::connect(&m_session, &RobotSession::unanswered, &m_session, [this](const QString &port) {
            CliText::err(m_text.message(QStringLiteral("robot_not_answering"), port));
        });
        QObject::connect(&m_session, &RobotSession::replyTooLong, &m_session, [this](const QString &port) {
            CliText::err(port + QStringLiteral(": ") + m_text.message(QStringLiteral("reply_too_long")));
        });
    }

    int run(const QString &document);

private:
    int pose();
    int offsets();
    int download(const QString &document);
    int runStored();
    int stop();
    int play(const QString &document);
    int eraseOne();
    int eraseAll();

    int noReply() const;
    // Waits for the session's answer, saying on a terminal what it waits for.
    QString waitingText() const { return m_text.message(QStringLiteral("cli_waiting"), m_device); }
    // The control object exists (created if need be), and the positions it read.
    std::optional<QList<int>> ensureControlObject();
    // The robot's slots as it lists them now; nothing when the listing failed.
    std::optional<QMap<int, qint64>> readSlotSizes();
    // One statement, answered before the program goes on: the prompt came back after its
    // echo and the console reported no error. A console on a network port loses what a
    // client that has left still had on its way, so a statement the program ends with is
    // confirmed, not only sent. 0, or the exit status with the reason printed.
    int confirm(const QString &statement, int timeoutMs);
    // Follows a stored run as the window does; untilEnd false: the first frame is enough.
    int followStoredRun(bool untilEnd);
    // A stored run that never reported a frame: the inventory tells whether the slot is empty.
    int notStarted();
    int notSent() const;
    // Everything asked so far has run and its statements have left; false when the port went.
    bool synced(int boundMs = -1);
    // Sends the stop, makes sure it has left, and reports the stop.
    int stopOnSignal(int signal, const std::function<void()> &sendStop);

    // Options and text are held by reference and must outlive the session; the device name is a
    // copy.
    const CliOptions &m_options;
    const QString m_device;
    const CliText &m_text;
    RobotSession m_session;
};

int Session::run(const QString &document)
{
    // Tests whether a password result exists, not whether it is blank: an empty string still goes
    // on to connectTo, while no result ends the command before the port is touched.
    const std::optional<QString> password = CliWebRepl::password(m_device, m_text);
    if (!password)
        return portFailed;
    SerialLink::OpenResult opened;
    CliWait open(m_session, waitingText());
    // Registered before connectTo, so the result cannot be reported before someone listens.
    open.on(&RobotSession::opened, [&](const QString &, const SerialLink::OpenResult &result) {
        opened = result;
        open.finish();
    });
    m_session.connectTo(m_device, false, *password);
    open.exec();
    if (!opened.ok) {
        CliText::err(CliWebRepl::openFailure(m_device, opened, m_text));
        return portFailed;
    }
    // Stays a failure for the two commands below that have no work on a single connection.
    int status = robotFailed;
    switch (m_options.command) {
    case CliOptions::Command::Pose:
        status = pose();
        break;
    case CliOptions::Command::Offsets:
        status = offsets();
        break;
    case CliOptions::Command::Download:
        status = download(document);
        break;
    case CliOptions::Command::Run:
        status = runStored();
        break;
    case CliOptions::Command::Stop:
        status = stop();
        break;
    case CliOptions::Command::Play:
        status = play(document);
        break;
    case CliOptions::Command::Erase:
        status = m_options.all ? eraseAll() : eraseOne();
        break;
    case CliOptions::Command::Ports:
    case CliOptions::Command::Robots:
        break;
    }
    // The methods return instead of exiting, so this shutdown follows a failed command as well as
    // a successful one.
    m_session.shutdownAndWait();
    return status;
}

// Returns nothing when the check failed. An empty list is a different answer: the object is ready,
// but no positions came with it. Callers must therefore test the optional before the list.
std::optional<QList<int>> Session::ensureControlObject()
{
    std::optional<QList<int>> positions;
    CliWait wait(m_session, waitingText());
    wait.on(&RobotSession::controlObjectChecked, [&](bool ready, const QList<int> &values) {
        // Values count as proof even when ready is false: eight positions with ready false are a
        // success, and so is ready true with none. Only not ready and no values leaves the result
        // unset.
        if (ready || !values.isEmpty())
            positions = values;
        wait.finish();
    });
    m_session.ensureControlObject();
    wait.exec();
    return positions;
}

// An empty map means that the robot listed no slots, no value that the listing failed. Callers may
// call a slot empty only in the first case.
std::optional<QMap<int, qint64>> Session::readSlotSizes()
{
    std::optional<QMap<int, qint64>> sizes;
    CliWait wait(m_session, waitingText());
    wait.on(&RobotSession::slotsRead, [&](const QMap<int, qint64> &read) {
            sizes = read;
            wait.finish();
        })
        .on(&RobotSession::slotsReadFailed, [&] { wait.finish(); });
    m_session.readSlots();
    wait.exec();
    return sizes;
}

int Session::confirm(const QString &statement, int timeoutMs)
{
    std::optional<ConsoleReply> reply;
    CliWait wait(m_session, waitingText());
    // The handler needs the request number, so the question goes out before the handler exists.
    // This relies on the answer arriving only once exec is running.
    const int request = m_session.ask(statement, timeoutMs);
    wait.on(&RobotSession::answered, [&](int answered, bool replied, const ConsoleReply &got) {
        // An answer to another request is passed over and the wait goes on.
        if (answered != request)
            return;
        // Without a reply the wait still finishes, leaving the optional unset; that is then
        // treated like an incomplete reply.
        if (replied)
            reply = got;
        wait.finish();
    });
    wait.exec();
    if (!reply || !reply->complete())
        return notSent();
    // A complete reply can still carry an error of the console: the statement arrived but did not
    // succeed, hence a different message from the one above.
    const QString error = reply->errorLine();
    if (!error.isEmpty()) {
        CliText::err(m_text.message(QStringLiteral("cli_robot_error"), error));
        return robotFailed;
    }
    return 0;
}

bool Session::synced(int boundMs)
{
    CliWait wait(m_session);
    // Each sync has its own number, and only the one asked here ends the wait well. A closed
    // connection ends it with 1, so the program does not hang on a lost port.
    const int request = m_session.sync();
    wait.on(&RobotSession::synced, [&](int done) {
        if (done == request)
            wait.finish();
    });
    wait.on(&RobotSession::closed, [&] { wait.finish(1); });
    // The connection is tested as well, since it may be gone although the wait ended with 0.
    return wait.exec(boundMs) == 0 && m_session.isOpen();
}

// Called once the following has ended, because it needs a wait of its own for the listing.
int Session::notStarted()
{
    const QString slot = QString::number(m_options.slot);
    const std::optional<QMap<int, qint64>> sizes = readSlotSizes();
    // Only a listing that succeeded and lacks the slot proves it empty. If the listing failed, the
    // message says no more than that the run did not start.
    if (sizes && !sizes->contains(m_options.slot))
        CliText::err(m_text.message(QStringLiteral("cli_slot_empty"), slot));
    else
        CliText::err(m_text.message(QStringLiteral("cli_run_not_started"), slot));
    return robotFailed;
}

int Session::noReply() const
{
    CliText::err(m_text.message(QStringLiteral("cli_no_reply"), m_device));
    return robotFailed;
}

int Session::notSent() const
{
    CliText::err(m_text.message(QStringLiteral("cli_not_sent"), m_device));
    return robotFailed;
}

// The caller passes how to stop, since a stored run and an online run are stopped differently. An
// interrupt with signal 2 gives 130, but if the stop could not be confirmed as written the status
// is 1 instead.
int Session::stopOnSignal(int signal, const std::function<void()> &sendStop)
{
    sendStop();
    // The stop goes ahead of what waits; the sync behind it answers once it was written.
    if (!synced())
        return notSent();
    CliText::err(m_text.message(QStringLiteral("cli_stopped")));
    return 128 + signal;
}

// Prints exactly eight positions or fails. Eight from the check are printed as they are; five, or
// none, lead to a second read that must itself give eight; twelve are refused without another
// read.
int Session::pose()
{
    const std::optional<QList<int>> checked = ensureControlObject();
    if (!checked)
        return noReply();
    // The check has just read the positions; only a short list is worth a second read,
    // whose answer the tasks judge as they do for the window. More values than servos are
    // no pose of this robot.
    if (checked->size() > servoCount)
        return noReply();
    QList<int> positions = *checked;
    if (positions.size() < servoCount) {
        std::optional<QList<int>> read;
        CliWait wait(m_session, waitingText());
        wait.on(&RobotSession::positionsRead, [&](const QList<int> &values) {
                read = values;
                wait.finish();
            })
            .on(&RobotSession::readFailed, [&] { wait.finish(); });
        m_session.readPositions();
        wait.exec();
        if (!read || read->size() != servoCount)
            return noReply();
        // Replaces the short list as a whole; the two reads are never merged.
        positions = *read;
    }
    if (m_options.json)
        CliText::out(compact(QJsonObject{{QStringLiteral("positions"), jsonArray(positions)}}));
    else
        CliText::out(joined(positions));
    return 0;
}

int Session::offsets()
{
    // Only the existence of the object matters here, so the positions that came with it are
    // dropped.
    if (!ensureControlObject())
        return noReply();
    std::optional<QList<int>> values;
    CliWait wait(m_session, waitingText());
    wait.on(&RobotSession::deviationsRead, [&](const QList<int> &read) {
            values = read;
            wait.finish();
        })
        .on(&RobotSession::readFailed, [&] { wait.finish(); });
    m_session.readDeviations();
    wait.exec();
    if (!values)
        return noReply();
    // The reply is one list: the deviations at indexes 0 to 7, then the angle offset at index 8.
    const QList<int> deviations = values->mid(0, servoCount);
    const int angleOffset = values->at(servoCount);
    if (m_options.json) {
        CliText::out(compact(QJsonObject{{QStringLiteral("deviations"), jsonArray(deviations)},
                                         {QStringLiteral("angleOffset"), angleOffset}}));
    } else {
        CliText::out(m_text.message(QStringLiteral("cli_deviations")) + QStringLiteral(": ") + joined(deviations));
        CliText::out(m_text.message(QStringLiteral("cli_angle_offset")) + QStringLiteral(": ") +
                     QString::number(angleOffset));
    }
    return 0;
}

int Session::download(const QString &document)
{
    const QString slot = QString::number(m_options.slot);
    ProgressBar bar;
    // Starts as a failure, so if the connection closes before the download reports, the closed
    // handler can simply end the wait and the last error branch below applies.
    RobotSession::TransferOutcome outcome = RobotSession::TransferOutcome::NotStored;
    CliWait wait(m_session, waitingText());
    wait.on(&RobotSession::transferProgress, [&bar](int done, int total) { bar.update(done, total); })
        .on(&RobotSession::downloadFinished,
            [&](int, RobotSession::TransferOutcome finished) {
                outcome = finished;
                wait.finish();
            })
        .on(&RobotSession::closed, [&] { wait.finish(); });
    m_session.download(m_options.slot, document);
    wait.exec();
    // Ends the progress display before any message is printed, whatever the outcome.
    bar.finish();
    // Kept apart from a plain failure: the slot may or may not hold the new program, and the
    // message must not claim either.
    if (outcome == RobotSession::TransferOutcome::Unknown) {
        CliText::err(m_text.message(QStringLiteral("download_unknown"), slot));
        return robotFailed;
    }
    if (outcome == RobotSession::TransferOutcome::ModeMissing) {
        CliText::err(modeMissingMessage(m_options.transfer.mode, m_text));
        return robotFailed;
    }
    // Counts as success, so repeating the same download does not fail a script.
    if (outcome == RobotSession::TransferOutcome::AlreadyStored) {
        CliText::out(m_text.message(QStringLiteral("download_already_stored"), slot));
        return 0;
    }
    if (outcome != RobotSession::TransferOutcome::Stored) {
        CliText::err(m_text.message(QStringLiteral("cli_download_fail"), slot));
        return robotFailed;
    }
    CliText::out(m_text.message(QStringLiteral("cli_download_done"), slot));
    return 0;
}

int Session::runStored()
{
    std::unique_ptr<InterruptWatch> watch;
    // Set up before the control object is checked, so an interrupt during that check is remembered
    // and found by caught() below, before the run is started.
    if (m_options.follow)
        watch = std::make_unique<InterruptWatch>();
    if (!ensureControlObject())
        return noReply();
    if (const int signal = InterruptWatch::caught())
        return 128 + signal; // nothing was started
    // When following, the listing is left for later: it is read only if the run reports that it
    // never started.
    if (!m_options.follow) {
        // An empty slot runs nothing and the robot may say nothing about it: the inventory
        // tells, before anything is started.
        const std::optional<QMap<int, qint64>> sizes = readSlotSizes();
        // A failed listing does not hold the run back; only a slot known to be empty does.
        if (sizes && !sizes->contains(m_options.slot)) {
            CliText::err(m_text.message(QStringLiteral("cli_slot_empty"), QString::number(m_options.slot)));
            return robotFailed;
        }
    }
    m_session.runStored(m_options.slot);
    return followStoredRun(m_options.follow);
}

// With untilEnd false the first frame is proof enough that the run started, and the robot goes on
// by itself. With true, the rows are printed until the run ends or a signal comes.
int Session::followStoredRun(bool untilEnd)
{
    // The same rule as the window's stored run: frames, the end, an error line, or a prompt
    // without a frame.
    bool neverStarted = false;
    int signal = 0;
    CliWait wait(m_session);
    // Declared after the wait and so destroyed before it, which keeps its handler from reaching a
    // wait that no longer exists.
    const InterruptWatch interrupts([&](int caught) {
        signal = caught;
        wait.finish(0);
    });
    wait.on(&RobotSession::storedRunProgress,
            [&](int, int row) {
                if (!untilEnd) {
                    wait.finish(0);
                    return;
                }
                // Rows count from 0 and are printed from 1, so row 0 prints 1; negative rows are
                // not printed. Widening to 64 bits first keeps the addition from overflowing at
                // the largest int.
                if (row >= 0)
                    CliText::out(QString::number(qint64(row) + 1));
            })
        .on(&RobotSession::storedRunEnded, [&](int, RobotSession::StoredRunEnd reason, const QString &errorLine) {
            switch (reason) {
            case RobotSession::StoredRunEnd::Finished:
                wait.finish(0);
                return;
            case RobotSession::StoredRunEnd::Failed:
                CliText::err(m_text.message(QStringLiteral("cli_robot_error"), errorLine));
                break;
            case RobotSession::StoredRunEnd::PortLost:
                CliText::err(m_text.message(QStringLiteral("cli_port_lost"), m_device));
                break;
            case RobotSession::StoredRunEnd::NotStarted:
                // Only noted here: finding the reason takes another request and another wait,
                // which come after this one has ended.
                neverStarted = true;
                break;
            }
            wait.finish(robotFailed);
        });
    m_session.followStoredRun(m_options.slot);
    const int status = wait.exec();
    // Done for every ending, before the stop or the slot listing that may follow.
    m_session.unfollowStored();
    // Comes before the status is looked at, because the interrupt ended the wait with 0, which
    // would otherwise pass for a finished run.
    if (signal != 0)
        return stopOnSignal(signal, [this] { m_session.stopStored(); });
    if (neverStarted)
        return notStarted();
    // The run statement has left and been taken before the program ends.
    if (status == 0 && !synced())
        return notSent();
    return status;
}

int Session::stop()
{
    if (!ensureControlObject())
        return noReply();
    // Waits for the console's answer, so the status is 0 only if the stop was taken without an
    // error line.
    return confirm(Console::stop(), Console::Wait::quickReply);
}

int Session::play(const QString &document)
{
    int signal = 0;
    CliWait wait(m_session);
    // Exists before the run is started. A signal that came earlier is caught by the check below,
    // and a later one ends the wait.
    const InterruptWatch watch([&](int caught) {
        signal = caught;
        wait.finish(0);
    });
    // The session makes sure of the control object before it uploads.
    if (const int caught = InterruptWatch::caught())
        return 128 + caught; // nothing was started

    ProgressBar bar;
    // Set by a restart and used up by the next progress report, which is dropped. Rows 0, 1, 2, a
    // restart, then 0, 0, 1 print 1 2 3 1 2: the first 0 after the restart is only the mark.
    bool restartMark = false;
    wait.on(&RobotSession::transferProgress, [&bar](int done, int total) { bar.update(done, total); })
        .on(&RobotSession::runRestarted, [&restartMark] { restartMark = true; })
        .on(&RobotSession::runProgress,
            [&](int row) {
                // The first row means that the upload is over, so the progress display ends before
                // the row is printed. This runs for every row, hence also when the display has
                // already ended.
                bar.finish();
                // The row marked at a loop's restart is the program's, not a report of the robot.
                if (restartMark) {
                    restartMark = false;
                    return;
                }
                if (row >= 0)
                    CliText::out(QString::number(row + 1));
            })
        .on(&RobotSession::runEnded, [&](RobotSession::RunEnd reason) {
            bar.finish();
            // Each failure prints its own reason and then shares the finish below the switch; only
            // Finished returns early with 0.
            switch (reason) {
            case RobotSession::RunEnd::Finished:
                wait.finish(0);
                return;
            case RobotSession::RunEnd::PortLost:
                CliText::err(m_text.message(QStringLiteral("cli_port_lost"), m_device));
                break;
            case RobotSession::RunEnd::UploadFailed:
                CliText::err(m_text.message(QStringLiteral("cli_upload_fail")));
                break;
            case RobotSession::RunEnd::StartFailed:
                CliText::err(m_text.message(QStringLiteral("runonline_start_failed")));
                break;
            case RobotSession::RunEnd::NoReply:
                CliText::err(m_text.message(QStringLiteral("cli_no_reply"), m_device));
                break;
            case RobotSession::RunEnd::Silent:
                CliText::err(m_text.message(QStringLiteral("runonline_silent")));
                break;
            case RobotSession::RunEnd::Cancelled: // the command line never cancels
                break;
            }
            wait.finish(robotFailed);
        });
    // Set before the start, so the run begins with the loop choice already made.
    m_session.setLoop(m_options.loop);
    m_session.startOnlineRun(document);
    const int status = wait.exec();
    if (signal == 0)
        return status;
    // The interrupt may have come in the middle of the upload, with the progress display still
    // open.
    bar.finish();
    // The stop cancels an upload in progress, and the run statement is never sent after it;
    // the connection then removes the temporary before the program ends.
    const int stopped = stopOnSignal(signal, [this] { m_session.stopOnlineRun(); });
    // Gives the removal of the temporary a bounded time, three flash writes. Its result is ignored
    // on purpose: the status stays that of the stop.
    synced(Console::Wait::flashWrite * 3);
    return stopped;
}

int Session::eraseOne()
{
    const QString slot = QString::number(m_options.slot);
    // The value that stands if no outcome is ever reported, so that case reads as a request that
    // did not go out.
    RobotSession::EraseOutcome outcome = RobotSession::EraseOutcome::NotSent;
    CliWait wait(m_session, waitingText());
    wait.on(&RobotSession::eraseFinished, [&](int, RobotSession::EraseOutcome finished) {
        outcome = finished;
        wait.finish();
    });
    m_session.eraseOne(m_options.slot);
    wait.exec();
    switch (outcome) {
    case RobotSession::EraseOutcome::Erased:
        CliText::out(m_text.message(QStringLiteral("cli_erase_done"), slot));
        return 0;
    // Unlike a download that finds its program already stored, erasing an empty slot is a failure
    // with status 1.
    case RobotSession::EraseOutcome::SlotEmpty:
        CliText::err(m_text.message(QStringLiteral("cli_slot_empty"), slot));
        return robotFailed;
    case RobotSession::EraseOutcome::NotSent:
        return notSent();
    // The robot's answer leaves open whether the program is gone, so the message says neither
    // erased nor failed.
    case RobotSession::EraseOutcome::Unknown:
        CliText::err(m_text.message(QStringLiteral("delete_file_unknown"), slot));
        return robotFailed;
    default:
        CliText::err(m_text.message(QStringLiteral("cli_erase_fail"), slot));
        return robotFailed;
    }
}

// Asks for no confirmation, so that has to be settled before the session runs.
int Session::eraseAll()
{
    CliWait wait(m_session, waitingText());
    wait.on(&RobotSession::eraseFinished, [&wait](int, RobotSession::EraseOutcome outcome) {
        // The outcome is reduced to the wait's own status: only AllErased gives 0, and every other
        // outcome leads to the one failure message.
        wait.finish(outcome == RobotSession::EraseOutcome::AllErased ? 0 : 1);
    });
    m_session.eraseAll();
    if (wait.exec() != 0) {
        CliText::err(m_text.message(QStringLiteral("cli_erase_all_fail")));
        return robotFailed;
    }
    CliText::out(m_text.message(QStringLiteral("delete_all_file_success")));
    return 0;
}

} // namespace

// The session lives only for this call, so the references it keeps need to last no longer. The
// document matters to download and play alone.
int runRobotCommand(const CliOptions &options, const QString &device, const QString &document, const CliText &text)
{
    Session session(options, device, text);
    return session.run(document);
}
