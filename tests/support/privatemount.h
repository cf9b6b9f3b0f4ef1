#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// A small file system of a test's own, mounted in a mount namespace that ends with the
// command run in it (unshare -m): nothing outside sees it, nothing stays mounted. The
// unshare program when this process may do that; empty, with the reason in *why, when not.
inline QString privateMountTool(QString *why)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        *why = QStringLiteral("no unshare(1) to mount a file system of the test's own");
        return QString();
    }
    QTemporaryDir dir;
    QProcess probe;
    probe.start(unshare, {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                          QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                          QStringLiteral("size=64k"), QStringLiteral("tmpfs"), dir.path()});
    if (!dir.isValid() || !probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        *why = QStringLiteral("mounting a tmpfs in a mount namespace needs privileges this test does not have");
        return QString();
    }
    return unshare;
}
