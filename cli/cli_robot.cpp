#include "cli/cli_robot.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

#include "cli/cli_interrupt.h"
#include "cli/cli_text.h"
#include "engine/robotlink.h"
#include "engine/seriallink.h"
#include "core/console/progressmarker.h"
#include "engine/robottasks.h"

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
    }

    int run(const QString &document);

private:
    int pose();
    int offsets();
    int download(const QString &document);
    int runStored();
    int followStoredRun();
    int stop();
    int play(const QString &document);
    int eraseOne();
    int eraseAll();

    int noReply() const;
    int notSent() const;
    // Sends the stop, makes sure it has left, and reports the stop.
    int stopOnSignal(int signal, const std::function<void()> &sendStop);

    const CliOptions &m_options;
    const QString m_device;
    const CliText &m_text;
    RobotLink m_link;
    std::unique_ptr<RobotTasks> m_tasks;
};

int Session::run(const QString &document)
{
    const SerialLink::OpenResult opened = m_link.open(m_device);
    if (!opened.ok) {
        CliText::err(m_text.message(QStringLiteral("serial_erro_tip"), m_device + QStringLiteral(": ") + opened.error));
        return portFailed;
    }
    // What the console printed before this program opened the port answers nothing it asks.
    m_link.serial().discard();
    m_tasks = std::make_unique<RobotTasks>(m_link);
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
    m_tasks.reset();
    m_link.close();
    return status;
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
    if (!m_link.serial().drain())
        return notSent();
    CliText::err(m_text.message(QStringLiteral("cli_stopped")));
    return 128 + signal;
}

int Session::pose()
{
    const std::optional<QList<int>> checked = m_link.ensureControlObject();
    if (!checked)
        return noReply();
    // The check has just read the positions; only a short list is worth a second read,
    // whose answer the tasks judge as they do for the window.
    QList<int> positions = checked->mid(0, servoCount);
    if (positions.size() < servoCount) {
        QEventLoop loop;
        QObject::connect(m_tasks.get(), &RobotTasks::positionsRead, &loop, [&](const QList<int> &values) {
            positions = values;
            loop.exit(0);
        });
        QObject::connect(m_tasks.get(), &RobotTasks::readFailed, &loop, [&loop] { loop.exit(1); });
        m_tasks->readPositions();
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
    if (!m_link.ensureControlObject())
        return noReply();
    QList<int> values;
    QEventLoop loop;
    QObject::connect(m_tasks.get(), &RobotTasks::deviationsRead, &loop, [&](const QList<int> &read) {
        values = read;
        loop.exit(0);
    });
    QObject::connect(m_tasks.get(), &RobotTasks::readFailed, &loop, [&loop] { loop.exit(1); });
    m_tasks->readDeviations();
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
    QObject::connect(m_tasks.get(), &RobotTasks::transferProgress, &loop,
                     [&bar](int done, int total) { bar.update(done, total); });
    QObject::connect(m_tasks.get(), &RobotTasks::downloadFinished, &loop,
                     [&loop](bool success) { loop.exit(success ? 0 : 1); });
    m_tasks->download(RobotTasks::fileNameOfSlot(slot), document);
    const int status = loop.exec();
    bar.finish();
    if (status != 0) {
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
    if (!m_link.ensureControlObject())
        return noReply();
    if (const int signal = InterruptWatch::caught())
        return 128 + signal; // nothing was started
    m_tasks->runStored(QString::number(m_options.slot));
    if (!m_link.serial().drain())
        return notSent();
    return m_options.follow ? followStoredRun() : 0;
}

int Session::followStoredRun()
{
    // The last line of an exception report: "OSError: ...", "Error: ...", "KeyboardInterrupt".
    static const QRegularExpression errorLine(
        QStringLiteral("^([A-Za-z_][A-Za-z0-9_.]*)?(Error|Exception|Interrupt)\\b"));
    SerialLink &port = m_link.serial();
    QByteArray pending; // console output after the last complete line
    QElapsedTimer pass;
    for (;;) {
        if (const int signal = InterruptWatch::caught())
            return stopOnSignal(signal, [this] { m_tasks->stopStored(); });
        pass.start();
        const std::optional<QByteArray> bytes = port.readEverything();
        if (!bytes) {
            CliText::err(m_text.message(QStringLiteral("cli_port_lost"), m_device));
            return robotFailed;
        }
        if (bytes->isEmpty()) {
            // A read of a quiet console waits one read window; never poll faster than that.
            const qint64 spent = pass.elapsed();
            if (spent < SerialLink::readWindowMs)
                QThread::msleep(static_cast<unsigned long>(SerialLink::readWindowMs - spent));
            continue;
        }
        pending += *bytes;
        // Every line counts, also when one read brings several markers or a marker
        // arrives in two reads.
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.constData(), end).trimmed();
            pending.remove(0, end + 1);
            const ProgressMarker marker = parseProgressMarker(line);
            if (marker.kind == ProgressMarker::End)
                return 0;
            if (marker.kind == ProgressMarker::Frame) {
                if (marker.row >= 0)
                    CliText::out(QString::number(qint64(marker.row) + 1));
                continue;
            }
            if (errorLine.match(line).hasMatch()) {
                CliText::err(m_text.message(QStringLiteral("cli_robot_error"), line));
                return robotFailed;
            }
        }
        // A console that never ends a line must not fill the memory.
        if (pending.size() > SerialLink::maxReadBytes)
            pending = pending.right(256);
    }
}

int Session::stop()
{
    if (!m_link.ensureControlObject())
        return noReply();
    m_tasks->stopStored();
    return m_link.serial().drain() ? 0 : notSent();
}

int Session::play(const QString &document)
{
    QEventLoop loop;
    int signal = 0;
    const InterruptWatch watch([&](int caught) {
        signal = caught;
        loop.exit(0);
    });
    if (!m_link.ensureControlObject())
        return noReply();
    if (const int caught = InterruptWatch::caught())
        return 128 + caught; // nothing was started

    ProgressBar bar;
    bool restartMark = false;
    QObject::connect(m_tasks.get(), &RobotTasks::transferProgress, &loop,
                     [&bar](int done, int total) { bar.update(done, total); });
    QObject::connect(m_tasks.get(), &RobotTasks::runRestarted, &loop, [&restartMark] { restartMark = true; });
    QObject::connect(m_tasks.get(), &RobotTasks::runProgress, &loop, [&](int row) {
        bar.finish();
        // The row marked at a loop's restart is the program's, not a report of the robot.
        if (restartMark) {
            restartMark = false;
            return;
        }
        if (row >= 0)
            CliText::out(QString::number(row + 1));
    });
    QObject::connect(m_tasks.get(), &RobotTasks::runEnded, &loop, [&](RobotTasks::RunEnd reason) {
        bar.finish();
        switch (reason) {
        case RobotTasks::RunEnd::Finished:
            loop.exit(0);
            return;
        case RobotTasks::RunEnd::PortLost:
            CliText::err(m_text.message(QStringLiteral("cli_port_lost"), m_device));
            break;
        case RobotTasks::RunEnd::UploadFailed:
            CliText::err(m_text.message(QStringLiteral("cli_upload_fail")));
            break;
        case RobotTasks::RunEnd::Cancelled: // the command line never cancels
            break;
        }
        loop.exit(robotFailed);
    });
    m_tasks->setLoop(m_options.loop);
    m_tasks->startOnlineRun(document);
    const int status = loop.exec();
    if (signal == 0)
        return status;
    bar.finish();
    // The worker ends first: an upload in progress must not start the run after the stop.
    return stopOnSignal(signal, [this] {
        m_tasks->shutdownAndWait();
        m_tasks->stopOnlineRun();
    });
}

int Session::eraseOne()
{
    const QString slot = QString::number(m_options.slot);
    RobotTasks::EraseOutcome outcome = RobotTasks::EraseOutcome::NotSent;
    QEventLoop loop;
    QObject::connect(m_tasks.get(), &RobotTasks::eraseFinished, &loop, [&](RobotTasks::EraseOutcome finished) {
        outcome = finished;
        loop.quit();
    });
    m_tasks->eraseOne(RobotTasks::fileNameOfSlot(slot));
    loop.exec();
    switch (outcome) {
    case RobotTasks::EraseOutcome::Erased:
        CliText::out(m_text.message(QStringLiteral("cli_erase_done"), slot));
        return 0;
    case RobotTasks::EraseOutcome::SlotEmpty:
        CliText::err(m_text.message(QStringLiteral("cli_slot_empty"), slot));
        return robotFailed;
    case RobotTasks::EraseOutcome::NotSent:
        return notSent();
    default:
        CliText::err(m_text.message(QStringLiteral("cli_erase_fail"), slot));
        return robotFailed;
    }
}

int Session::eraseAll()
{
    QEventLoop loop;
    QObject::connect(m_tasks.get(), &RobotTasks::eraseFinished, &loop, [&loop](RobotTasks::EraseOutcome outcome) {
        loop.exit(outcome == RobotTasks::EraseOutcome::AllErased ? 0 : 1);
    });
    m_tasks->eraseAll();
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
