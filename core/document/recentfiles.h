#pragma once

#include <QString>
#include <QStringList>

// The files opened or saved last, newest first, remembered in the settings of
// organisation "Strider", application "Strider".
namespace RecentFiles {

constexpr int maxCount = 8;

// The list with path in front: absolute, once, at most maxCount entries.
QStringList withFile(const QStringList &list, const QString &path);
QStringList withoutFile(const QStringList &list, const QString &path);

QStringList load();
void remember(const QString &path);
void forget(const QString &path);

} // namespace RecentFiles
