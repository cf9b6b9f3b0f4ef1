/*
 * Maintains the recent files list in QSettings. remember and forget load the stored list, pass it
 * through withFile or withoutFile, which touch no settings, and write the whole result back.
 */
#include "core/document/recentfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString key = QStringLiteral("recentFiles");

QString normalised(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void store(const QStringList &list)
{
    QSettings s(QStringLiteral("Strider"), QStringLiteral("Strider"));
    s.setValue(key, list);
}

} // namespace

namespace RecentFiles {

QStringList withoutFile(const QStringList &list, const QString &path)
{
    const QString wanted = normalised(path);
    QStringList result;
    for (const QString &entry : list) {
        // Entries are normalised only for the comparison; those kept retain their stored spelling.
        // Empty ones are dropped.
        if (!entry.isEmpty() && normalised(entry) != wanted)
            result << entry;
    }
    return result;
}

QStringList withFile(const QStringList &list, const QString &path)
{
    // An empty path adds nothing, but the list is still cut to maxCount.
    if (path.isEmpty())
        return list.mid(0, maxCount);
    QStringList result = withoutFile(list, path);
    result.prepend(normalised(path));
    return result.mid(0, maxCount);
}

QStringList load()
{
    QSettings s(QStringLiteral("Strider"), QStringLiteral("Strider"));
    // Cuts here too, as the stored list may be longer.
    return s.value(key).toStringList().mid(0, maxCount);
}

void remember(const QString &path)
{
    store(withFile(load(), path));
}

void forget(const QString &path)
{
    store(withoutFile(load(), path));
}

} // namespace RecentFiles
