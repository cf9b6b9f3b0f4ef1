// The editor's pure logic: the mirror, the recent files, the autosave store.
// links: core
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <climits>

#include "core/document/actiondocument.h"
#include "core/document/autosavestore.h"
#include "core/document/mirror.h"
#include "core/document/recentfiles.h"

using Servos = std::array<int, ActionInfo::servoCount>;
// Test data columns carry values by meta type, so Qt has to know the array before addColumn and
// QFETCH use it. The macro specialises a Qt template, hence its place outside any namespace.
Q_DECLARE_METATYPE(Servos)

namespace {

ActionInfo frameOf(qint64 duration, const Servos &servos)
{
    ActionInfo frame;
    frame.duration = duration;
    frame.servoPos = servos;
    return frame;
}

// A file that cannot be opened or parsed gives an empty object, so a failed read shows as empty
// strings in the caller's comparisons.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestEditorCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before the other slots, so paths that QStandardPaths resolves later point to its test
    // locations, not the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each expected value is 3000 minus the value of the servo four places away. In "sides swap"
    // the second servo becomes 3000 - 2100 = 900 and the sixth 3000 - 1100 = 1900.
    void mirroredFrame_data()
    {
        QTest::addColumn<Servos>("servos");
        QTest::addColumn<Servos>("expected");
        QTest::newRow("centre stays") << Servos{1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500}
                                      << Servos{1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500};
        QTest::newRow("sides swap") << Servos{1000, 1100, 1200, 1300, 2000, 2100, 2200, 2300}
                                    << Servos{1000, 900, 800, 700, 2000, 1900, 1800, 1700};
        QTest::newRow("one servo") << Servos{2500, 1500, 1500, 1500, 1500, 1500, 1500, 1500}
                                   << Servos{1500, 1500, 1500, 1500, 500, 1500, 1500, 1500};
        // Values outside the usual range are mirrored without clamping: -200 gives 3200 and 5000
        // gives -2000.
        QTest::newRow("beyond the sliders")
            << Servos{-200, 0, 3000, 5000, 1, 2, 3, 4} << Servos{2999, 2998, 2997, 2996, 3200, 3000, 0, -2000};
        // 3000 - INT_MIN does not fit an int, so the result has to stop at INT_MAX instead of
        // overflowing.
        QTest::newRow("saturates") << Servos{INT_MIN, 0, 0, 0, 0, 0, 0, 0}
                                   << Servos{3000, 3000, 3000, 3000, INT_MAX, 3000, 3000, 3000};
    }

    void mirroredFrame()
    {
        QFETCH(Servos, servos);
        QFETCH(Servos, expected);
        const ActionInfo frame = frameOf(123, servos);
        const ActionInfo mirrored = Mirror::mirrored(frame);
        QCOMPARE(mirrored.servoPos, expected);
        QCOMPARE(mirrored.duration, qint64(123));
        // Mirroring twice restores a frame unless a value was saturated: 3000 - INT_MAX is not
        // INT_MIN, so that row is left out.
        if (servos[0] != INT_MIN)
            QCOMPARE(Mirror::mirrored(mirrored), frame);
        QCOMPARE(Mirror::mirrored(QList<ActionInfo>{frame, frame}), (QList<ActionInfo>{mirrored, mirrored}));
    }

    void partners()
    {
        for (int servo = 1; servo <= ActionInfo::servoCount; ++servo) {
            const int partner = Mirror::partner(servo);
            QVERIFY(partner >= 1 && partner <= ActionInfo::servoCount && partner != servo);
            QCOMPARE(Mirror::partner(partner), servo);
            // Together with the range check this leaves one answer per servo: with eight servos, 2
            // can only pair with 6, since -2 is out of range.
            QCOMPARE(qAbs(partner - servo), ActionInfo::servoCount / 2);
        }
    }

    void recentFilesList()
    {
        QStringList list;
        for (int i = 0; i < 10; ++i)
            list = RecentFiles::withFile(list, QStringLiteral("/tmp/f%1.rob").arg(i));
        QCOMPARE(list.size(), RecentFiles::maxCount);
        QCOMPARE(list.first(), QStringLiteral("/tmp/f9.rob"));
        // Newest first, with f0 and f1 dropped at the limit: f9 down to f2 makes eight entries.
        QCOMPARE(list.last(), QStringLiteral("/tmp/f2.rob"));
        // Used again: to the front, once.
        list = RecentFiles::withFile(list, QStringLiteral("/tmp/./f5.rob"));
        // The path was passed as "/tmp/./f5.rob", so it has to be normalised before it is compared
        // with the entries.
        QCOMPARE(list.first(), QStringLiteral("/tmp/f5.rob"));
        QCOMPARE(list.count(QStringLiteral("/tmp/f5.rob")), 1);
        QCOMPARE(list.size(), RecentFiles::maxCount);
        QVERIFY(!RecentFiles::withoutFile(list, QStringLiteral("/tmp/f9.rob")).contains(QStringLiteral("/tmp/f9.rob")));
    }

    void recentFilesRemembered()
    {
        // An entry left by an earlier run must not decide the order, so the path is forgotten
        // before it is remembered.
        RecentFiles::forget(QStringLiteral("/tmp/a.rob"));
        RecentFiles::remember(QStringLiteral("/tmp/b.rob"));
        RecentFiles::remember(QStringLiteral("/tmp/a.rob"));
        // Only the two newest are compared, because the stored list may hold older entries behind
        // them.
        QCOMPARE(RecentFiles::load().mid(0, 2), (QStringList{"/tmp/a.rob", "/tmp/b.rob"}));
        RecentFiles::forget(QStringLiteral("/tmp/a.rob"));
        QVERIFY(!RecentFiles::load().contains(QStringLiteral("/tmp/a.rob")));
    }

    void autosaveWrittenAndRemoved()
    {
        QTemporaryDir dir;
        // The folder does not exist yet, so the store has to create it. The store is declared
        // after the temporary directory and is therefore destroyed before it.
        AutosaveStore store(dir.filePath(QStringLiteral("data")));
        QVERIFY(store.path().isEmpty());
        const QString text = ActionDocument::write({ActionInfo()});
        QString error;
        QVERIFY2(store.write(text, QStringLiteral("/tmp/walk.rob"), &error), qPrintable(error));
        const QJsonObject saved = readJson(store.path());
        QCOMPARE(saved.value(QStringLiteral("Document")).toString(), text);
        QCOMPARE(saved.value(QStringLiteral("File")).toString(), QStringLiteral("/tmp/walk.rob"));
        QVERIFY(QFileInfo::exists(store.path() + QStringLiteral(".lock")));
        store.remove();
        QVERIFY(!QFileInfo::exists(store.path()));
        QVERIFY(!QFileInfo::exists(store.path() + QStringLiteral(".lock")));
    }

    void orphansOnlyOfEndedWindows()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        auto live = std::make_unique<AutosaveStore>(folder);
        QVERIFY(live->write(ActionDocument::write({ActionInfo()}), QString()));
        AutosaveStore next(folder);
        // Held by a running window.
        QVERIFY(!next.takeOrphan());
        // Not readable as an autosave: removed on the way.
        {
            // The inner scope closes the file, so its text is on disk before takeOrphan() looks at
            // it.
            QFile junk(QDir(folder).filePath(QStringLiteral("autosave-junk.json")));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("not json");
        }
        QVERIFY(!next.takeOrphan());
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("autosave-junk.json"))));
        // An ended window's autosave whose lock was left behind is free; destroying the store
        // removes it, so copy the file back as a killed program would have left it.
        const QString path = live->path();
        QFile::copy(path, path + QStringLiteral(".keep"));
        live.reset();
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(QFile::rename(path + QStringLiteral(".keep"), path));
        auto orphan = next.takeOrphan();
        QVERIFY(orphan);
        QCOMPARE(orphan->path, path);
        QCOMPARE(orphan->documentText, ActionDocument::write({ActionInfo()}));
        // Taken: a third store does not see it while this one holds it.
        AutosaveStore third(folder);
        QVERIFY(!third.takeOrphan());
        // Adopting makes the orphan's file the store's own: the next write goes to the same path
        // and remove() deletes it.
        next.adopt(*orphan);
        QCOMPARE(next.path(), path);
        QVERIFY(next.write(ActionDocument::write({}), QString()));
        next.remove();
        // Hidden files are listed too, so a lock left under a dotted name would also fail the
        // test.
        QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEditorCore)
#include "tst_editorcore.moc"
