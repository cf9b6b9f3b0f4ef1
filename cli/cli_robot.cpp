#include "cli/cli_robot.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "engine/interruptwatch.h"
#include "cli/cli_text.h"
#include "engine/robotlink.h"
#include "engine/seriallink.h"
#include "core/console/runfollower.h"
#include "core/console/statements.h"
#include "engine/robotsession.h"

namespace {

constexpr int servoCount = 8;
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

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

class Session
{
public:
    Session(const CliOptions &options, const QString &device, const CliText &text)
        : m_options(options), m_device(device), m_text(text)
    {
        m_session.setTransferMode(options.transfer.mode);
        m_session.setCompression(options.transfer.compress);
        m_session.setForce(options.transfer.force);
    }

    int run(const QString &document);

private:
    int pose();
    int offsets();
    int download(const QString &document);
    int runStored();
    int runWithoutFollowing();
    int followStoredRun();
    int stop();
    int play(const QString &document);
    int eraseOne();
    int eraseAll();

    int noReply() const;
    // The robot's slots as it lists them now; nothing when the listing failed.
    std::optional<QMap<int, qint64>> readSlotSizes();
    // One statement, answered before the program goes on: the prompt came back after its
    // echo and the console reported no error. A console on a network port loses what a
    // client that has left still had on its way, so a statement the program ends with is
    // confirmed, not only sent. 0, or the exit status with the reason printed.
    int confirm(const QString &statement, int timeoutMs);
    // A stored run that never reported a frame: the inventory tells whether the slot is empty.
    int notStarted();
    int notSent() const;
    // Sends the stop, makes sure it has left, and reports the stop.
    int stopOnSignal(int signal, const std::function<void()> &sendStop);

    const CliOptions &m_options;
    const QString m_device;
    const CliText &m_text;
    RobotSession m_session;
};

int Session::run(const QString &document)
{
    // The command line may wait on its own thread: it opens and checks synchronously.
    const SerialLink::OpenResult opened = m_session.link().open(m_device);
    if (!opened.ok) {
        // A network robot's error names its address already.
        if (SerialLink::isNetworkName(m_device))
            CliText::err(m_text.message(QStringLiteral("network_open_fail"), opened.error));
        else
            CliText::err(
                m_text.message(QStringLiteral("serial_erro_tip"), m_device + QStringLiteral(": ") + opened.error));
        return portFailed;
    }
    // What the console printed before this program opened the port answers nothing it asks.
    m_session.link().serial().discard();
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
        break;
    }
    // The worker ends before the link it uses.
    m_session.shutdownAndWait();
    m_session.link().close();
    return status;
}

std::optional<QMap<int, qint64>> Session::readSlotSizes()
{
    std::optional<QMap<int, qint64>> sizes;
    QEventLoop loop;
    QObject::connect(&m_session, &RobotSession::slotsRead, &loop, [&](const QMap<int, qint64> &read) {
        sizes = read;
        loop.quit();
    });
    QObject::connect(&m_session, &RobotSession::slotsReadFailed, &loop, &QEventLoop::quit);
    m_session.readSlots();
    loop.exec();
    return sizes;
}

int Session::confirm(const QString &statement, int timeoutMs)
{
    const std::optional<SerialLink::Reply> reply = m_session.link().serial().ask(statement, timeoutMs);
    if (!reply || !reply->complete)
        return notSent();
    RunFollower follower;
    for (const RunFollower::Event &event : follower.feed(reply->text.toUtf8() + '\n')) {
        if (event.kind == RunFollower::Event::Error) {
            CliText::err(m_text.message(QStringLiteral("cli_robot_error"), event.text));
            return robotFailed;
        }
    }
    return 0;
}

int Session::notStarted()
{
    const QString slot = QString::number(m_options.slot);
    const std::optional<QMap<int, qint64>> sizes = readSlotSizes();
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

int Session::stopOnSignal(int signal, const std::function<void()> &sendStop)
{
    sendStop();
    // The stop is queued on the link; the drain behind it returns once it was written.
    if (!m_session.link().serial().drain())
        return notSent();
    CliText::err(m_text.message(QStringLiteral("cli_stopped")));
    return 128 + signal;
}

int Session::pose()
{
    const std::optional<QList<int>> checked = m_session.link().ensureControlObject();
    if (!checked)
        return noReply();
    // The check has just read the positions; only a short list is worth a second read,
    // whose answer the tasks judge as they do for the window.
    QList<int> positions = checked->mid(0, servoCount);
    if (positions.size() < servoCount) {
        QEventLoop loop;
        QObject::connect(&m_session, &RobotSession::positionsRead, &loop, [&](const QList<int> &values) {
            positions = values;
            loop.exit(0);
        });
        QObject::connect(&m_session, &RobotSession::readFailed, &loop, [&loop] { loop.exit(1); });
        m_session.readPositions();
        if (loop.exec() != 0)
            return noReply();
    }
    if (m_options.json)
        CliText::out(compact(QJsonObject{{QStringLiteral("positions"), jsonArray(positions)}}));
    else
        CliText::out(joined(positions));
    return 0;
}

int Session::offsets()
{
    if (!m_session.link().ensureControlObject())
        return noReply();
    QList<int> values;
    QEventLoop loop;
    QObject::connect(&m_session, &RobotSession::deviationsRead, &loop, [&](const QList<int> &read) {
        values = read;
        loop.exit(0);
    });
    QObject::connect(&m_session, &RobotSession::readFailed, &loop, [&loop] { loop.exit(1); });
    m_session.readDeviations();
    if (loop.exec() != 0)
        return noReply();
    const QList<int> deviations = values.mid(0, servoCount);
    const int angleOffset = values.at(servoCount);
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
    QEventLoop loop;
    QObject::connect(&m_session, &RobotSession::transferProgress, &loop,
                     [&bar](int done, int total) { bar.update(done, total); });
    RobotSession::TransferOutcome outcome = RobotSession::TransferOutcome::NotStored;
    QObject::connect(&m_session, &RobotSession::downloadFinished, &loop,
                     [&](int, RobotSession::TransferOutcome finished) {
                         outcome = finished;
                         loop.quit();
                     });
    QObject::connect(&m_session, &RobotSession::closed, &loop, [&loop] { loop.quit(); });
    m_session.download(m_options.slot, document);
    loop.exec();
    bar.finish();
    if (outcome == RobotSession::TransferOutcome::Unknown) {
        CliText::err(m_text.message(QStringLiteral("download_unknown"), slot));
        return robotFailed;
    }
    if (outcome == RobotSession::TransferOutcome::ModeMissing) {
        CliText::err(modeMissingMessage(m_options.transfer.mode, m_text));
        return robotFailed;
    }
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
    if (m_options.follow)
        watch = std::make_unique<InterruptWatch>();
    if (!m_session.link().ensureControlObject())
        return noReply();
    if (const int signal = InterruptWatch::caught())
        return 128 + signal; // nothing was started
    if (!m_options.follow)
        return runWithoutFollowing();
    m_session.runStored(m_options.slot);
    if (!m_session.link().serial().drain())
        return notSent();
    return followStoredRun();
}

int Session::runWithoutFollowing()
{
    // An empty slot runs nothing and the robot may say nothing about it: the inventory
    // tells, before anything is started.
    const std::optional<QMap<int, qint64>> sizes = readSlotSizes();
    if (sizes && !sizes->contains(m_options.slot)) {
        CliText::err(m_text.message(QStringLiteral("cli_slot_empty"), QString::number(m_options.slot)));
        return robotFailed;
    }
    return confirm(Console::runStored(m_options.slot), Console::Wait::runStart);
}

int Session::followStoredRun()
{
    QEventLoop loop;
    bool neverStarted = false;
    QObject::connect(&m_session, &RobotSession::storedRunProgress, &loop, [](int, int row) {
        if (row >= 0)
            CliText::out(QString::number(qint64(row) + 1));
    });
    QObject::connect(&m_session, &RobotSession::storedRunEnded, &loop,
                     [&](int, RobotSession::StoredRunEnd reason, const QString &errorLine) {
                         switch (reason) {
                         case RobotSession::StoredRunEnd::Finished:
                             loop.exit(0);
                             return;
                         case RobotSession::StoredRunEnd::Failed:
                             CliText::err(m_text.message(QStringLiteral("cli_robot_error"), errorLine));
                             break;
                         case RobotSession::StoredRunEnd::PortLost:
                             CliText::err(m_text.message(QStringLiteral("cli_port_lost"), m_device));
                             break;
                         case RobotSession::StoredRunEnd::NotStarted:
                             neverStarted = true;
                             break;
                         }
                         loop.exit(robotFailed);
                     });
    // The watch that runStored() set up records a signal; the loop looks for it.
    int signal = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((signal = InterruptWatch::caught()) != 0)
            loop.exit(0);
    });
    poll.start(20);
    m_session.followStoredRun(m_options.slot);
    const int status = loop.exec();
    poll.stop();
    if (signal != 0)
        return stopOnSignal(signal, [this] { m_session.stopStored(); });
    return neverStarted ? notStarted() : status;
}

int Session::stop()
{
    if (!m_session.link().ensureControlObject())
        return noReply();
    return confirm(Console::stop(), Console::Wait::quickReply);
}

int Session::play(const QString &document)
{
    QEventLoop loop;
    int signal = 0;
    const InterruptWatch watch([&](int caught) {
        signal = caught;
        loop.exit(0);
    });
    // The session makes sure of the control object before it uploads.
    if (const int caught = InterruptWatch::caught())
        return 128 + caught; // nothing was started

    ProgressBar bar;
    bool restartMark = false;
    QObject::connect(&m_session, &RobotSession::transferProgress, &loop,
                     [&bar](int done, int total) { bar.update(done, total); });
    QObject::connect(&m_session, &RobotSession::runRestarted, &loop, [&restartMark] { restartMark = true; });
    QObject::connect(&m_session, &RobotSession::runProgress, &loop, [&](int row) {
        bar.finish();
        // The row marked at a loop's restart is the program's, not a report of the robot.
        if (restartMark) {
            restartMark = false;
            return;
        }
        if (row >= 0)
            CliText::out(QString::number(row + 1));
    });
    QObject::connect(&m_session, &RobotSession::runEnded, &loop, [&](RobotSession::RunEnd reason) {
        bar.finish();
        switch (reason) {
        case RobotSession::RunEnd::Finished:
            loop.exit(0);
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
        loop.exit(robotFailed);
    });
    m_session.setLoop(m_options.loop);
    m_session.startOnlineRun(document);
    const int status = loop.exec();
    if (signal == 0)
        return status;
    bar.finish();
    // The stop cancels an upload in progress, and the run statement is never sent after it;
    // the worker then removes the temporary before the program ends.
    const int stopped = stopOnSignal(signal, [this] { m_session.stopOnlineRun(); });
    m_session.waitUntilIdle(Console::Wait::flashWrite * 3);
    return stopped;
}

int Session::eraseOne()
{
    const QString slot = QString::number(m_options.slot);
    RobotSession::EraseOutcome outcome = RobotSession::EraseOutcome::NotSent;
    QEventLoop loop;
    QObject::connect(&m_session, &RobotSession::eraseFinished, &loop, [&](int, RobotSession::EraseOutcome finished) {
        outcome = finished;
        loop.quit();
    });
    m_session.eraseOne(m_options.slot);
    loop.exec();
    switch (outcome) {
    case RobotSession::EraseOutcome::Erased:
        CliText::out(m_text.message(QStringLiteral("cli_erase_done"), slot));
        return 0;
    case RobotSession::EraseOutcome::SlotEmpty:
        CliText::err(m_text.message(QStringLiteral("cli_slot_empty"), slot));
        return robotFailed;
    case RobotSession::EraseOutcome::NotSent:
        return notSent();
    case RobotSession::EraseOutcome::Unknown:
        CliText::err(m_text.message(QStringLiteral("delete_file_unknown"), slot));
        return robotFailed;
    default:
        CliText::err(m_text.message(QStringLiteral("cli_erase_fail"), slot));
        return robotFailed;
    }
}

int Session::eraseAll()
{
    QEventLoop loop;
    QObject::connect(&m_session, &RobotSession::eraseFinished, &loop, [&loop](int, RobotSession::EraseOutcome outcome) {
        loop.exit(outcome == RobotSession::EraseOutcome::AllErased ? 0 : 1);
    });
    m_session.eraseAll();
    if (loop.exec() != 0) {
        CliText::err(m_text.message(QStringLiteral("cli_erase_all_fail")));
        return robotFailed;
    }
    CliText::out(m_text.message(QStringLiteral("delete_all_file_success")));
    return 0;
}

} // namespace

int runRobotCommand(const CliOptions &options, const QString &device, const QString &document, const CliText &text)
{
    Session session(options, device, text);
    return session.run(document);
}
