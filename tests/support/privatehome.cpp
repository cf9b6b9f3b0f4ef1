// Linked into every test program: before main, the program's home and the folders of
// settings, data, cache and state move into a temporary folder of this run, removed at
// exit. So two runs of the suite at once (or a test and the user's own program) never see
// each other's settings, autosaves or recent files, test mode (~/.qttest) included. A test
// program that a test starts (a child that is killed, say) keeps its parent's folders.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

const char *const ownerVariable = "STRIDER_TEST_HOME";

struct PrivateHome
{
    std::unique_ptr<QTemporaryDir> dir;

    PrivateHome()
    {
        const QByteArray inherited = qgetenv(ownerVariable);
        if (!inherited.isEmpty() && qgetenv("HOME") == inherited)
            return;
        // Named after the program, so that a folder a crash leaves behind says whose it was.
        QFile comm(QStringLiteral("/proc/self/comm"));
        const QString program =
            comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QStringLiteral("test");
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/strider-test-home-") + program +
                                              QStringLiteral("-XXXXXX"));
        if (!dir->isValid())
            std::abort(); // a run that would write into the user's folders must not go on
        const QByteArray home = QFile::encodeName(dir->path());
        qputenv(ownerVariable, home);
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qputenv("XDG_CACHE_HOME", home + "/.cache");
        qputenv("XDG_STATE_HOME", home + "/.local/state");
    }
};

const PrivateHome privateHome;

} // namespace
