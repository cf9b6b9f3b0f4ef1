/*
 * Reads the groups stored on the robot and lists them, prints one or saves them as files.
 * CliTransfer::run() turns the arguments into a Request and checks all it can before a port is
 * chosen; Session then opens the device, carries out the one command and shuts the connection
 * down. Requests to the robot are asynchronous: each is sent through RobotSession, and a CliWait
 * runs the event loop until a signal brings the outcome. Results go to stdout and reasons for
 * failure to stderr, so the output can be piped.
 */
#include "cli/cli_transfer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>

#include <cstdio>

#include "cli/cli_options.h"
#include "cli/cli_ports.h"
#include "cli/cli_text.h"
#include "cli/cli_webrepl.h"
#include "core/document/actiondocument.h"
#include "cli/cli_wait.h"
#include "core/document/groupcheck.h"
#include "engine/seriallink.h"
#include "engine/robotsession.h"
#include "core/document/safefile.h"

namespace {

// Also the status when a fetched group is no action document or its file cannot be written.
constexpr int robotFailed = 1;
constexpr int usageError = 2;
constexpr int portFailed = 3;

enum class Command { Slots, Fetch, Backup };

// Filled by CliTransfer::run(), which sets only the fields the chosen command uses. Session keeps
// a reference to it, so it must outlive the session.
struct Request
{
    Command command = Command::Slots;
    QString port;
    bool json = false;
    int slot = 0;   // fetch
    QString output; // fetch -o; empty: stdout
    QString dir;    // backup
    TransferSettings transfer;
};

// The caller takes the result without testing it, so only the three names below may reach it from
// there.
std::optional<Command> commandNamed(const QString &name)
{
    if (name == QLatin1String("slots"))
        return Command::Slots;
    if (name == QLatin1String("fetch"))
        return Command::Fetch;
    if (name == QLatin1String("backup"))
        return Command::Backup;
    return std::nullopt;
}

// The document as the window saves it after loading the group: the frames written
// afresh. Nothing (and the reason in *error) when the text is no action document.
std::optional<QByteArray> savedForm(const QString &document, QString *error, const CliText &text)
{
    // The limit is checked on the UTF-8 bytes, not on the length of the QString: a Chinese
    // character usually counts 3 here and 1 there.
    const QByteArray utf8 = document.toUtf8();
    // What could not be opened or downloaded again is not saved either.
    const GroupCheck::Problem size = GroupCheck::checkSize(utf8.size());
    if (!size.ok()) {
        *error = GroupCheck::describe(size, [&text](const QString &key) { return text.message(key); });
        return std::nullopt;
    }
    // The reader is given a pointer and a length into utf8, so that array has to stay alive and
    // unchanged while it reads.
    const ActionDocument::ReadResult result = ActionDocument::read({utf8.constData(), std::size_t(utf8.size())});
    // A stored group without frames is saved all the same: it is what the robot holds.
    if (result.ok())
        return ActionDocument::write(result.frames).toUtf8();
    *error = ActionDocument::problemText(
        result, [&text](const QString &key, const QString &value) { return text.message(key, value); });
    return std::nullopt;
}

// Returns false only after the reason has been told on stderr, so callers just turn it into a
// status.
bool writeFile(const QString &path, const QByteArray &bytes, const CliText &text)
{
    QString error;
    bool noSpace = false;
    if (SafeFile::write(path, bytes, &error, &noSpace))
        return true;
    // A full disk gets the translated message in place of the text that write() gave.
    if (noSpace)
        error = text.message(QStringLiteral("disk_full"));
    CliText::err(text.message(QStringLiteral("cli_write_fail"), path + QStringLiteral(": ") + error));
    return false;
}

// One command over one connection. It holds references to the request and the text, so both must
// outlive it, and run() is the whole of its use.
class Session
{
public:
    Session(const Request &request, const QString &device, const CliText &text)
        : m_request(request), m_device(device), m_text(text)
    {
        // Set before the port is opened, so that every transfer of this session uses the options
        // given on the command line.
        m_session.setTransferMode(request.transfer.mode);
        m_session.setCompression(request.transfer.compress);
        // These two handlers only add an explanation on stderr. They end no wait; that is left to
        // the handlers each request sets up for itself.
        QObject::connect(&m_session, &RobotSession::unanswered, &m_session, [this](const QString &port) {
            CliText::err(m_text.message(QStringLiteral("robot_not_answering"), port));
        });
        QObject::connect(&m_session, &RobotSession::replyTooLong, &m_session, [this](const QString &port) {
            CliText::err(port + QStringLiteral(": ") + m_text.message(QStringLiteral("reply_too_long")));
        });
    }

    int run()
    {
        // Asked for before the open, because connectTo() takes it along. A device that needs none
        // yields an empty string, while nothing means that password() has already told why.
        const std::optional<QString> password = CliWebRepl::password(m_device, m_text);
        if (!password)
            return portFailed;
        SerialLink::OpenResult opened;
        CliWait open(m_session, waitingText());
        // The handler is connected before connectTo() is called, so that the answer does not come
        // while nobody listens. The requests further down keep the same order.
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
        int status = robotFailed;
        switch (m_request.command) {
        case Command::Slots:
            status = listSlots();
            break;
        case Command::Fetch:
            status = fetchOne();
            break;
        case Command::Backup:
            status = backup();
            break;
        }
        // The status is held back until here so that the connection is shut down after a failed
        // command as well as after a successful one.
        m_session.shutdownAndWait();
        return status;
    }

private:
    QString waitingText() const { return m_text.message(QStringLiteral("cli_waiting"), m_device); }

    // Nothing means the read failed, which has then been told on stderr. An empty map is a valid
    // answer: the robot holds no groups.
    std::optional<QMap<int, qint64>> readSlots()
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
        // Both handlers end the wait with the same status, so whether sizes was filled is what
        // tells success from failure.
        if (!sizes)
            CliText::err(m_text.message(QStringLiteral("cli_no_reply"), m_device));
        return sizes;
    }

    // The group of slot in the form the window saves; nothing after saying why not.
    std::optional<QByteArray> fetch(int slot)
    {
        // Both stay empty when the port closes during the fetch, as that handler only ends the
        // wait.
        std::optional<QString> document;
        std::optional<RobotSession::FetchFailure> failure;
        CliWait wait(m_session, waitingText());
        wait.on(&RobotSession::fetched, [&](int, const QString &text) {
                document = text;
                wait.finish();
            })
            .on(&RobotSession::fetchFailed, [&](int, RobotSession::FetchFailure reason) {
                failure = reason;
                wait.finish();
            })
            .on(&RobotSession::closed, [&] { wait.finish(); });
        m_session.fetch(slot);
        wait.exec();
        const QString number = QString::number(slot);
        if (!document) {
            // A closed port leaves no reason behind and is reported as the general failure.
            switch (failure.value_or(RobotSession::FetchFailure::Failed)) {
            case RobotSession::FetchFailure::SlotEmpty:
                CliText::err(m_text.message(QStringLiteral("cli_slot_empty"), number));
                break;
            case RobotSession::FetchFailure::NotText:
                CliText::err(m_text.message(QStringLiteral("cli_fetch_not_text"), number));
                break;
            case RobotSession::FetchFailure::Failed:
                CliText::err(m_text.message(QStringLiteral("cli_fetch_fail"), number));
                break;
            case RobotSession::FetchFailure::ModeMissing:
                // This message depends on the transfer mode in use and not on the slot, so the
                // number is left out.
                CliText::err(modeMissingMessage(m_session.transferMode(), m_text));
                break;
            }
            return std::nullopt;
        }
        QString reason;
        // What is returned is the group written afresh, not the robot's own bytes. Text that does
        // not read as an action document is reported with its reason and yields nothing.
        const std::optional<QByteArray> saved = savedForm(*document, &reason, m_text);
        if (!saved)
            CliText::err(m_text.message(QStringLiteral("cli_fetch_not_group"), number) + QStringLiteral(": ") + reason);
        return saved;
    }

    int listSlots()
    {
        const std::optional<QMap<int, qint64>> sizes = readSlots();
        if (!sizes)
            return robotFailed;
        if (m_request.json) {
            QJsonArray array;
            // QMap iterates in key order, so the slots come out ascending. With no groups the
            // array is empty and the output is still valid JSON.
            for (auto it = sizes->cbegin(); it != sizes->cend(); ++it)
                array.append(QJsonObject{{QStringLiteral("slot"), it.key()}, {QStringLiteral("size"), it.value()}});
            CliText::out(QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("slots"), array}}).toJson(QJsonDocument::Compact)));
            return 0;
        }
        // The note goes to stderr, so stdout stays empty for a script, and the status is still 0.
        if (sizes->isEmpty())
            CliText::err(m_text.message(QStringLiteral("cli_slots_none")));
        // Slot 3 with size 120 prints as 3, a tab and 120.
        for (auto it = sizes->cbegin(); it != sizes->cend(); ++it)
            CliText::out(QString::number(it.key()) + QLatin1Char('\t') + QString::number(it.value()));
        return 0;
    }

    int fetchOne()
    {
        const std::optional<QByteArray> saved = fetch(m_request.slot);
        if (!saved)
            return robotFailed;
        if (!m_request.output.isEmpty())
            return writeFile(m_request.output, *saved, m_text) ? 0 : robotFailed;
        // Written directly because the bytes are already UTF-8 and CliText::out() would add a line
        // end that is not part of the document.
        std::fwrite(saved->constData(), 1, size_t(saved->size()), stdout);
        std::fflush(stdout);
        return 0;
    }

    // One bad slot does not stop the rest, but it fixes the status. If slots 1, 2 and 3 are stored
    // and 2 cannot be fetched, files for 1 and 3 are written and the status is 1.
    int backup()
    {
        const std::optional<QMap<int, qint64>> sizes = readSlots();
        if (!sizes)
            return robotFailed;
        if (sizes->isEmpty())
            CliText::err(m_text.message(QStringLiteral("cli_slots_none")));
        int status = 0;
        for (auto it = sizes->cbegin(); it != sizes->cend(); ++it) {
            // A group beyond the limit of action documents is not read at all.
            const GroupCheck::Problem size = GroupCheck::checkSize(it.value());
            if (!size.ok()) {
                CliText::err(m_text.message(QStringLiteral("cli_fetch_not_group"), QString::number(it.key())) +
                             QStringLiteral(": ") +
                             GroupCheck::describe(size, [this](const QString &key) { return m_text.message(key); }));
                status = robotFailed;
                continue;
            }
            // A group that cannot be read is reported; the others are still saved.
            const std::optional<QByteArray> saved = fetch(it.key());
            const QString path = QDir(m_request.dir).filePath(RobotSession::fileNameOfSlot(it.key()));
            if (!saved || !writeFile(path, *saved, m_text)) {
                status = robotFailed;
                continue;
            }
            // Printed only once the file is written, so stdout lists just the files that were
            // saved.
            CliText::out(path);
        }
        return status;
    }

    const Request &m_request;
    const QString m_device;
    const CliText &m_text;
    // Declared last and so destroyed first: the handlers connected to it use the members above,
    // which are still alive while it is torn down.
    RobotSession m_session;
};

} // namespace

namespace CliTransfer {

// Arguments, target file and folder are checked before a port is chosen, so a mistyped command
// never reaches the robot.
int run(const CliArguments &arguments, const CliText &text)
{
    Request request;
    request.command = *commandNamed(QLatin1String(arguments.command->name));
    request.json = arguments.json;
    request.port = arguments.port;
    request.transfer = arguments.transfer;
    const QStringList &values = arguments.values;
    // Built up front because each of the commands below may need it.
    const QString usage = usageOf(*arguments.command, text);
    switch (request.command) {
    case Command::Slots:
        if (!values.isEmpty()) {
            CliText::err(usage);
            return usageError;
        }
        break;
    case Command::Fetch: {
        if (values.size() != 1) {
            CliText::err(usage);
            return usageError;
        }
        const std::optional<int> slot = parseSlot(values.first());
        if (!slot) {
            CliText::err(text.message(QStringLiteral("cli_bad_slot"), values.first()));
            return usageError;
        }
        request.slot = *slot;
        if (arguments.has(QStringLiteral("output"))) {
            request.output = arguments.value(QStringLiteral("output"));
            const QFileInfo target(request.output);
            // An empty name is refused here because fetchOne() reads an empty output as stdout.
            // The folder must exist already: for out/a.rob, out is not created. Finding this now
            // spares a download that could not be saved.
            if (request.output.isEmpty() || target.isDir() || !target.absoluteDir().exists()) {
                CliText::err(text.message(QStringLiteral("cli_write_fail"), request.output));
                return usageError;
            }
        }
        break;
    }
    case Command::Backup:
        // An empty name is refused because QDir would take it for the current folder.
        if (values.size() != 1 || values.first().isEmpty()) {
            CliText::err(usage);
            return usageError;
        }
        request.dir = values.first();
        // The folder is made before the port is opened: a wrong one sends nothing.
        if (!QDir().mkpath(request.dir)) {
            CliText::err(text.message(QStringLiteral("cli_backup_dir_fail"), request.dir));
            return usageError;
        }
        break;
    }

    const CliPorts::Choice choice = CliPorts::choose(request.port, text);
    // An empty device means that no port was settled on. This counts as a usage error and not as
    // portFailed, since no open was tried.
    if (choice.device.isEmpty()) {
        CliText::err(choice.error);
        return usageError;
    }
    Session session(request, choice.device, text);
    return session.run();
}

} // namespace CliTransfer
