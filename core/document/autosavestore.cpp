/*
 * Keeps one JSON autosave per store and finds those that ended processes left behind. A lock file
 * beside each autosave decides who owns it: a write takes the lock first and keeps it, and
 * takeOrphan passes over files whose lock it cannot get. An orphan carries its lock with it, so
 * ownership has no gap until adopt moves it into the store or discard deletes the file. The store
 * tracks a single path and lock, which remove and the destructor clean up.
 */
#include "core/document/autosavestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include "core/document/safefile.h"

namespace {

// The name of a new autosave and the search in takeOrphan both use these. A lock file ends in
// ".json.lock", so the search does not match it.
const QString prefix = QStringLiteral("autosave-");
const QString suffix = QStringLiteral(".json");

QString lockPathOf(const QString &autosave)
{
    return autosave + QStringLiteral(".lock");
}

std::shared_ptr<QLockFile> makeLock(const QString &autosave)
{
    auto lock = std::make_shared<QLockFile>(lockPathOf(autosave));
    // A live window holds its lock for hours; only a lock whose process is gone is stale.
    lock->setStaleLockTime(0);
    return lock;
}

// The file goes before the lock is released; the other way round, another window could take the
// lock and offer a document that is about to vanish.
void removeWithLock(const QString &autosave, const std::shared_ptr<QLockFile> &lock)
{
    QFile::remove(autosave);
    if (lock)
        lock->unlock();
}

} // namespace

AutosaveStore::AutosaveStore(const QString &folder) : m_folder(folder.isEmpty() ? defaultFolder() : folder) {}

AutosaveStore::~AutosaveStore()
{
    remove();
}

QString AutosaveStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The path is chosen once and outlives remove(), so a later write locks and reuses the same name.
// After a failed attempt m_lock is empty again and the next write retries.
bool AutosaveStore::ensureLocked(QString *error)
{
    if (m_lock && m_lock->isLocked())
        return true;
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(m_folder);
        return false;
    }
    if (m_path.isEmpty())
        m_path = QDir(m_folder).filePath(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix);
    m_lock = makeLock(m_path);
    if (!m_lock->tryLock(0)) {
        if (error)
            *error = QStringLiteral("cannot lock %1").arg(lockPathOf(m_path));
        m_lock.reset();
        return false;
    }
    return true;
}

bool AutosaveStore::write(const QString &documentText, const QString &filePath, QString *error, bool *noSpace)
{
    return writeBytes(documentText.toUtf8(), filePath, error, noSpace);
}

bool AutosaveStore::writeBytes(const QByteArray &document, const QString &filePath, QString *error, bool *noSpace)
{
    if (noSpace)
        *noSpace = false;
    if (!ensureLocked(error))
        return false;
    // {"Document":"...","File":"..."}, as a JSON writer makes it.
    QByteArray bytes;
    // Only an estimate: an eighth more for escapes, and at most three UTF-8 bytes for each UTF-16
    // unit of the path.
    bytes.reserve(document.size() + document.size() / 8 + filePath.size() * 3 + 32);
    bytes += "{\"Document\":\"";
    static const char hex[] = "0123456789abcdef";
    for (const char c : document) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            bytes += '\\';
            bytes += c;
        } else if (c == '\n') {
            bytes += "\\n";
        } else if (byte < 0x20) {
            bytes += "\\u00";
            bytes += hex[byte >> 4];
            bytes += hex[byte & 0xf];
        } else {
            bytes += c;
        }
    }
    // The path is written by the JSON writer itself: ["..."] without its brackets.
    const QByteArray file = QJsonDocument(QJsonArray{filePath}).toJson(QJsonDocument::Compact);
    bytes += "\",\"File\":";
    bytes += file.mid(1, file.size() - 2);
    bytes += '}';
    // A refused write keeps the last good autosave.
    return SafeFile::write(m_path, bytes, error, noSpace);
}

void AutosaveStore::remove()
{
    if (m_path.isEmpty())
        return;
    removeWithLock(m_path, m_lock);
    m_lock.reset();
}

// Candidates come newest first, and the first usable one is returned still locked. Being unable to
// lock a file means leaving it alone; only files locked here are ever deleted.
std::optional<AutosaveStore::Orphan> AutosaveStore::takeOrphan()
{
    QDir dir(m_folder);
    QFileInfoList candidates =
        dir.entryInfoList({prefix + QLatin1Char('*') + suffix}, QDir::Files | QDir::Hidden, QDir::Time);
    for (const QFileInfo &candidate : qAsConst(candidates)) {
        const QString path = candidate.absoluteFilePath();
        if (path == QFileInfo(m_path).absoluteFilePath())
            continue;
        auto lock = makeLock(path);
        if (!lock->tryLock(0))
            continue; // a running window's
        QFile file(path);
        QJsonParseError parseError{};
        const QJsonDocument json =
            file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parseError) : QJsonDocument();
        const QJsonObject object = json.object();
        const QJsonValue document = object.value(QStringLiteral("Document"));
        // A file that cannot be opened or parsed gives a null document and ends here too.
        if (!json.isObject() || !document.isString()) {
            removeWithLock(path, lock);
            continue;
        }
        Orphan orphan;
        orphan.path = path;
        orphan.filePath = object.value(QStringLiteral("File")).toString();
        orphan.documentText = document.toString();
        orphan.savedAt = candidate.lastModified();
        orphan.lock = lock;
        // Saved after this autosave was written (by another window, say): nothing to restore.
        if (!orphan.filePath.isEmpty()) {
            const QFileInfo saved(orphan.filePath);
            // Equal times keep the autosave, and so does a document file that no longer exists.
            if (saved.exists() && saved.lastModified() > orphan.savedAt) {
                removeWithLock(path, lock);
                continue;
            }
        }
        return orphan;
    }
    return std::nullopt;
}

// An autosave this store already had is removed first, since only one path is tracked. The lock
// comes along held, so the next write goes straight over the orphan's file.
void AutosaveStore::adopt(Orphan orphan)
{
    if (!m_path.isEmpty() && m_path != orphan.path)
        remove();
    m_path = orphan.path;
    m_lock = orphan.lock;
}

void AutosaveStore::discard(Orphan &orphan)
{
    removeWithLock(orphan.path, orphan.lock);
    orphan.lock.reset();
}
