// Undo and redo of every change to the frames: one step each, there and back again to the
// same table and the same saved bytes.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/document/actiondocument.h"
#include "core/document/framedocument.h"
#include "core/i18n/languageTool.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/frametable.h"
#include "tests/support/testwindow.h"
#include "window/components.h"

// Drives a real MainWindow through its buttons, actions and session calls, and checks how the
// window's undo stack records, reverts and replays the edits. Qt Test calls init() before a test
// function or data row and cleanup() after it, so a row starts with a new window, an empty dialog
// script and a fresh temporary folder. The helpers w(), stack(), path() and edit() rely on that
// state and work only between those two calls. Dialogs are scripted: an expectation has to be
// queued before the click that opens the dialog, and cleanup() fails the test if one is left over.
class TestUndo : public QObject
{
    Q_OBJECT

    std::unique_ptr<ExpectedDialogs> dialogs;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QTemporaryDir> dir;

    MainWindow &w() { return *window; }
    QString path(const QString &name) const { return dir->filePath(name); }
    QUndoStack &stack() { return w().documentSession().undoStack(); }
    // Fires a window action by object name, as its menu entry would. QVERIFY2 returns only from
    // this helper, so with an unknown name the calling test is marked failed but still runs on.
    void trigger(const char *action)
    {
        QAction *a = windowAction(w(), action);
        QVERIFY2(a, action);
        a->trigger();
    }

    // One edit of the table the way the user makes it.
    void edit(const QString &op)
    {
        QAbstractItemModel *model = formWidget<QTableView>(w(), "tableWidget")->model();
        if (op == "add") {
            // The duration grows with the table: an empty one gets "040", one with three frames
            // gets "043". Consecutive adds are therefore distinguishable when undone.
            addTypedFrames(w(), {QStringLiteral("0%1").arg(40 + w().document().count())});
        } else if (op == "insert") {
            w().frameEditor().setCurrentRow(1);
            setSliders(w(), servosFor(99));
            formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("0099"));
            formWidget<QPushButton>(w(), "Button_InsertAction")->click();
        } else if (op == "update") {
            w().frameEditor().setCurrentRow(1);
            setSliders(w(), servosFor(555));
            formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("0555"));
            formWidget<QPushButton>(w(), "Button_UpdateAction")->click();
        } else if (op == "duration") {
            // What the table's editor does when a typed duration is committed.
            QVERIFY(model->setData(model->index(2, 2), QStringLiteral("0777")));
        } else if (op == "moveUp") {
            // Row 2 moves up here and row 0 moves down in the next branch, so running the two in
            // sequence does not simply cancel out.
            w().frameEditor().setCurrentRow(2);
            formWidget<QPushButton>(w(), "Button_MoveUpAction")->click();
        } else if (op == "moveDown") {
            w().frameEditor().setCurrentRow(0);
            formWidget<QPushButton>(w(), "Button_MoveDownAction")->click();
        } else if (op == "delete") {
            w().frameEditor().setCurrentRow(1);
            formWidget<QPushButton>(w(), "Button_DelectAction")->click();
        } else if (op == "deleteAll") {
            formWidget<QPushButton>(w(), "Button_DelectAllAction")->click();
        } else if (op == "readAngles") {
            formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("0321"));
            // As the robot reports them after Read Angles.
            emit w().session().positionsRead({2300, 900, 500, 1900, 2500, 1100, 700, 2100});
        } else if (op == "open" || op == "append") {
            // Both operations write their own file first and differ in the frames, the button and
            // the save question. Open uses durations 71 to 73, append 61 and 62, so the source of
            // a frame can be told from its duration.
            const bool append = op == "append";
            const QString file = path(op + QStringLiteral(".rob"));
            writeBytes(file, ActionDocument::write(append ? QList<ActionInfo>{frameOf(61), frameOf(62)}
                                                          : QList<ActionInfo>{frameOf(71), frameOf(72), frameOf(73)})
                                 .toUtf8());
            // Only opening over unsaved changes is expected to ask. Queuing the question for an
            // unmodified document would leave it pending and fail cleanup().
            if (!append && w().documentSession().isModified())
                dialogs->expectSaveChanges(QMessageBox::Discard);
            dialogs->expectOpenFile(file);
            (append ? formWidget<QPushButton>(w(), "Button_TandemActionGroup")
                    : formWidget<QPushButton>(w(), "Button_OpenActionGroup"))
                ->click();
        } else if (op == "load") {
            QString error;
            // Loads text straight into the session, with no file and no dialog involved, so
            // nothing is queued here even when the document is modified.
            QVERIFY(w().documentSession().loadDocumentText(
                ActionDocument::write({frameOf(81), frameOf(82), frameOf(83), frameOf(84)}), &error));
        } else if (op == "paste") {
            QGuiApplication::clipboard()->setText(ActionDocument::write({frameOf(11), frameOf(12)}));
            w().frameEditor().setCurrentRow(0);
            trigger("actionPaste");
        } else if (op == "cut") {
            // Rows 0 and 2 are not adjacent, so undoing the cut has to put two separated frames
            // back into their own places.
            selectTableRows(w(), {0, 2});
            trigger("actionCut");
        } else if (op == "duplicate") {
            selectTableRows(w(), {1, 2});
            trigger("actionDuplicate");
        } else if (op == "mirror") {
            selectTableRows(w(), {0, 1});
            trigger("actionMirror");
        } else {
            // Catches a misspelt name in a data row. QFAIL leaves only edit(), which is why
            // roundTrip() asks currentTestFailed() afterwards.
            QFAIL(qPrintable(QStringLiteral("no edit ") + op));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Resources linked in from a static library are not registered unless this macro names
        // them. It runs before the language tables are loaded.
        Q_INIT_RESOURCE(resource);
        LanguageTool::loadTables();
        // Redirects the standard paths to test locations, so the windows created later do not
        // touch the user's own settings and data found through them.
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        // The dialog script exists before the window is built and, in cleanup(), outlives it.
        dialogs = std::make_unique<ExpectedDialogs>();
        window = std::make_unique<MainWindow>();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void cleanup()
    {
        // The results are copied out before the objects go, and checked only after all three are
        // destroyed. A failing QVERIFY2 returns at once, so checking first would skip the teardown
        // and carry the old window into the next init().
        const QStringList failures = dialogs->failures();
        const int pending = dialogs->pending();
        window.reset();
        dialogs.reset();
        dir.reset();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QCOMPARE(pending, 0);
    }

    // Each row is a sequence run on one window, so order matters: the first adds supply the rows
    // that later edits address, and "deleteAll" is followed by something that fills the table
    // again. An edit that would leave the table as it was cannot be listed, because roundTrip()
    // rejects it.
    void roundTrip_data()
    {
        QTest::addColumn<QStringList>("edits");
        QTest::newRow("the buttons") << QStringList{"add",        "add",       "add",    "add",      "insert",
                                                    "update",     "duration",  "moveUp", "moveDown", "delete",
                                                    "readAngles", "deleteAll", "add"};
        QTest::newRow("the clipboard") << QStringList{"add",       "add",    "add",   "add",      "paste", "cut",
                                                      "duplicate", "mirror", "paste", "duration", "cut"};
        QTest::newRow("files") << QStringList{"add",      "add",  "open",     "add",       "append",
                                              "duration", "load", "moveDown", "deleteAll", "open"};
        QTest::newRow("everything") << QStringList{
            "add", "add",        "add",       "add",    "open",     "paste",  "insert", "mirror",    "append", "update",
            "cut", "readAngles", "duplicate", "moveUp", "duration", "delete", "load",   "deleteAll", "add"};
    }

    void roundTrip()
    {
        QFETCH(QStringList, edits);
        // Holds one state more than there are edits: states.at(i) is the table before edit i and
        // states.at(i + 1) the table after it. The 13 edits of "the buttons" give 14 states.
        QList<TableState> states{tableState(w())};
        for (const QString &op : edits) {
            const int steps = stack().count();
            edit(op);
            if (QTest::currentTestFailed())
                return;
            // A count that stays the same would mean the edit was merged into the previous step or
            // never recorded; a larger jump would mean one user action needs several undos. The
            // stack is at its top here, so no redo steps are dropped to blur the count.
            QVERIFY2(stack().count() == steps + 1,
                     qPrintable(op + QStringLiteral(" made %1 steps").arg(stack().count() - steps)));
            const TableState after = tableState(w());
            // Without this check, an edit that did nothing would pass the undo and redo
            // comparisons below unnoticed.
            QVERIFY2(after != states.last(), qPrintable(op + QStringLiteral(" changed nothing")));
            states << after;
        }
        // Walks backwards, so undoing edit i must give the table from just before it. With 13
        // edits the first undo is compared with states.at(12) and the last with states.at(0), the
        // empty start.
        for (int i = edits.size() - 1; i >= 0; --i) {
            trigger("actionUndo");
            QVERIFY2(tableState(w()) == states.at(i),
                     qPrintable(QStringLiteral("undo of %1: %2, expected %3")
                                    .arg(edits.at(i), describe(tableState(w())), describe(states.at(i)))));
        }
        // As many undos as edits must empty the stack; a step left over would be one that no edit
        // accounted for.
        QVERIFY(!stack().canUndo());
        for (int i = 0; i < edits.size(); ++i) {
            trigger("actionRedo");
            QVERIFY2(tableState(w()) == states.at(i + 1),
                     qPrintable(QStringLiteral("redo of %1: %2, expected %3")
                                    .arg(edits.at(i), describe(tableState(w())), describe(states.at(i + 1)))));
        }
        QVERIFY(!stack().canRedo());
        // The label is separate from the table, so it is compared on its own with the total
        // computed from the redone frames.
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), totalDurationText(w().document().frames()));
    }

    void undoOfOpenBringsBackFramesAndFile_data()
    {
        QTest::addColumn<bool>("append");
        QTest::newRow("open") << false;
        QTest::newRow("append") << true;
    }

    // Opening and appending treat the file differently. Open makes second.rob the current file and
    // leaves the document unmodified; append keeps first.rob as the file to save to, shows
    // second.rob in the label and counts as a change.
    void undoOfOpenBringsBackFramesAndFile()
    {
        QFETCH(bool, append);
        const QString first = path(QStringLiteral("first.rob"));
        const QString second = path(QStringLiteral("second.rob"));
        writeBytes(first, ActionDocument::write({frameOf(1), frameOf(2)}).toUtf8());
        writeBytes(second, ActionDocument::write({frameOf(3)}).toUtf8());
        dialogs->expectOpenFile(first);
        formWidget<QPushButton>(w(), "Button_OpenActionGroup")->click();
        // This unsaved frame makes the document modified, so open has a save question to answer
        // and undo has a modified state to return to.
        addTypedFrames(w(), {QStringLiteral("0010")});
        const TableState before = tableState(w());

        if (!append)
            dialogs->expectSaveChanges(QMessageBox::Discard);
        dialogs->expectOpenFile(second);
        (append ? formWidget<QPushButton>(w(), "Button_TandemActionGroup")
                : formWidget<QPushButton>(w(), "Button_OpenActionGroup"))
            ->click();
        QCOMPARE(w().documentSession().currentFile(), append ? first : second);
        QCOMPARE(formWidget<QLabel>(w(), "filePathLabel")->text(), second);
        QCOMPARE(w().documentSession().isModified(), append);

        trigger("actionUndo");
        QVERIFY2(tableState(w()) == before, qPrintable(describe(tableState(w()))));
        QCOMPARE(w().documentSession().currentFile(), first);
        QCOMPARE(formWidget<QLabel>(w(), "filePathLabel")->text(), first);
        QVERIFY(w().windowTitle().contains(QStringLiteral("first.rob")));
        // Undo returns to first.rob plus the typed frame, which was never saved, so the document
        // has to count as modified again.
        QVERIFY(w().documentSession().isModified());

        trigger("actionRedo");
        QCOMPARE(w().documentSession().currentFile(), append ? first : second);
        QCOMPARE(formWidget<QLabel>(w(), "filePathLabel")->text(), second);
        // Back at the opened file exactly.
        QCOMPARE(w().documentSession().isModified(), append);
    }

    // Follows a document through a file, then text without a file, a save elsewhere and an undo.
    // The current file must travel with the undo step just as the frames do.
    void loadedTextBelongsToNoFile()
    {
        // A group that comes from no file (fetched from the robot) must not be saved over the
        // file that was open.
        const QString file = path(QStringLiteral("walk.rob"));
        writeBytes(file, ActionDocument::write({frameOf(1), frameOf(2)}).toUtf8());
        dialogs->expectOpenFile(file);
        formWidget<QPushButton>(w(), "Button_OpenActionGroup")->click();
        QString error;
        QVERIFY(w().documentSession().loadDocumentText(ActionDocument::write({frameOf(9)}), &error));
        QCOMPARE(durations(w()), QList<qint64>{9});
        QCOMPARE(w().documentSession().currentFile(), QString());
        QCOMPARE(formWidget<QLabel>(w(), "filePathLabel")->text(), QString());
        // Qt keeps the "[*]" placeholder in the title and shows the modified mark in its place.
        // The exact comparison also proves that no file name is left in the title.
        QCOMPARE(w().windowTitle(), QStringLiteral("Strider V1.1[*]"));
        QVERIFY(w().documentSession().isModified());
        const QString other = path(QStringLiteral("other.rob"));
        // With no current file, Save has to ask for one. Saving silently to walk.rob would leave
        // this expectation pending and change the bytes compared below.
        dialogs->expectSaveFile(other);
        formWidget<QPushButton>(w(), "Button_SaveActionGroup")->click();
        QCOMPARE(readBytes(file), ActionDocument::write({frameOf(1), frameOf(2)}).toUtf8());
        QCOMPARE(readBytes(other), ActionDocument::write({frameOf(9)}).toUtf8());
        // Undone: the file's frames, and the file, again.
        trigger("actionUndo");
        // The extra parentheses are needed: the preprocessor would otherwise take the comma inside
        // the braces as a separator between macro arguments.
        QCOMPARE(durations(w()), (QList<qint64>{1, 2}));
        QCOMPARE(w().documentSession().currentFile(), file);
        QCOMPARE(formWidget<QLabel>(w(), "filePathLabel")->text(), file);
        // Text that is no group changes nothing and says why.
        const int steps = stack().count();
        // Two kinds of bad text give two messages: valid JSON with an empty action list, and text
        // that is not JSON at all. Both calls return false and must leave the frames and the step
        // count alone.
        QVERIFY(!w().documentSession().loadDocumentText(QStringLiteral("{\"Actions\": []}"), &error));
        QCOMPARE(error, w().message(QStringLiteral("file_no_frames")));
        QVERIFY(!w().documentSession().loadDocumentText(QStringLiteral("nothing"), &error));
        QCOMPARE(error, w().message(QStringLiteral("file_not_json")));
        QCOMPARE(stack().count(), steps);
        QCOMPARE(durations(w()), (QList<qint64>{1, 2}));
    }

    // Typing into one duration cell yields one step, however many values are committed on the way.
    // The row decides whether a change joins the previous step.
    void durationEditsOfOneRowMerge()
    {
        addFrames(w(), {100, 200, 300});
        QAbstractItemModel *model = formWidget<QTableView>(w(), "tableWidget")->model();
        const int steps = stack().count();
        const TableState before = tableState(w());
        // Commits 2, 25 and 250 to row 1, as if typed digit by digit. One undo must later go from
        // 250 straight back to 200, not to 25.
        for (const char *text : {"2", "25", "250"})
            QVERIFY(model->setData(model->index(1, 2), QString::fromLatin1(text)));
        QCOMPARE(stack().count(), steps + 1);
        QCOMPARE(durations(w()), (QList<qint64>{100, 250, 300}));

        // Another row is another step.
        QVERIFY(model->setData(model->index(2, 2), QStringLiteral("9")));
        QCOMPARE(stack().count(), steps + 2);
        trigger("actionUndo");
        QCOMPARE(durations(w()), (QList<qint64>{100, 250, 300}));
        trigger("actionUndo");
        QVERIFY(tableState(w()) == before);

        // Typed back to what it was: no step at all.
        trigger("actionRedo");
        // From here index() is checked, not count(): the undone edit of row 2 still sits on the
        // stack as a redo step and is counted, while the index tells how many steps are applied.
        QCOMPARE(stack().index(), steps + 1);
        // Setting 7 discards the pending redo and pushes a new step. Setting 300, the value before
        // it, merges into that step and cancels it, so the index falls back to steps + 1.
        QVERIFY(model->setData(model->index(2, 2), QStringLiteral("7")));
        QVERIFY(model->setData(model->index(2, 2), QStringLiteral("300")));
        QCOMPARE(stack().index(), steps + 1);
        QCOMPARE(cellText(2), QStringLiteral("300"));
        // The same text again is no change.
        QVERIFY(model->setData(model->index(0, 2), QStringLiteral("100")));
        QCOMPARE(stack().index(), steps + 1);
    }

    void thousandStepsKept()
    {
        // Each add is a step; the oldest beyond the limit are dropped.
        for (int i = 0; i < 1005; ++i)
            w().frameEditor().addFrame();
        QCOMPARE(w().document().count(), 1005);
        QVERIFY(stack().undoLimit() >= 1000);
        // Holds only for a limit from 1000 to 1005, since 1005 steps are pushed. It also rules out
        // a limit of 0, which means unlimited in Qt.
        QCOMPARE(stack().count(), stack().undoLimit());
        while (stack().canUndo())
            trigger("actionUndo");
        // Frames whose steps were dropped can no longer be undone and stay in the table: with a
        // limit of 1000, five of the 1005 remain.
        QCOMPARE(w().document().count(), 1005 - stack().undoLimit());
    }

    void refusedDuringOnlineRun()
    {
        addFrames(w(), {100, 200});
        // One undo leaves the 100 frame applied and the 200 frame waiting for redo, so the stack
        // has a step in both directions when the run starts.
        trigger("actionUndo");
        const TableState before = tableState(w());
        forceOnlineRun(w());
        QVERIFY(w().session().isOnlineRunning());
        trigger("actionUndo");
        trigger("actionRedo");
        QVERIFY(tableState(w()) == before);
        for (const char *name : {"actionPaste", "actionCut", "actionDuplicate", "actionMirror"}) {
            selectTableRows(w(), {0});
            // The clipboard is refilled with a valid frame on each pass, so a paste is not turned
            // down merely for having nothing to insert.
            QGuiApplication::clipboard()->setText(ActionDocument::write({frameOf(5)}));
            trigger(name);
            QVERIFY2(tableState(w()) == before, name);
        }
        w().session().stopOnlineRun();
        QVERIFY(!w().session().isOnlineRunning());
        // Pushing any new step would have discarded the redo branch. That the 200 frame still
        // comes back shows the refused edits left the stack untouched.
        trigger("actionRedo");
        QCOMPARE(durations(w()), (QList<qint64>{100, 200}));
    }

    void markerAndRunHighlightAreNoSteps()
    {
        addFrames(w(), {100, 200, 300});
        const int index = stack().index();
        w().frameEditor().setCurrentRow(0);
        w().frameEditor().setCurrentRow(2);
        selectTableRows(w(), {1});
        QCOMPARE(stack().index(), index);
        // Count equal to index means nothing is waiting for redo either, so moving the marker and
        // selecting rows neither added steps nor undid any.
        QCOMPARE(stack().count(), index);
    }

    void undoShowsTheRowItChanged()
    {
        addFrames(w(), {100, 200, 300, 400});
        w().frameEditor().setCurrentRow(2);
        formWidget<QPushButton>(w(), "Button_DelectAction")->click();
        // Moves the marker away from the deleted row, so that finding it on row 2 after the undo
        // can only come from the undo itself.
        w().frameEditor().setCurrentRow(0);
        trigger("actionUndo");
        QCOMPARE(durations(w()), (QList<qint64>{100, 200, 300, 400}));
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), 2);
        QCOMPARE(markedRows(w()), QList<int>{2});
        w().frameEditor().setCurrentRow(3);
        // The frame goes from row 3 to row 2, and the marker follows it: row 2 after the move, 3
        // after the undo, 2 again after the redo.
        formWidget<QPushButton>(w(), "Button_MoveUpAction")->click();
        QCOMPARE(markedRows(w()), QList<int>{2});
        trigger("actionUndo");
        QCOMPARE(markedRows(w()), QList<int>{3});
        trigger("actionRedo");
        QCOMPARE(markedRows(w()), QList<int>{2});
    }

    void actionTextsNameTheStep()
    {
        // Switches away from index 0, which is "cn", so that going back to it later is a real
        // language change with a step already on the stack.
        formWidget<QComboBox>(w(), "lanComboBox")->setCurrentIndex(1);
        QAction *undo = windowAction(w(), "actionUndo");
        QAction *redo = windowAction(w(), "actionRedo");
        QVERIFY(!undo->isEnabled());
        QCOMPARE(undo->text(), w().message(QStringLiteral("action_undo")));
        addFrames(w(), {100});
        QVERIFY(undo->isEnabled());
        QCOMPARE(undo->text(),
                 w().message(QStringLiteral("action_undo_named"), w().message(QStringLiteral("edit_add"))));
        undo->trigger();
        QVERIFY(!undo->isEnabled());
        QVERIFY(redo->isEnabled());
        QCOMPARE(redo->text(),
                 w().message(QStringLiteral("action_redo_named"), w().message(QStringLiteral("edit_add"))));
        // The other language names it in its own words.
        formWidget<QComboBox>(w(), "lanComboBox")->setCurrentIndex(0);
        QCOMPARE(w().language(), QStringLiteral("cn"));
        // The named caption is a template whose "{}" takes the step's name. Both parts must come
        // from the new language, so the step's name cannot stay fixed in the language used when
        // the edit was made.
        QCOMPARE(redo->text(),
                 LanguageTool::getTranslateStr(QStringLiteral("cn"), QStringLiteral("action_redo_named"))
                     .replace(QStringLiteral("{}"),
                              LanguageTool::getTranslateStr(QStringLiteral("cn"), QStringLiteral("edit_add"))));
        QCOMPARE(windowAction(w(), "actionCopy")->text(),
                 LanguageTool::getTranslateStr(QStringLiteral("cn"), QStringLiteral("action_copy")));
    }

    // The "undo" column holds the full expected caption, which for "move down" is a redo caption.
    // Its first word tells the test which of the two actions to look at.
    void undoCaptionsReadAsCommands_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("undo");
        QTest::newRow("move up") << "actionMoveUp"
                                 << "Undo Move Up";
        QTest::newRow("move down") << "actionMoveDown"
                                   << "Redo Move Down";
        QTest::newRow("delete") << "actionDelete"
                                << "Undo Delete";
    }

    void undoCaptionsReadAsCommands()
    {
        QFETCH(QString, step);
        QFETCH(QString, undo);
        formWidget<QComboBox>(w(), "lanComboBox")->setCurrentIndex(1);
        addFrames(w(), {100, 200, 300});
        // The middle of three rows can move either way, so all the listed steps have an effect.
        w().frameEditor().setCurrentRow(1);
        trigger(qPrintable(step));
        if (undo.startsWith(QLatin1String("Redo"))) {
            trigger("actionUndo");
            QCOMPARE(windowAction(w(), "actionRedo")->text(), undo);
        } else {
            QCOMPARE(windowAction(w(), "actionUndo")->text(), undo);
        }
    }

    void keyboardUndoAndRedo_data()
    {
        QTest::addColumn<QKeySequence>("redoKey");
        QTest::newRow("Ctrl+Shift+Z") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
        QTest::newRow("Ctrl+Y") << QKeySequence(Qt::CTRL | Qt::Key_Y);
    }

    void keyboardUndoAndRedo()
    {
        QFETCH(QKeySequence, redoKey);
        addFrames(w(), {100, 200});
        w().show();
        // Key shortcuts are delivered only in an active window, so the test waits for activation
        // before sending keys.
        QApplication::setActiveWindow(&w());
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        formWidget<QTableView>(w(), "tableWidget")->setFocus();
        QTest::keySequence(formWidget<QTableView>(w(), "tableWidget"), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(durations(w()), QList<qint64>{100});
        QTest::keySequence(formWidget<QTableView>(w(), "tableWidget"), redoKey);
        QCOMPARE(durations(w()), (QList<qint64>{100, 200}));
        // In the duration field the keys edit the field, not the frames.
        formWidget<NumberEdit>(w(), "lineEdit_time")->setFocus();
        // The frame step is available here, so a shortcut that reached the window would remove the
        // 200 frame. The unchanged durations show that the focused field kept the key for itself.
        QTest::keySequence(formWidget<NumberEdit>(w(), "lineEdit_time"), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(durations(w()), (QList<qint64>{100, 200}));
    }

private:
    // Returns the duration text as the table shows it, which lets a test check the displayed cell
    // apart from the document's value.
    QString cellText(int row)
    {
        return formWidget<QTableView>(w(), "tableWidget")->model()->index(row, 2).data().toString();
    }
};

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
