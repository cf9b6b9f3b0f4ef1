#pragma once

#include <QFile>
#include <QTemporaryDir>

// True when taking away a file's permissions keeps this process out of it. Not so for
// root, nor on Windows, where a file's permissions are only its read-only flag: tests of
// unreadable or unwritable files skip there.
inline bool permissionsStopThisProcess()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    QFile file(dir.filePath(QStringLiteral("probe")));
    if (!file.open(QIODevice::WriteOnly) || file.write("x", 1) != 1)
        return false;
    file.close();
    if (!file.setPermissions(QFileDevice::Permissions()))
        return false;
    const bool opened = file.open(QIODevice::ReadOnly);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return !opened;
}
