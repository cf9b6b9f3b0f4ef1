#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include "engine/rawtransfer.h"

class ConsoleChannel;

// A group's way into a file of the robot and back: upload (into a temporary file, checked,
// then renamed onto the target), settling a rename whose answer did not come, and fetching a
// file's bytes. Raw-paste or raw mode where the settings allow, else statements at the
// friendly prompt.
class FileTransfer
{
public:
    struct Hooks
    {
        std::function<bool()> cancelled;                 // asked between pieces
        std::function<void(int done, int total)> progress; // pieces (prompt) or bytes (raw)
    };
    FileTransfer(ConsoleChannel &channel, TransferSettings settings, Hooks hooks);

    enum class Uploaded {
        Done,      // the target holds the document (confirmed)
        Failed,    // the target holds what it held before
        Unknown,   // the rename went out and the files could not tell what happened
        Stopped,   // the work was stopped (closing, disconnecting): nothing is to be reported
        Cancelled, // cancelled before the rename; the target is as it was
        AlreadyStored, // the target held exactly this document already (by its digest): nothing sent
        ModeMissing,   // the console lacks the transfer mode asked for: nothing sent
    };
    Uploaded upload(const QString &target, const QString &document);

    struct Fetched
    {
        enum Kind { Read, Missing, Failed, Stopped, ModeMissing };
        Kind kind = Failed;
        QByteArray bytes;
    };
    Fetched fetch(const QString &name);

private:
    Uploaded writePart(const QString &part, const QString &document);
    // The rename's answer did not come whole and clean: the listing says whether target
    // holds the group; a temporary file left is removed while target exists.
    Uploaded settle(const QString &part, const QString &target, qint64 expectedSize);
    std::optional<RawTransfer::UploadResult> rawUpload(const QString &part, const QString &target,
                                                       const QString &document);
    Fetched fetchByStatements(const QString &name);
    std::function<void(qint64, qint64)> percentReporter() const;
    bool cancelled() const { return m_hooks.cancelled && m_hooks.cancelled(); }
    Uploaded failedOrStopped() const;

    ConsoleChannel &m_channel;
    TransferSettings m_settings;
    Hooks m_hooks;
};
