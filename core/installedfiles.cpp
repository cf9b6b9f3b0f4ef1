/*
 * Tests candidate paths on disk: the list of bases feeds the search for a holding base, which in
 * turn feeds the lookup of a single file.
 */
#include "core/installedfiles.h"

#include <QDir>
#include <QFileInfo>

namespace InstalledFiles {

QStringList bases(const QString &applicationDir)
{
    // Appending to an empty directory would make the second base a path from the file system's
    // root.
    if (applicationDir.isEmpty())
        return {};
    return {QDir::cleanPath(applicationDir), QDir::cleanPath(applicationDir + QStringLiteral("/../share/strider"))};
}

QString baseHolding(const QString &applicationDir, const QStringList &relatives)
{
    // Base order outranks the order of relatives: the last relative beside the binary wins over
    // the first one in the data folder.
    for (const QString &base : bases(applicationDir)) {
        for (const QString &relative : relatives) {
            if (QFileInfo::exists(QDir(base).filePath(relative)))
                return base;
        }
    }
    return {};
}

QString find(const QString &applicationDir, const QString &relative)
{
    const QString base = baseHolding(applicationDir, {relative});
    return base.isEmpty() ? QString() : QDir(base).filePath(relative);
}

} // namespace InstalledFiles
