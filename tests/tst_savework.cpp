// labels: threaded
// Never losing work: the modified mark, the questions before a modified document is closed
// or replaced, Save and Save As, the autosave and its restore after the program was killed.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <cstdio>
#include <memory>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/document/actiondocument.h"
#include "core/document/autosavestore.h"
#include "core/document/recentfiles.h"
#include "core/document/framedocument.h"
#include "core/i18n/languageTool.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/frametable.h"
#include "window/components.h"

namespace {

// Tells main to play the program instead of running the tests. killedProgramOffersItsWork starts
// this same binary with it, so the work is lost by a real killed process.
const char childOption[] = "--autosave-child";
// Shared by both processes: the child adds frames with these durations, and the parent expects
// them back as the values 42 and 43 after the file's own 100 and 200.
const QList<qint64> childAdds{42, 43};

QStringList autosavesIn(const QString &folder)
{
    // A folder that does not exist gives an empty list, so tests can call this before anything was
    // saved or after clearFolder.
    return QDir(folder).entryList({QStringLiteral("autosave-*.json")}, QDir::Files | QDir::Hidden);
}

// Builds an autosave that no running window owns, as a killed program would leave it. An empty
// file name stands for work that was never saved to a file.
QString orphanDocument(const QString &folder, const QString &name, const QString &file, const QList<ActionInfo> &frames)
{
    QJsonObject object;
    object.insert(QStringLiteral("File"), file);
    object.insert(QStringLiteral("Document"), ActionDocument::write(frames));
    // The folder may be missing, since clearFolder removes it as a whole between tests.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    writeBytes(path, QJsonDocument(object).toJson());
    return path;
}

void setModifiedTime(const QString &path, const QDateTime &time)
{
    // QVERIFY in a helper returns from the helper only: the test is marked as failed but the
    // caller goes on. ReadWrite opens the file without truncating it, so its content survives the
    // change of time.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// The program as the user leaves it: a file opened, two frames added, and the autosave
// on disk. Then it waits to be killed.
int runAutosaveChild(QApplication &app, const QString &file)
{
    // Has to be set before the window exists, so that the child puts its autosave into the test
    // folder where the parent looks, and not into the user's real data folder.
    QStandardPaths::setTestModeEnabled(true);
    LanguageTool::loadTables();
    MainWindow window;
    window.startSession();
    // Leaving here ends the process without the AUTOSAVED line. The parent's loop notices that the
    // child is no longer running and its check of the output fails.
    if (!window.documentSession().openFilePath(file))
        return 3;
    addFrames(window, childAdds);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&window, &poll] {
        // The path is empty until an autosave has been written, so it is checked before asking
        // whether the file exists.
        if (!window.documentSession().autosavePath().isEmpty() &&
            QFileInfo::exists(window.documentSession().autosavePath())) {
            std::printf("AUTOSAVED %s\n", qPrintable(window.documentSession().autosavePath()));
            // Output to a pipe is buffered in blocks, and the child never ends by itself in time.
            // Without the flush the parent would wait for a line that stays in the buffer.
            std::fflush(stdout);
            poll.stop();
        }
    });
    poll.start(20);
    // Never outlives a test that lost track of it.
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

class TestSaveWork : public QObject
{
    Q_OBJECT

    std::unique_ptr<ExpectedDialogs> dialogs;
    // Made anew in init and destroyed in cleanup for each test, so no document, undo history or
    // modified mark carries over. w() may be used only between the two.
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QTemporaryDir> dir;
    // The autosave folder of Qt's test mode, set once in initTestCase. Tests share it, which is
    // why cleanup empties it after each one.
    QString m_folder;

    MainWindow &w() { return *window; }
    QString path(const QString &name) const { return dir->filePath(name); }
    // The expected file text for frames with these durations. It comes from the same writer the
    // program uses, so the tests check which frames are saved and not how the format looks.
    QString saved(const QList<qint64> &durations)
    {
        QList<ActionInfo> frames;
        for (const qint64 d : durations)
            frames << frameOf(d);
        return ActionDocument::write(frames);
    }
    // The restore box's text about the work of name.
    QString restoreText(const QString &name)
    {
        return w().message(QStringLiteral("restore_tip"), name) + QStringLiteral("\n\n") +
               w().message(QStringLiteral("restore_later_tip"));
    }
    void openFile(const QString &file, const QList<qint64> &durations)
    {
        writeBytes(file, saved(durations).toUtf8());
        QVERIFY(w().documentSession().openFilePath(file));
        // A freshly opened document must count as unmodified; the tests that follow on from here
        // rely on it to tell their own change from the loading.
        QVERIFY(!w().documentSession().isModified());
    }
    // The two checks return before anything is deleted, so a wrong path costs a failed test and
    // not somebody's files.
    void clearFolder()
    {
        // Only ever the test mode's folder, inside this run's own home: a second run of the
        // suite at the same time has another.
        QVERIFY2(m_folder.contains(QStringLiteral(".qttest")), qPrintable(m_folder));
        QVERIFY2(m_folder.startsWith(QDir::tempPath() + QStringLiteral("/strider-test-home-")), qPrintable(m_folder));
        QFileInfo info(m_folder);
        // autosaveFailureIsToldOnce leaves a plain file in the folder's place, which removing a
        // directory would not take away.
        if (info.isFile())
            QFile::remove(m_folder);
        QDir(m_folder).removeRecursively();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resource);
        LanguageTool::loadTables();
        // Test mode changes what QStandardPaths answers, so it has to be on before the default
        // folder is asked for. Clearing the folder then removes what an aborted earlier run may
        // have left.
        QStandardPaths::setTestModeEnabled(true);
        m_folder = AutosaveStore::defaultFolder();
        clearFolder();
    }

    void init()
    {
        // The expected dialogs are set up before the window, so they are in place for whatever the
        // window might ask.
        dialogs = std::make_unique<ExpectedDialogs>();
        window = std::make_unique<MainWindow>();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void cleanup()
    {
        // The results are copied before the objects are destroyed, and checked only at the very
        // end: a failing QVERIFY returns at once and would otherwise skip the clearing and let one
        // test's files reach the next.
        const QStringList failures = dialogs->failures();
        const int pending = dialogs->pending();
        window.reset();
        dialogs.reset();
        dir.reset();
        clearFolder();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // Dialogs announced but never shown also fail the test, so expecting a question is at the
        // same time a check that it is asked.
        QCOMPARE(pending, 0);
    }

    void titleShowsFileAndModifiedMark()
    {
        // windowTitle returns the text with Qt's [*] placeholder still in it. Whether the mark is
        // shown depends on isWindowModified, so the two are checked separately.
        QCOMPARE(w().windowTitle(), QStringLiteral("Strider V1.1[*]"));
        QVERIFY(!w().isWindowModified());
        addFrames(w(), {100});
        QVERIFY(w().isWindowModified());
        dialogs->expectSaveFile(path(QStringLiteral("walk")));
        windowAction(w(), "actionSaveAs")->trigger();
        QCOMPARE(w().documentSession().currentFile(), path(QStringLiteral("walk.rob")));
        QCOMPARE(w().windowTitle(), QStringLiteral("Strider V1.1 - walk.rob[*]"));
        QVERIFY(!w().isWindowModified());
        // The clean state belongs to a place in the undo history. Undo steps away from the saved
        // state and sets the mark, and redo returns to it and clears the mark without a save.
        windowAction(w(), "actionUndo")->trigger();
        QVERIFY(w().isWindowModified());
        windowAction(w(), "actionRedo")->trigger();
        QVERIFY(!w().isWindowModified());
        // The mark and the highlight are no changes.
        w().frameEditor().setCurrentRow(0);
        w().frameEditor().setCurrentRow(0);
        QVERIFY(!w().isWindowModified());
    }

    void saveWritesTheCurrentFile()
    {
        const QString file = path(QStringLiteral("walk.rob"));
        openFile(file, {100, 200});
        addFrames(w(), {300});
        QVERIFY(w().documentSession().isModified());
        formWidget<QPushButton>(w(), "Button_SaveActionGroup")->click(); // no dialog
        QCOMPARE(readBytes(file), saved({100, 200, 300}).toUtf8());
        QVERIFY(!w().documentSession().isModified());
        addFrames(w(), {400});
        windowAction(w(), "actionSave")->trigger();
        QCOMPARE(readBytes(file), saved({100, 200, 300, 400}).toUtf8());

        // Save As always asks, and the new file becomes the current one.
        const QString other = path(QStringLiteral("other.rob"));
        dialogs->expectSaveFile(other);
        windowAction(w(), "actionSaveAs")->trigger();
        // Save As writes the present document to the new name and leaves the old file alone, so
        // both hold the same four frames at this point.
        QCOMPARE(readBytes(other), readBytes(file));
        QCOMPARE(w().documentSession().currentFile(), other);
        addFrames(w(), {500});
        formWidget<QPushButton>(w(), "Button_SaveActionGroup")->click();
        QCOMPARE(readBytes(other), saved({100, 200, 300, 400, 500}).toUtf8());
        // The fifth frame went to the new file only, which shows that plain Save follows the
        // current file and no longer touches the previous one.
        QCOMPARE(readBytes(file), saved({100, 200, 300, 400}).toUtf8());
    }

    void fullDiskSaveSaysSo_data()
    {
        QTest::addColumn<int>("room"); // bytes left free before the save
        QTest::newRow("full") << 0;
        // Part of the file fits: the disk fills during the write.
        QTest::newRow("filling") << 8192;
    }

    void fullDiskSaveSaysSo()
    {
        QFETCH(int, room);
        // A small file system of its own, filled up; needs the right to mount one.
        QTemporaryDir mountPoint;
        QVERIFY(mountPoint.isValid());
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mountPoint.path()});
        // Mounting usually needs special rights. Where it is not possible the test is skipped and
        // not failed, because that says nothing about saving.
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            QSKIP("no tmpfs can be mounted here");
        // Declared after the temporary folder, so it runs first at the end of the scope, also
        // after a failed check. The folder can only be removed once nothing is mounted on it.
        const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mountPoint.path()}); });
        {
            QFile filler(mountPoint.filePath(QStringLiteral("filler")));
            // Without Qt's buffer each write reports what the disk really took, so the loop below
            // ends at the first block that does not fit.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
            // Shortening the filler frees the wanted room. For the row with 8192, two blocks of
            // 4096 bytes become free, while 0 leaves the disk full.
            QVERIFY(filler.resize(filler.size() - room));
        }
        QList<qint64> many;
        for (int i = 0; i < 100; ++i)
            many << 100 + i;
        addFrames(w(), many);
        const QString target = mountPoint.filePath(QStringLiteral("walk.rob"));
        dialogs->expectSaveFile(target);
        dialogs->expect(DialogRequest::Warning, {QMessageBox::Yes, {}, {}},
                        w().message(QStringLiteral("save_file_fail")));
        windowAction(w(), "actionSaveAs")->trigger();
        // Entry 0 is the Save As dialog and entry 1 the warning. value gives a default entry if
        // the warning never came, so the comparison fails without reading past the end.
        const QString text = dialogs->seen().value(1).text;
        QCOMPARE(text, w().message(QStringLiteral("save_file_fail_tip"),
                                   target + QLatin1Char('\n') + w().message(QStringLiteral("disk_full"))));
        // No half-written file may be left under the chosen name, and the document has to stay
        // modified so that closing still asks about it.
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(w().documentSession().isModified());
    }

    void autosaveHoldsTheTextAsGiven_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("file");
        QTest::newRow("a document") << saved({100, 200}) << QStringLiteral("/home/me/walk.rob");
        QTest::newRow("no file") << saved({1}) << QString();
        // JSON does not allow raw control characters, quotes or single backslashes inside a
        // string, so each of these has to be escaped on writing and come back the same on reading.
        QTest::newRow("quotes, backslashes, controls")
            << QStringLiteral("\"a\\b\"\n\r\t\x01\x1f end") << QStringLiteral("C:\\robots\\\"odd\".rob");
        // The emoji lies beyond the 16-bit range and takes two units in a QString, so this row
        // also shows that such a pair is not torn apart.
        QTest::newRow("beyond ASCII") << QStringLiteral("步行 \u00e9\U0001F600") << QStringLiteral("/tmp/步行.rob");
    }

    void autosaveHoldsTheTextAsGiven()
    {
        QFETCH(QString, text);
        QFETCH(QString, file);
        // The folder does not exist yet, so a successful write also shows that the store creates
        // it.
        AutosaveStore store(dir->filePath(QStringLiteral("autosaves")));
        QString error;
        QVERIFY2(store.write(text, file, &error), qPrintable(error));
        // The text is read back with Qt's own JSON parser, so the test depends on the content and
        // not on how the store lays out or escapes its file.
        QJsonParseError parseError{};
        const QJsonDocument json = QJsonDocument::fromJson(readBytes(store.path()), &parseError);
        QCOMPARE(parseError.error, QJsonParseError::NoError);
        QCOMPARE(json.object().value(QStringLiteral("Document")).toString(), text);
        QCOMPARE(json.object().value(QStringLiteral("File")).toString(), file);
    }

    void fullDiskKeepsTheLastGoodAutosave()
    {
        QTemporaryDir mountPoint;
        QVERIFY(mountPoint.isValid());
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mountPoint.path()});
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            QSKIP("no tmpfs can be mounted here");
        const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mountPoint.path()}); });
        AutosaveStore store(mountPoint.path());
        const QString good = saved({100, 200});
        QString error;
        QVERIFY2(store.write(good, QString(), &error), qPrintable(error));
        const QByteArray before = readBytes(store.path());
        QVERIFY(!before.isEmpty());
        {
            QFile filler(mountPoint.filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            // Filled without giving any room back, so the second write has nothing but what the
            // file system can still spare.
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
        // A later autosave the disk refuses says why and leaves the earlier one whole.
        QList<qint64> many;
        // With 400 frames the new text is far larger than the two frames saved before, so it
        // cannot fit into the space of the earlier autosave.
        for (int i = 0; i < 400; ++i)
            many << 100 + i;
        QVERIFY(!store.write(saved(many), QString(), &error));
        QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
        // The refused write must not have touched the old file. Writing over it in place would
        // have lost the last good copy just when the disk is full.
        QCOMPARE(readBytes(store.path()), before);
    }

    void saveAsAddsTheExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("exists"); // the written name is there already
        QTest::addColumn<int>("replace"); // the answer to the question then
        QTest::newRow("no extension") << "walk"
                                      << "walk.rob" << false << 0;
        // The dot already typed is used, so the result is walk.rob and not a name with two dots.
        QTest::newRow("a dot only") << "walk."
                                    << "walk.rob" << false << 0;
        // Any extension the user typed is kept as it is; only a name without one is completed.
        QTest::newRow("own extension") << "walk.txt"
                                       << "walk.txt" << false << 0;
        QTest::newRow("taken, replaced") << "walk"
                                         << "walk.rob" << true << int(QMessageBox::Yes);
        QTest::newRow("taken, kept") << "walk"
                                     << "walk.rob" << true << int(QMessageBox::No);
    }

    void saveAsAddsTheExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(bool, exists);
        QFETCH(int, replace);
        addFrames(w(), {100});
        if (exists)
            writeBytes(path(written), "old");
        dialogs->expectSaveFile(path(typed));
        // The extension is added after the dialog has closed, so the user never saw that walk.rob
        // is taken. That is why the program itself has to ask.
        if (exists)
            dialogs->expectQuestion(QMessageBox::StandardButton(replace), w().message(QStringLiteral("save_replace")),
                                    w().message(QStringLiteral("save_replace_tip"), path(written)));
        windowAction(w(), "actionSaveAs")->trigger();
        // Only an existing file with the answer No is kept. Then nothing is written, and the
        // document must remain modified because its content is still not on disk.
        const bool kept = exists && replace != QMessageBox::Yes;
        QCOMPARE(readBytes(path(written)), kept ? QByteArray("old") : w().document().documentText().toUtf8());
        QCOMPARE(w().documentSession().isModified(), kept);
        // The name without extension must not appear as a second file, except in the row where
        // typed and written name are the same.
        QVERIFY(!QFileInfo::exists(path(typed)) || typed == written);
    }

    void closeWithChanges_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("hasFile");
        // Three cases share this column: a dash means that no Save As dialog is expected, an empty
        // text that it is cancelled, and anything else is the path chosen.
        QTest::addColumn<QString>("saveAs"); // the Save As dialog's answer; "-": not asked
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        const int save = QMessageBox::Save;
        QTest::newRow("save to the file") << save << true << "-" << true << true;
        QTest::newRow("save, named now") << save << false << "named.rob" << true << true;
        QTest::newRow("save, naming cancelled") << save << false << "" << false << false;
        // The folder does not exist, so the write fails and a warning follows. A failed save must
        // keep the window open, as closing it would lose the work.
        QTest::newRow("save fails") << save << false << "no/such/folder/x.rob" << false << false;
        QTest::newRow("discard") << int(QMessageBox::Discard) << true << "-" << true << false;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << true << "-" << false << false;
    }

    void closeWithChanges()
    {
        QFETCH(int, answer);
        QFETCH(bool, hasFile);
        QFETCH(QString, saveAs);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        const QString file = path(QStringLiteral("walk.rob"));
        if (hasFile)
            openFile(file, {100});
        addFrames(w(), {200});
        w().documentSession().setAutosaveDelay(10);
        w().startSession();
        // The autosave has to exist before the close; otherwise the last check, that a clean exit
        // removes it, would hold without anything having been removed.
        QTRY_VERIFY(QFileInfo::exists(w().documentSession().autosavePath()));
        const TableState before = tableState(w());
        w().show();

        dialogs->expectSaveChanges(QMessageBox::StandardButton(answer), w().message(QStringLiteral("save_changes")));
        if (saveAs != QLatin1String("-"))
            dialogs->expectSaveFile(saveAs.isEmpty() ? QString() : path(saveAs));
        if (saveAs.startsWith(QLatin1String("no/")))
            dialogs->expect(DialogRequest::Warning, {QMessageBox::Yes, {}, {}},
                            w().message(QStringLiteral("save_file_fail")));
        QCOMPARE(w().close(), closes);
        QCOMPARE(w().isVisible(), !closes);
        const QString target = hasFile ? file : path(saveAs);
        // Saving brings both frames into the file. Where a file exists and nothing was saved, it
        // must still hold just the frame with 100.
        if (written)
            QCOMPARE(readBytes(target), before.saved);
        else if (hasFile)
            QCOMPARE(readBytes(file), saved({100}).toUtf8());
        QVERIFY(tableState(w()) == before);
        // Discarding closes the window but does not pretend that the work was saved, so the mark
        // stays. Cancel gives true because the window did not close, and a successful save gives
        // false on both sides.
        QCOMPARE(w().documentSession().isModified(), !closes || answer == QMessageBox::Discard);
        // A clean exit leaves no autosave; a window still open keeps its own.
        QTRY_COMPARE(QFileInfo::exists(w().documentSession().autosavePath()), !closes);
    }

    void unchangedDocumentClosesWithoutAsking()
    {
        w().show();
        QVERIFY(w().close());
        auto second = std::make_unique<MainWindow>();
        const QString file = path(QStringLiteral("walk.rob"));
        writeBytes(file, saved({1}).toUtf8());
        QVERIFY(second->documentSession().openFilePath(file));
        addFrames(*second, {2});
        formWidget<QPushButton>(*second, "Button_SaveActionGroup")->click();
        second->show();
        QVERIFY(second->close());
        // No dialog at all may have been shown, neither for the empty window nor for the second
        // one, whose change had been saved before it closed.
        QVERIFY(dialogs->seen().isEmpty());
    }

    void openWithChanges_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opens");
        QTest::newRow("save") << int(QMessageBox::Save) << true;
        QTest::newRow("discard") << int(QMessageBox::Discard) << true;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
    }

    void openWithChanges()
    {
        QFETCH(int, answer);
        QFETCH(bool, opens);
        const QString file = path(QStringLiteral("walk.rob"));
        const QString next = path(QStringLiteral("next.rob"));
        openFile(file, {100});
        addFrames(w(), {200});
        writeBytes(next, saved({7}).toUtf8());
        const TableState before = tableState(w());
        // The question about the old document comes before the file dialog. On cancel no file
        // dialog is expected, since the user has chosen to stay with the present document.
        dialogs->expectSaveChanges(QMessageBox::StandardButton(answer));
        if (opens)
            dialogs->expectOpenFile(next);
        windowAction(w(), "actionOpen")->trigger();
        // Only Save may change the old file, and it has to do so before the new document takes the
        // place of the old frames.
        QCOMPARE(readBytes(file), answer == QMessageBox::Save ? before.saved : saved({100}).toUtf8());
        if (opens) {
            QCOMPARE(durations(w()), QList<qint64>{7});
            QCOMPARE(w().documentSession().currentFile(), next);
            QVERIFY(!w().documentSession().isModified());
        } else {
            QVERIFY(tableState(w()) == before);
            QCOMPARE(w().documentSession().currentFile(), file);
            QVERIFY(w().documentSession().isModified());
        }
    }

    void autosaveFollowsTheChanges()
    {
        const QString file = path(QStringLiteral("walk.rob"));
        openFile(file, {100});
        w().documentSession().setAutosaveDelay(10);
        w().startSession();
        // Five times the delay, so an autosave of the unchanged document would have shown up by
        // now.
        QTest::qWait(50);
        QVERIFY(autosavesIn(m_folder).isEmpty()); // nothing changed yet
        addFrames(w(), {200});
        QTRY_VERIFY(QFileInfo::exists(w().documentSession().autosavePath()));
        QCOMPARE(QFileInfo(w().documentSession().autosavePath()).absolutePath(),
                 QFileInfo(m_folder).absoluteFilePath());
        const QJsonObject autosave = QJsonDocument::fromJson(readBytes(w().documentSession().autosavePath())).object();
        QCOMPARE(autosave.value(QStringLiteral("Document")).toString(), w().document().documentText());
        QCOMPARE(autosave.value(QStringLiteral("File")).toString(), file);
        // Undone back to the saved state: nothing left to restore.
        windowAction(w(), "actionUndo")->trigger();
        // Back at the saved state the file already holds everything, and an autosave left behind
        // would offer the user work that is not missing.
        QTRY_VERIFY(!QFileInfo::exists(w().documentSession().autosavePath()));
        windowAction(w(), "actionRedo")->trigger();
        QTRY_VERIFY(QFileInfo::exists(w().documentSession().autosavePath()));
        formWidget<QPushButton>(w(), "Button_SaveActionGroup")->click();
        QTRY_VERIFY(!QFileInfo::exists(w().documentSession().autosavePath()));
        QVERIFY(autosavesIn(m_folder).isEmpty());
    }

    void unstartedWindowWritesNoAutosave()
    {
        // A window the program did not start (a test, a benchmark) leaves the data folder alone.
        w().documentSession().setAutosaveDelay(10);
        addFrames(w(), {100});
        QTest::qWait(100);
        QVERIFY(w().documentSession().autosavePath().isEmpty());
        QVERIFY(autosavesIn(m_folder).isEmpty());
        w().startSession();
        // The change was made before the session started and still gets its autosave, so starting
        // must look at the present state and not only at later changes.
        QTRY_VERIFY(QFileInfo::exists(w().documentSession().autosavePath()));
    }

    void recentFilesOfAStartedWindow()
    {
        const QString first = path(QStringLiteral("first.rob"));
        const QString second = path(QStringLiteral("second.rob"));
        const QString third = path(QStringLiteral("third.rob"));
        writeBytes(first, saved({1}).toUtf8());
        writeBytes(second, saved({2}).toUtf8());
        QVERIFY(w().documentSession().openFilePath(first));
        // Opening a file in a window that was not started does not enter it in the recent list;
        // the same file is still missing from the list at the end.
        QVERIFY(!RecentFiles::load().contains(first));
        w().startSession();
        QVERIFY(w().documentSession().openFilePath(second));
        dialogs->expectSaveFile(third);
        windowAction(w(), "actionSaveAs")->trigger();
        // The newest entry comes first, and Save As counts as much as opening. Only the first two
        // are compared.
        QCOMPARE(RecentFiles::load().mid(0, 2), (QStringList{third, second}));
        auto *menu = w().findChild<QMenu *>(QStringLiteral("menuRecentFiles"));
        QVERIFY(menu);
        // The entries are read after the signal that Qt sends when a menu is about to open, so the
        // test does not have to show the menu. The path is kept in the action's data, apart from
        // the visible text.
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().value(0)->data().toString(), third);
        QCOMPARE(menu->actions().value(1)->data().toString(), second);
        QVERIFY(!RecentFiles::load().contains(first));
    }

    void killedProgramOffersItsWork()
    {
        const QString file = path(QStringLiteral("walk.rob"));
        writeBytes(file, saved({100, 200}).toUtf8());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        // Standard output stays in the pipe to be read below, while the child's error messages go
        // to the test's own log.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childOption), file});
        QVERIFY(child.waitForStarted(10000));
        QByteArray out;
        // The program's own delay: the autosave follows the change within five seconds.
        QElapsedTimer clock;
        clock.start();
        // Ends with the first full line, after 20 s, or when the child has gone, so a child that
        // fails early does not use up the whole time.
        while (!out.contains('\n') && clock.elapsed() < 20000 && child.state() == QProcess::Running) {
            if (child.waitForReadyRead(100))
                out += child.readAllStandardOutput();
        }
        QVERIFY2(out.startsWith("AUTOSAVED "), out.constData());
        // The word AUTOSAVED and its space are 10 characters; the rest of the line is the path,
        // and trimming takes off the line end.
        const QString autosave = QString::fromLocal8Bit(out.mid(10).trimmed());
        child.kill(); // no clean exit: nothing runs after this
        QVERIFY(child.waitForFinished(10000));
        QVERIFY(QFileInfo::exists(autosave));

        // Announced before startSession, because the question is asked and answered within that
        // call.
        dialogs->expectRestoreWork(QMessageBox::Yes, w().message(QStringLiteral("restore_title")),
                                   restoreText(QStringLiteral("walk.rob")));
        w().startSession();
        // Getting the work back is what Enter does.
        QCOMPARE(dialogs->seen().last().kind, DialogRequest::RestoreWork);
        QCOMPARE(dialogs->seen().last().defaultButton, QMessageBox::Yes);
        QCOMPARE(durations(w()), (QList<qint64>{100, 200, 42, 43}));
        QCOMPARE(w().document().frames().at(2), frameOf(42));
        QCOMPARE(w().documentSession().currentFile(), file);
        QCOMPARE(formWidget<QLabel>(w(), "filePathLabel")->text(), file);
        QVERIFY(w().documentSession().isModified());
        QCOMPARE(w().windowTitle(), QStringLiteral("Strider V1.1 - walk.rob[*]"));
        // Undoing the restore still differs from the file.
        windowAction(w(), "actionUndo")->trigger();
        // The undone state is the file's two frames or the empty window, but not a state saved by
        // this session, so the mark has to stay.
        QVERIFY(w().documentSession().isModified());
        windowAction(w(), "actionRedo")->trigger();

        // The restored work is this window's now: offered to no one else, saved to its file.
        MainWindow other;
        // The second window expects no dialog. If the autosave were still treated as ownerless, an
        // unannounced question would appear and the count at the end would be 2.
        other.startSession();
        QCOMPARE(other.document().count(), 0);
        QVERIFY(QFileInfo::exists(autosave));
        formWidget<QPushButton>(w(), "Button_SaveActionGroup")->click();
        QCOMPARE(readBytes(file), saved({100, 200, 42, 43}).toUtf8());
        // Saving to the file also removes the autosave taken over from the killed program, so the
        // next start has nothing to offer.
        QVERIFY(autosavesIn(m_folder).isEmpty());
        QCOMPARE(dialogs->seen().size(), 1);
    }

    void declinedRestore_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("kept"); // offered again at the next start
        // Discard is the only answer that deletes the work. Cancel, Escape and No leave the
        // autosave in place, so a hasty key press loses nothing.
        QTest::newRow("discard") << int(QMessageBox::Discard) << false;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << true;
        QTest::newRow("escape or closed") << int(QMessageBox::NoButton) << true;
        QTest::newRow("no") << int(QMessageBox::No) << true;
    }

    void declinedRestore()
    {
        QFETCH(int, answer);
        QFETCH(bool, kept);
        const QString orphan =
            orphanDocument(m_folder, QStringLiteral("autosave-left.json"), QString(), {frameOf(5), frameOf(6)});
        const QByteArray before = readBytes(orphan);
        dialogs->expectRestoreWork(QMessageBox::StandardButton(answer), w().message(QStringLiteral("restore_title")),
                                   restoreText(w().message(QStringLiteral("untitled"))));
        w().startSession();
        QCOMPARE(w().document().count(), 0);
        QVERIFY(!w().documentSession().isModified());
        QCOMPARE(QFileInfo::exists(orphan), kept);
        if (kept)
            QCOMPARE(readBytes(orphan), before);
        // The next start offers the work kept, and asks nothing about work let go.
        if (kept)
            dialogs->expectRestoreWork(QMessageBox::Yes);
        // Expected to find the frames 5 and 6 if the autosave was kept, and to start empty and
        // without a question if it was discarded.
        MainWindow next;
        next.startSession();
        QCOMPARE(durations(next), kept ? (QList<qint64>{5, 6}) : QList<qint64>{});
        QCOMPARE(dialogs->pending(), 0);
    }

    void newestAutosaveFirst()
    {
        const QString older = orphanDocument(m_folder, QStringLiteral("autosave-a.json"), QString(), {frameOf(1)});
        // A minute's difference makes the order plain, even on a file system with coarse times.
        setModifiedTime(older, QDateTime::currentDateTime().addSecs(-60));
        orphanDocument(m_folder, QStringLiteral("autosave-b.json"), QString(), {frameOf(2)});
        dialogs->expectRestoreWork(QMessageBox::Discard);
        dialogs->expectRestoreWork(QMessageBox::Yes);
        w().startSession();
        // Discard answers the newer autosave with frame 2, and Yes then takes the older one with
        // frame 1. In the opposite order the window would have ended up with frame 2.
        QCOMPARE(durations(w()), QList<qint64>{1});
    }

    void savedAfterTheAutosaveIsNotOffered()
    {
        const QString file = path(QStringLiteral("walk.rob"));
        writeBytes(file, saved({9}).toUtf8());
        const QString orphan = orphanDocument(m_folder, QStringLiteral("autosave-old.json"), file, {frameOf(8)});
        // The file was written just now and the autosave is dated a minute earlier, so the saved
        // file is the later state. The autosave is then deleted without a question.
        setModifiedTime(orphan, QDateTime::currentDateTime().addSecs(-60));
        w().startSession();
        QCOMPARE(w().document().count(), 0);
        QVERIFY(!QFileInfo::exists(orphan));
        QVERIFY(dialogs->seen().isEmpty());
    }

    void runningWindowsWorkIsNotOffered()
    {
        addFrames(w(), {100});
        w().documentSession().setAutosaveDelay(10);
        w().startSession();
        QTRY_VERIFY(QFileInfo::exists(w().documentSession().autosavePath()));
        MainWindow other;
        other.startSession();
        QCOMPARE(other.document().count(), 0);
        QVERIFY(dialogs->seen().isEmpty());
        // The other window must neither offer nor remove this autosave: its owner is still running
        // and would need it after a crash.
        QVERIFY(QFileInfo::exists(w().documentSession().autosavePath()));
    }

    void autosaveFailureIsToldOnce()
    {
        clearFolder();
        // A file where the data folder should be: no autosave can be written there.
        QVERIFY(QDir().mkpath(QFileInfo(m_folder).absolutePath()));
        writeBytes(m_folder, "in the way");
        w().documentSession().setAutosaveDelay(10);
        w().startSession();
        addFrames(w(), {100});
        QTRY_VERIFY(w().notifier().toastTip()->isShow);
        QCOMPARE(w().notifier().toastTip()->kind, QStringLiteral("error"));
        // Only the beginning is compared, with an empty argument for the message, because the
        // reason that follows comes from the system.
        QVERIFY2(w().notifier().toastTip()->tipLabel->text().startsWith(
                     w().message(QStringLiteral("autosave_fail"), QString())),
                 qPrintable(w().notifier().toastTip()->tipLabel->text()));
        // Ends the toast as its timer would. While it is still showing, a second message could not
        // be told from the first.
        w().notifier().toastTip()->timeOutSignal();
        addFrames(w(), {200});
        QTest::qWait(100);
        QVERIFY(!w().notifier().toastTip()->isShow);
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Checked before the tests are set up, so the child never runs them. QApplication exists by
    // then, as the child needs it for its window and event loop.
    if (argc == 3 && qstrcmp(argv[1], childOption) == 0)
        return runAutosaveChild(app, QString::fromLocal8Bit(argv[2]));
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestSaveWork test;
    // Tells Qt Test where this source lies, which QTEST_MAIN would do by itself. The main function
    // is written out here because of the child branch.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savework.moc"
