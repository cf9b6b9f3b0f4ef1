#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QLockFile;

// The autosaves of a modified document in the user's data folder. Each window writes its
// own file and holds a lock beside it while it runs, so that a second window or program
// never offers to restore a document that is still open; a lock whose process has gone
// (a crash, a kill, a power cut) is free, and its autosave is offered at the next start.
class AutosaveStore
{
public:
    // An autosave left behind by a window that ended without a clean exit. Its lock is
    // held while this object lives.
    struct Orphan
    {
        QString path;         // the autosave itself
        QString filePath;     // the document's file when it had one
        QString documentText; // the frames as a .rob document
        QDateTime savedAt;
        std::shared_ptr<QLockFile> lock;
    };

    // folder: where autosaves live; empty means the application's data folder.
    explicit AutosaveStore(const QString &folder = QString());
    // An orderly end removes this window's autosave; only a process that dies leaves it.
    ~AutosaveStore();
    AutosaveStore(const AutosaveStore &) = delete;
    AutosaveStore &operator=(const AutosaveStore &) = delete;

    static QString defaultFolder();
    QString folder() const { return m_folder; }
    // This window's autosave; empty until the first write.
    QString path() const { return m_path; }

    // Writes the document (and the file it belongs to) atomically; false with the
    // system's reason, and *noSpace telling whether the disk was full.
    bool write(const QString &documentText, const QString &filePath, QString *error = nullptr, bool *noSpace = nullptr);
    // The same from the document's UTF-8 bytes, escaped into the autosave as they are: no
    // second copy of a large document in UTF-16.
    bool writeBytes(const QByteArray &document, const QString &filePath, QString *error = nullptr,
                    bool *noSpace = nullptr);
    // Removes this window's autosave: the document was saved, or the window ends cleanly.
    void remove();

    // The newest autosave that no running window holds and that is newer than the last
    // save of its file. Older ones of saved files and unreadable ones are removed on the way.
    std::optional<Orphan> takeOrphan();
    // The orphan becomes this window's autosave (restored): it is kept until this window
    // saves or ends cleanly.
    void adopt(Orphan orphan);
    // The orphan is not wanted: it is removed.
    static void discard(Orphan &orphan);

private:
    bool ensureLocked(QString *error);

    QString m_folder;
    QString m_path;
    std::shared_ptr<QLockFile> m_lock;
};
