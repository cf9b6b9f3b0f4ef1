#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class RawConsole;

// How a transfer (a download, an online run's upload, a fetch) reaches the robot's files.
struct TransferSettings
{
    enum class Mode {
        Auto,   // raw-paste, else raw mode, else statements at the friendly prompt
        Paste,  // raw-paste only
        Raw,    // raw mode without paste only
        Prompt, // statements at the friendly prompt, one piece at a time
    };
    Mode mode = Mode::Auto;
    // Compressed where the console can inflate; off: the bytes as they are.
    bool compress = true;
    // Sent even when the slot already holds exactly the group.
    bool force = false;

    // "auto", "paste", "raw", "prompt"
    static std::optional<Mode> modeNamed(const QString &name);
    static QString nameOf(Mode mode);
};

// Transfers as programs in the console's raw REPL, run inside one exclusive unit of the
// serial link (the console is back at its friendly prompt when they return, unless the
// line failed). The slot's file is replaced only once the temporary file holds exactly
// the document (its SHA-256 where the console has hashlib, else its size), by a program
// that checks and renames in one go.
namespace RawTransfer {

// In the automatic mode a group of at most this many stored bytes goes by statements at the
// prompt: the programs' own text and the raw REPL's round trips cost more than its bytes.
constexpr qint64 promptAtMost = 1536;
// Whether the automatic mode sends these bytes at the prompt; says so in the trace.
bool promptSuits(qint64 storedBytes);

struct Upload
{
    QString part;     // the temporary file
    QString target;   // the slot's (or the online run's) file
    QByteArray bytes; // what the target must hold
    TransferSettings settings;
    std::function<bool()> cancelled;
    std::function<void(qint64 done, qint64 total)> progress; // bytes of the document sent
    // How the transfer goes (the console's abilities, the packing, the programs), a line at
    // a time; the same lines go to the logging category "strider.transfer" (info).
    std::function<void(const QString &line)> trace;
};

enum class UploadEnd {
    Stored,        // checked and renamed onto the target
    NotStored,     // the target is as it was
    Cancelled,     // cancelled before the rename; the target is as it was
    Unsure,        // the rename's program went out, and no whole, clean answer came: the files
                   // say what happened
    NoRawMode,     // the console has no raw mode (or not the one the mode asks for); nothing
                   // of the document was sent
    AlreadyStored, // the target holds exactly the bytes (by their digest): nothing was sent
};
struct UploadResult
{
    UploadEnd end = UploadEnd::NotStored;
    // The temporary file may be left: the console gave no whole answer before it could be
    // removed.
    bool partMayRemain = false;
};
UploadResult upload(RawConsole &console, const Upload &job);

struct Fetch
{
    QString name;
    TransferSettings settings;
    std::function<bool()> cancelled;
    std::function<void(qint64 done, qint64 total)> progress; // bytes of the file received
};
struct Fetched
{
    enum Kind {
        Read,      // the file's bytes, checked against the robot's digest (or size)
        Missing,   // no such file
        Failed,    // an error, or bytes that are not the file's
        NoRawMode, // as for an upload
    };
    Kind kind = Failed;
    QByteArray bytes;
};
Fetched fetch(RawConsole &console, const Fetch &job);

} // namespace RawTransfer
