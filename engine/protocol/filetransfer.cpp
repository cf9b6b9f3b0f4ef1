#include "engine/protocol/filetransfer.h"

#include <QStringList>

#include <climits>
#include <memory>

#include "core/console/fileupload.h"
#include "core/console/pyliteral.h"
#include "core/console/robotfiles.h"
#include "core/console/statements.h"
#include "engine/protocol/consolechannel.h"
#include "engine/protocol/slotfiles.h"
#include "engine/promptupload.h"

using Mode = TransferSettings::Mode;

FileTransfer::FileTransfer(ConsoleChannel &channel, TransferSettings settings, Hooks hooks)
    : m_channel(channel), m_settings(settings), m_hooks(std::move(hooks))
{
}

FileTransfer::Uploaded FileTransfer::failedOrStopped() const
{
    return m_channel.stopped() ? Uploaded::Stopped : Uploaded::Failed;
}

std::function<void(qint64, qint64)> FileTransfer::percentReporter() const
{
    auto lastPercent = std::make_shared<int>(-1);
    return [progress = m_hooks.progress, lastPercent](qint64 done, qint64 total) {
        if (!progress || total <= 0)
            return;
        const int percent = int(done * 100 / total);
        if (percent == *lastPercent)
            return;
        *lastPercent = percent;
        progress(int(qMin<qint64>(done, INT_MAX)), int(qMin<qint64>(total, INT_MAX)));
    };
}

std::optional<RawTransfer::UploadResult> FileTransfer::rawUpload(const QString &part, const QString &target,
                                                                 const QString &document)
{
    RawTransfer::Upload job;
    job.part = part;
    job.target = target;
    job.bytes = FileUpload::storedBytes(document);
    job.settings = m_settings;
    job.cancelled = [this] { return cancelled(); };
    job.progress = percentReporter();
    std::optional<RawTransfer::UploadResult> result;
    if (!m_channel.raw([&](RawConsole &console) { result = RawTransfer::upload(console, job); }))
        return std::nullopt;
    return result;
}

FileTransfer::Uploaded FileTransfer::upload(const QString &target, const QString &document)
{
    // The group goes into a temporary file first and replaces the target only once it is
    // complete and its size is right: a failed, cancelled or cut-off upload leaves the
    // target as it was.
    const QString part = FileUpload::partName(target);
    // A small group goes the cheapest way: the probe and check programs would cost more.
    const bool small = m_settings.mode == Mode::Auto && RawTransfer::promptSuits(FileUpload::byteCount(document));
    if (m_settings.mode != Mode::Prompt && !small) {
        const std::optional<RawTransfer::UploadResult> raw = rawUpload(part, target, document);
        if (m_channel.stopped())
            return Uploaded::Stopped;
        if (!raw)
            return Uploaded::Failed;
        // Without raw mode, auto goes on by statements; a mode that asks for it fails.
        if (raw->end != RawTransfer::UploadEnd::NoRawMode || m_settings.mode != Mode::Auto) {
            Uploaded result = Uploaded::Failed;
            switch (raw->end) {
            case RawTransfer::UploadEnd::Stored:
                return Uploaded::Done;
            case RawTransfer::UploadEnd::AlreadyStored:
                return target == Console::onlineFileName() ? Uploaded::Done : Uploaded::AlreadyStored;
            case RawTransfer::UploadEnd::Unsure:
                return settle(part, target, FileUpload::byteCount(document));
            case RawTransfer::UploadEnd::Cancelled:
                result = Uploaded::Cancelled;
                break;
            case RawTransfer::UploadEnd::NoRawMode:
                result = Uploaded::ModeMissing;
                break;
            case RawTransfer::UploadEnd::NotStored:
                break;
            }
            // Back at the friendly prompt after a program gave no whole answer: the temporary
            // file goes by statements.
            if (raw->partMayRemain && m_channel.isOpen() &&
                m_channel.exchange(Console::importOs(), Console::Wait::quickReply, true))
                m_channel.exchange(RobotFiles::removeStatement(part), Console::Wait::flashWrite);
            return m_channel.stopped() ? Uploaded::Stopped : result;
        }
    }

    // Compressed where the console can inflate and it pays; else the plain statements.
    std::optional<Uploaded> packed;
    if (m_settings.compress) {
        const auto ask = [this](const QString &statement, int timeoutMs, bool first) {
            return m_channel.exchange(statement, timeoutMs, first);
        };
        switch (PromptUpload::writeCompressed(ask, part, FileUpload::storedBytes(document), [this] { return cancelled(); },
                                              m_hooks.progress)) {
        case PromptUpload::Result::Written:
            packed = Uploaded::Done;
            break;
        case PromptUpload::Result::Failed:
            packed = m_channel.stopped() ? Uploaded::Stopped : Uploaded::Failed;
            break;
        case PromptUpload::Result::Cancelled:
            packed = Uploaded::Cancelled;
            break;
        case PromptUpload::Result::NotPossible:
            break;
        }
    }
    Uploaded written = packed ? *packed : writePart(part, document);
    if (written == Uploaded::Stopped)
        return written;
    // The last chance to cancel: after the rename the target holds the new group.
    if (written == Uploaded::Done && cancelled())
        written = Uploaded::Cancelled;
    if (written != Uploaded::Done) {
        if (m_channel.isOpen() && !m_channel.stopped()) {
            // Closed before it is removed; either may fail when the open never succeeded.
            m_channel.exchange(FileUpload::closeStatement(), Console::Wait::flashWrite);
            m_channel.exchange(RobotFiles::removeStatement(part), Console::Wait::flashWrite);
        }
        return m_channel.stopped() ? Uploaded::Stopped : written;
    }
    const QString replace = RobotFiles::replaceStatement(part, target);
    const std::optional<ConsoleReply> reply = m_channel.exchange(replace, Console::Wait::flashWrite);
    if (m_channel.stopped())
        return Uploaded::Stopped;
    if (reply && reply->complete() && reply->output() == QString())
        return Uploaded::Done;
    return settle(part, target, FileUpload::byteCount(document));
}

FileTransfer::Uploaded FileTransfer::settle(const QString &part, const QString &target, qint64 expectedSize)
{
    // The rename failed, or its answer did not come whole: the files say what happened.
    SlotFiles files(m_channel);
    const std::optional<QList<RobotFiles::StoredFile>> listed = m_channel.isOpen() ? files.list() : std::nullopt;
    if (m_channel.stopped())
        return Uploaded::Stopped;
    if (!listed)
        return Uploaded::Unknown;
    bool partLeft = false;
    bool targetHolds = false;
    for (const RobotFiles::StoredFile &file : *listed) {
        partLeft = partLeft || file.name == part;
        targetHolds = targetHolds || (file.name == target && file.size == expectedSize);
    }
    if (!partLeft && targetHolds)
        return Uploaded::Done;
    // The old file may be gone already (removed, then the rename failed): the temporary
    // file then holds the only copy of a group and stays.
    if (partLeft)
        m_channel.exchange(RobotFiles::removeWhileStatement(part, target), Console::Wait::flashWrite);
    return failedOrStopped();
}

FileTransfer::Uploaded FileTransfer::writePart(const QString &part, const QString &document)
{
    // Dropped first: what the console printed before (an error of an earlier statement)
    // is no answer to this upload.
    std::optional<ConsoleReply> reply = m_channel.exchange(Console::importOs(), Console::Wait::quickReply, true);
    if (!reply)
        return failedOrStopped();
    reply = m_channel.exchange(FileUpload::openStatement(part), Console::Wait::fileOpen);
    // A console without a prompt cannot confirm the open: the size check decides.
    if (!reply || !reply->errorLine().isEmpty())
        return failedOrStopped();

    const QStringList pieces = FileUpload::chunks(document);
    for (int i = 0; i < pieces.size(); ++i) {
        if (cancelled())
            return Uploaded::Cancelled;
        reply = m_channel.exchange(FileUpload::writeStatement(pieces.at(i)), Console::Wait::piece);
        if (m_channel.stopped())
            return Uploaded::Stopped;
        if (cancelled())
            return Uploaded::Cancelled;
        if (!reply || !reply->errorLine().isEmpty() || reply->tooLong())
            return Uploaded::Failed;
        if (m_hooks.progress)
            m_hooks.progress(i + 1, int(pieces.size()));
    }
    if (cancelled())
        return Uploaded::Cancelled;

    reply = m_channel.exchange(FileUpload::closeStatement(), Console::Wait::flashWrite);
    if (!reply || !reply->errorLine().isEmpty())
        return failedOrStopped();
    // What the console wrote, counted by its own file system. Read-only: what it printed
    // counts also on a console that prints no prompt.
    reply = m_channel.exchange(RobotFiles::sizeStatement(part), Console::Wait::quickReply);
    if (!reply)
        return failedOrStopped();
    const std::optional<QString> output = reply->output();
    const std::optional<qint64> stored = output ? RobotFiles::parseSize(*output) : std::nullopt;
    if (stored != FileUpload::byteCount(document))
        return failedOrStopped();
    return Uploaded::Done;
}

FileTransfer::Fetched FileTransfer::fetch(const QString &name)
{
    if (m_settings.mode != Mode::Prompt) {
        RawTransfer::Fetch job;
        job.name = name;
        job.settings = m_settings;
        job.cancelled = [this] { return cancelled(); };
        job.progress = percentReporter();
        std::optional<RawTransfer::Fetched> raw;
        const bool ran = m_channel.raw([&](RawConsole &console) { raw = RawTransfer::fetch(console, job); });
        if (m_channel.stopped())
            return Fetched{Fetched::Stopped, {}};
        if (!ran || !raw)
            return Fetched{Fetched::Failed, {}};
        switch (raw->kind) {
        case RawTransfer::Fetched::Read:
            return Fetched{Fetched::Read, raw->bytes};
        case RawTransfer::Fetched::Missing:
            return Fetched{Fetched::Missing, {}};
        case RawTransfer::Fetched::Failed:
            return Fetched{Fetched::Failed, {}};
        case RawTransfer::Fetched::NoRawMode:
            // Without raw mode, auto reads by statements; a mode that asks for it fails.
            if (m_settings.mode != Mode::Auto)
                return Fetched{Fetched::ModeMissing, {}};
            break;
        }
    }
    return fetchByStatements(name);
}

FileTransfer::Fetched FileTransfer::fetchByStatements(const QString &name)
{
    const auto fail = [this](const std::optional<QString> &output = std::nullopt) {
        if (m_channel.stopped())
            return Fetched{Fetched::Stopped, {}};
        return Fetched{output && RobotFiles::reportsMissingFile(*output) ? Fetched::Missing : Fetched::Failed, {}};
    };
    if (!m_channel.exchange(Console::importOs(), Console::Wait::quickReply, true))
        return fail();
    // Every statement of a fetch only reads; its output is parsed strictly.
    std::optional<ConsoleReply> reply = m_channel.exchange(RobotFiles::sizeStatement(name), Console::Wait::quickReply);
    if (!reply)
        return fail();
    std::optional<QString> output = reply->output();
    const std::optional<qint64> size = output ? RobotFiles::parseSize(*output) : std::nullopt;
    if (!size)
        return fail(output);

    reply = m_channel.exchange(RobotFiles::openForReadStatement(name), Console::Wait::fileOpen);
    if (!reply)
        return fail();
    output = reply->output();
    if (output != QString())
        return fail(output);

    QByteArray bytes;
    bool readable = true;
    while (bytes.size() < *size) {
        if (cancelled()) {
            readable = false;
            break;
        }
        // A piece takes about 90 ms at 115200 baud as a literal; the bound leaves room for a
        // slow bridge.
        reply = m_channel.exchange(RobotFiles::readStatement(), Console::Wait::readPiece, false,
                                   ConsoleChannel::pieceReplyBytes);
        if (m_channel.stopped())
            return fail();
        output = reply && !reply->tooLong() ? reply->output() : std::nullopt;
        const std::optional<QByteArray> piece = output ? PyLiteral::parseBytes(*output) : std::nullopt;
        if (!piece) {
            readable = false;
            break;
        }
        if (piece->isEmpty())
            break;
        bytes += *piece;
        if (m_hooks.progress)
            m_hooks.progress(int(qMin<qint64>(bytes.size(), *size)), int(*size));
    }
    m_channel.exchange(RobotFiles::closeReadStatement(), Console::Wait::quickReply);
    if (m_channel.stopped())
        return fail();
    if (!readable || bytes.size() != *size)
        return Fetched{Fetched::Failed, {}};
    return Fetched{Fetched::Read, bytes};
}
