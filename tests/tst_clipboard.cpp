// The clipboard, the mirror, the editor's keys and table menu, the marker under the keyboard.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

#include "window/mainwindow.h"
#include "tests/support/formchild.h"
#include "tests/support/windowparts.h"
#include "core/document/actiondocument.h"
#include "core/document/mirror.h"
#include "core/document/recentfiles.h"
#include "core/document/framedocument.h"
#include "core/i18n/languageTool.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/frametable.h"
#include "window/components.h"

namespace {

// The clipboard belongs to the application, not to a window, so this one reader serves the tests
// that copy in one MainWindow and paste in another.
QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Replaces whatever the clipboard held. init() calls it with an empty string, because clipboard
// text outlives the window of the test that put it there.
void setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

// Flag, kind and exact text must all match, so a success toast with the same words does not count.
// The notifier's state is read instead of the screen, so the window need not be shown for this
// check.
bool errorToastShown(const MainWindow &w, const QString &text)
{
    return w.notifier().toastTip()->isShow && w.notifier().toastTip()->kind == QLatin1String("error") &&
           w.notifier().toastTip()->tipLabel->text() == text;
}

} // namespace

// QtTest calls init() before and cleanup() after every test function, and again for each data row,
// so each row starts with a new window, a new directory and no expected dialogs.
class TestClipboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<ExpectedDialogs> dialogs;
    std::unique_ptr<MainWindow> window;
    // A new directory for each test, so file names such as two.rob or kept.rob cannot meet a file
    // left by an earlier row.
    std::unique_ptr<QTemporaryDir> dir;

    MainWindow &w() { return *window; }
    QString path(const QString &name) const { return dir->filePath(name); }
    // QVERIFY2 returns from this helper only, not from the test that called it: after a missing
    // action the test is marked as failed but runs on to its next line.
    void trigger(const char *action)
    {
        QAction *a = windowAction(w(), action);
        QVERIFY2(a, action);
        a->trigger();
    }
    // Needed before any test that sets the focus or sends keys and clicks to the table, as a
    // widget gets the keyboard focus only in an active window. As in trigger(), a failed wait ends
    // this helper and not its caller.
    void showActive()
    {
        w().show();
        QApplication::setActiveWindow(&w());
        QVERIFY(QTest::qWaitForWindowActive(&w()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Registers the compiled-in resources by hand, which Qt requires when they are linked in
        // from a static library.
        Q_INIT_RESOURCE(resource);
        LanguageTool::loadTables();
        // Points QStandardPaths at separate test locations, so that what is stored through it
        // stays out of the user's own directories. It has to be set before the first window is
        // made in init().
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        dialogs = std::make_unique<ExpectedDialogs>();
        window = std::make_unique<MainWindow>();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        setClipboardText(QString());
    }

    void cleanup()
    {
        // Both results are copied out before the teardown and checked after it. A failing QVERIFY2
        // returns at once, so a check placed first would skip the resets and leave the old window
        // standing.
        const QStringList failures = dialogs->failures();
        const int pending = dialogs->pending();
        // The window goes while the expected dialogs and the directory still exist, the reverse of
        // the order in which a user of them would have to be built.
        window.reset();
        dialogs.reset();
        dir.reset();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // An expectation still pending fails the test too, so a dialog announced with an expect
        // call has to have come up by the end.
        QCOMPARE(pending, 0);
    }

    // ---- clipboard ----

    void copyGivesTheSavedDocument()
    {
        // Each typed frame is one undo step, which gives the 4 steps counted at the end of this
        // test.
        addTypedFrames(w(), {"0100", "200", "300", "400"});
        // Rows count from zero: 1 and 3 hold 200 and 400. The selection has a gap, and the copy
        // must not fill it with the 300 between them.
        selectTableRows(w(), {1, 3});
        trigger("actionCopy");
        QCOMPARE(clipboardText(), ActionDocument::write({frameOf(200), frameOf(400)}));
        // Exactly what saving those frames writes.
        auto other = std::make_unique<MainWindow>();
        other->frameEditor().setCurrentRow(-1);
        windowAction(*other, "actionPaste")->trigger();
        const QString file = path(QStringLiteral("two.rob"));
        // The answer must be registered before the click, since the click itself brings up the
        // file dialog.
        dialogs->expectSaveFile(file);
        formWidget<QPushButton>(*other, "Button_SaveActionGroup")->click();
        // Compared byte for byte, so spacing, line ends and encoding must agree as well, not just
        // the frames that come out of parsing.
        QCOMPARE(readBytes(file), clipboardText().toUtf8());
        // Copying is no change.
        QCOMPARE(w().documentSession().undoStack().count(), 4);
    }

    void pasteIntoAnotherWindow()
    {
        addFrames(w(), {100, 200, 300});
        selectTableRows(w(), {0, 2});
        trigger("actionCopy");
        // A second window in the same process reads the same clipboard, while its document and
        // undo steps are its own.
        MainWindow other;
        addFrames(other, {7, 8});
        // With row 0 current the frames go in after 7. The rows copied from the first window were
        // 0 and 2, so 100 and 300 arrive next to each other.
        other.frameEditor().setCurrentRow(0);
        windowAction(other, "actionPaste")->trigger();
        QCOMPARE(durations(other), (QList<qint64>{7, 100, 300, 8}));
        QCOMPARE(other.document().frames().at(1), frameOf(100));
        QCOMPARE(other.document().frames().at(2), frameOf(300));
        QVERIFY(other.documentSession().isModified());
        // Paste leaves the clipboard as it was: a second paste gives the same frames again.
        windowAction(other, "actionPaste")->trigger();
        // The first paste left its first frame, row 1, current. The second paste therefore goes in
        // after that row and splits the first pair: 7, 100, then 100, 300, then 300, 8.
        QCOMPARE(durations(other), (QList<qint64>{7, 100, 100, 300, 300, 8}));
    }

    // Shows that pasting parses the text instead of comparing it with what write() produces. A
    // JSON number cannot begin with zeros, so the 0020 in the literal is turned into 20 before it
    // reaches the clipboard.
    void pasteTextFromAnEditor()
    {
        // Written by hand: other spacing, CRLF line ends, keys in another order.
        setClipboardText(QStringLiteral("{\r\n \"Actions\": [ {\"Servos\": [1,2,3,4,5,6,7,8], \"Duration\": 15},\r\n"
                                        "  {\"Duration\": 0020, \"Servos\": [8,7,6,5,4,3,2,1]} ]\r\n}\r\n")
                             .replace(QStringLiteral("0020"), QStringLiteral("20")));
        trigger("actionPaste");
        // The durations 15 and 20 and the servo values 1 to 8 arrive unchanged, although the
        // duration field's arrow keys would stop at 30: a paste does not pull values into the
        // range of the input fields.
        QCOMPARE(w().document().frames(),
                 (QList<ActionInfo>{frameOf(15, {1, 2, 3, 4, 5, 6, 7, 8}), frameOf(20, {8, 7, 6, 5, 4, 3, 2, 1})}));
    }

    void pastePlace_data()
    {
        QTest::addColumn<int>("current"); // -1: none
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<int>("first"); // the first pasted row
        // With three frames, current row c gives c + 1 as the first pasted row. No current row
        // behaves like the last one: both give row 3.
        QTest::newRow("no current row: at the end") << -1 << QList<qint64>{100, 200, 300, 1, 2} << 3;
        QTest::newRow("after the first") << 0 << QList<qint64>{100, 1, 2, 200, 300} << 1;
        QTest::newRow("after the middle") << 1 << QList<qint64>{100, 200, 1, 2, 300} << 2;
        QTest::newRow("after the last") << 2 << QList<qint64>{100, 200, 300, 1, 2} << 3;
    }

    void pastePlace()
    {
        QFETCH(int, current);
        QFETCH(QList<qint64>, after);
        QFETCH(int, first);
        addFrames(w(), {100, 200, 300});
        // After addFrames() a row may still be current, so the -1 case clears it with an invalid
        // index set on the view.
        if (current < 0)
            formWidget<QTableView>(w(), "tableWidget")->setCurrentIndex(QModelIndex());
        else
            w().frameEditor().setCurrentRow(current);
        setClipboardText(ActionDocument::write({frameOf(1), frameOf(2)}));
        trigger("actionPaste");
        QCOMPARE(durations(w()), after);
        // Both pasted rows are selected, but just the first becomes current and carries the
        // marker. A next paste therefore lands between them.
        QCOMPARE(selectedRows(w()), (QList<int>{first, first + 1}));
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), first);
        QCOMPARE(markedRows(w()), QList<int>{first});
        // The total is worked out from the document's frames as they are now, so a label that was
        // not refreshed by the paste fails here.
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), totalDurationText(w().document().frames()));
    }

    void pasteOfOtherTextChangesNothing_data()
    {
        // An empty reasonValue means the reason's message takes no argument; the test then calls
        // message() with the key alone.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reasonKey");
        QTest::addColumn<QString>("reasonValue");
        QTest::newRow("empty clipboard") << QString() << "file_not_json"
                                         << "";
        QTest::newRow("a number") << "1000 1500"
                                  << "file_not_json"
                                  << "";
        QTest::newRow("prose") << "Frames: see the robot"
                               << "file_not_json"
                               << "";
        QTest::newRow("no Actions") << R"({"Frames": []})"
                                    << "file_no_actions"
                                    << "";
        // The first frame is complete and the second has one servo value instead of eight. The
        // reported number counts from one, hence "2", and the good first frame must not be pasted
        // by itself.
        QTest::newRow("second frame short")
            << R"({"Actions": [{"Duration": 5, "Servos": [1,1,1,1,1,1,1,1]}, {"Duration": 5, "Servos": [1]}]})"
            << "file_bad_frame"
            << "2";
        // This text parses and has its Actions list, but an empty list is still refused with a
        // reason of its own, so a paste cannot succeed without adding a row.
        QTest::newRow("no frames") << R"({"Actions": []})"
                                   << "file_no_frames"
                                   << "";
    }

    void pasteOfOtherTextChangesNothing()
    {
        QFETCH(QString, text);
        QFETCH(QString, reasonKey);
        QFETCH(QString, reasonValue);
        addFrames(w(), {100, 200});
        const QString file = path(QStringLiteral("kept.rob"));
        // The document is saved first to clear its modified state. Otherwise the two added frames
        // would keep it modified, and the check after the failed paste could not tell whether the
        // paste had touched it.
        dialogs->expectSaveFile(file);
        formWidget<QPushButton>(w(), "Button_SaveActionGroup")->click();
        const TableState before = tableState(w());
        const int steps = w().documentSession().undoStack().count();
        setClipboardText(text);
        trigger("actionPaste");
        QVERIFY(tableState(w()) == before);
        QCOMPARE(w().documentSession().undoStack().count(), steps);
        QVERIFY(!w().documentSession().isModified());
        // The reason is translated first and then placed inside the paste_fail message, so the
        // toast must carry both in the window's current language.
        const QString reason = reasonValue.isEmpty() ? w().message(reasonKey) : w().message(reasonKey, reasonValue);
        QVERIFY2(errorToastShown(w(), w().message(QStringLiteral("paste_fail"), reason)),
                 qPrintable(w().notifier().toastTip()->tipLabel->text()));
    }

    void cutTakesTheSelectedRows()
    {
        addTypedFrames(w(), {"0100", "200", "0300", "400", "500"});
        // The snapshot holds the cells as typed, "0100" and "0300" included, so the undo below has
        // to bring back the text and not merely the numbers.
        const TableState before = tableState(w());
        selectTableRows(w(), {0, 2, 3});
        trigger("actionCut");
        // The clipboard gets the durations as numbers: "0100" is written as 100. That is why a
        // later paste cannot restore the leading zeros, while undo can.
        QCOMPARE(clipboardText(), ActionDocument::write({frameOf(100), frameOf(300), frameOf(400)}));
        QCOMPARE(durations(w()), (QList<qint64>{200, 500}));
        // Five steps for the added frames and one for the cut: taking three separate rows is a
        // single step, so one undo returns them all.
        QCOMPARE(w().documentSession().undoStack().count(), 6);
        // Rows 0, 2 and 3 are gone, and the marker sits on the new row 0, which holds 200.
        QCOMPARE(markedRows(w()), QList<int>{0});
        trigger("actionUndo");
        QVERIFY2(tableState(w()) == before, qPrintable(describe(tableState(w()))));
        // Cut and paste back in at the same place restores the frames (as numbers).
        trigger("actionRedo");
        // Undo and redo have left the clipboard alone, so it still holds the three cut frames.
        // Without a current row they are added at the end: 200, 500, then 100, 300, 400.
        formWidget<QTableView>(w(), "tableWidget")->setCurrentIndex(QModelIndex());
        trigger("actionPaste");
        QCOMPARE(durations(w()), (QList<qint64>{200, 500, 100, 300, 400}));
    }

    void duplicateCopiesAfterTheSelection()
    {
        addTypedFrames(w(), {"0100", "0200", "300", "400"});
        // Deliberately not a document: if duplicating went by way of the clipboard, this text
        // would be replaced and the comparison below would fail.
        const QString clipboard = QStringLiteral("not touched");
        setClipboardText(clipboard);
        selectTableRows(w(), {1, 2});
        trigger("actionDuplicate");
        // The copies of rows 1 and 2 go in as a block after the last selected row, not each one
        // behind its original, which would give 200, 200, 300, 300.
        QCOMPARE(durations(w()), (QList<qint64>{100, 200, 300, 200, 300, 400}));
        // Column 1 is the duration. The copy keeps the typed "0200", unlike a paste, which carries
        // numbers only.
        QCOMPARE(tableState(w()).cells.at(3).at(1), QStringLiteral("0200"));
        QCOMPARE(selectedRows(w()), (QList<int>{3, 4}));
        QCOMPARE(markedRows(w()), QList<int>{3});
        QCOMPARE(clipboardText(), clipboard);
        QCOMPARE(w().documentSession().undoStack().count(), 5);
    }

    // ---- mirror ----

    void mirrorKeepsTheGroupingRule()
    {
        // The partners and the sum come from the window's grouping switch itself: with it
        // on, moving servo n moves exactly one other servo, to sum - v.
        formWidget<SwitchButton>(w(), "groupBtn")->state = true;
        // All eight sliders go back to 1500 before each round, so any other slider that reads
        // something else after the move was moved by the grouping.
        for (int n = 1; n <= ActionInfo::servoCount; ++n) {
            setSliders(w(), {1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500});
            w().servoPanel().sliders().at(n - 1)->setValue(1700);
            QList<int> moved;
            for (int i = 0; i < ActionInfo::servoCount; ++i) {
                if (i != n - 1 && w().servoPanel().sliders().at(i)->value() != 1500)
                    moved << i + 1;
            }
            QCOMPARE(moved, QList<int>{Mirror::partner(n)});
            // The comparison above has already ended the test unless exactly one servo moved, so
            // first() has a value here. Servo numbers start at one and the slider list at zero,
            // hence the - 1.
            QCOMPARE(w().servoPanel().sliders().at(moved.first() - 1)->value(), Mirror::mirrorSum - 1700);
        }
        // A pose made with the switch on is its own mirror image: mirroring it is no step.
        setSliders(w(), {1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500});
        for (int n = 1; n <= 4; ++n)
            w().servoPanel().sliders().at(n - 1)->setValue(1000 + 100 * n);
        // The sliders now hold 1100, 1200, 1300 and 1400 for servos 1 to 4, and the grouping has
        // set the partners. The button stores this pose as frame 0.
        formWidget<QPushButton>(w(), "Button_AddAction")->click();
        const ActionInfo grouped = w().document().frame(0);
        QCOMPARE(Mirror::mirrored(grouped), grouped);
        selectTableRows(w(), {0});
        trigger("actionMirror");
        // The one step is the added frame. A mirror that changes nothing must not push a step, or
        // undo would appear to do nothing.
        QCOMPARE(w().documentSession().undoStack().count(), 1);
    }

    void mirrorOfTheSelectedFrames()
    {
        addTypedFrames(w(), {"0100", "200", "300"});
        const TableState before = tableState(w());
        selectTableRows(w(), {0, 2});
        trigger("actionMirror");
        QCOMPARE(w().document().frames(),
                 (QList<ActionInfo>{Mirror::mirrored(frameOf(100)), frameOf(200), Mirror::mirrored(frameOf(300))}));
        // Mirroring rewrites the servo values only; the duration keeps its typed form "0100".
        QCOMPARE(tableState(w()).cells.at(0).at(1), QStringLiteral("0100"));
        QCOMPARE(w().documentSession().undoStack().count(), 4);
        // The selection has survived the first mirror, so the same two rows are turned again.
        // Twice mirrored is the original pose, yet it counts as a fifth step and not as taking
        // back the fourth.
        trigger("actionMirror");
        QVERIFY(tableState(w()) == before);
        QCOMPARE(w().documentSession().undoStack().count(), 5);
    }

    // ---- keys, actions and the table menu ----

    void actionsWithTheirKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("undo") << "actionUndo" << QStringList{"Ctrl+Z"};
        // The order matters, since the whole list is compared and the first entry is the action's
        // primary shortcut.
        QTest::newRow("redo") << "actionRedo" << QStringList{"Ctrl+Shift+Z", "Ctrl+Y"};
        QTest::newRow("copy") << "actionCopy" << QStringList{"Ctrl+C"};
        QTest::newRow("cut") << "actionCut" << QStringList{"Ctrl+X"};
        QTest::newRow("paste") << "actionPaste" << QStringList{"Ctrl+V"};
        QTest::newRow("duplicate") << "actionDuplicate" << QStringList{"Ctrl+D"};
        QTest::newRow("mirror") << "actionMirror" << QStringList{"Ctrl+M"};
        QTest::newRow("delete") << "actionDelete" << QStringList{"Del"};
        QTest::newRow("move up") << "actionMoveUp" << QStringList{"Ctrl+Up"};
        QTest::newRow("move down") << "actionMoveDown" << QStringList{"Ctrl+Down"};
        QTest::newRow("open") << "actionOpen" << QStringList{"Ctrl+O"};
        QTest::newRow("save") << "actionSave" << QStringList{"Ctrl+S"};
        QTest::newRow("save as") << "actionSaveAs" << QStringList{"Ctrl+Shift+S"};
        // This action has no keys, so the shortcut loop in the test has nothing to look for, but
        // its text, tooltip and menus are still checked.
        QTest::newRow("append") << "actionAppend" << QStringList{};
    }

    void actionsWithTheirKeys()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, keys);
        QAction *action = w().findChild<QAction *>(name);
        QVERIFY(action);
        QStringList shortcuts;
        // Portable text spells the keys alike on every platform, which suits the fixed table. The
        // tooltip is compared with the native spelling further down.
        for (const QKeySequence &key : action->shortcuts())
            shortcuts << key.toString(QKeySequence::PortableText);
        QCOMPARE(shortcuts, keys);
        // Index 0 is Chinese and 1 English. Switching changes the action's text, so the tooltip
        // has to be built anew with the new text in front and the keys behind it.
        for (const int language : {0, 1}) {
            formWidget<QComboBox>(w(), "lanComboBox")->setCurrentIndex(language);
            QVERIFY(!action->text().isEmpty());
            QVERIFY2(action->toolTip().startsWith(action->text()), qPrintable(action->toolTip()));
            for (const QKeySequence &key : action->shortcuts())
                QVERIFY2(action->toolTip().contains(key.toString(QKeySequence::NativeText)),
                         qPrintable(action->toolTip()));
        }
        auto *menu = w().findChild<QMenu *>(QStringLiteral("tableMenu"));
        QVERIFY(menu);
        QVERIFY(menu->actions().contains(action));
        // Delete works only while the table or a child of it has the focus, so that the Del key in
        // the duration field removes a digit and not a frame. Such a shortcut needs the action to
        // be added to the table itself.
        if (name == QLatin1String("actionDelete")) {
            QCOMPARE(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
            QVERIFY(formWidget<QTableView>(w(), "tableWidget")->actions().contains(action));
        } else {
            QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
        }
        // Every one stands in a menu of the menu bar, which makes its keys work in the window.
        bool inMenuBar = false;
        // findChildren() searches at every depth, so an action in a submenu of the menu bar is
        // found too.
        for (const QMenu *top : w().menuBar()->findChildren<QMenu *>())
            inMenuBar = inMenuBar || top->actions().contains(action);
        QVERIFY(inMenuBar);
    }

    void tableSelectsSeveralRows()
    {
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->selectionBehavior(), QAbstractItemView::SelectRows);
        // With this policy the view emits customContextMenuRequested instead of handling the menu
        // itself. tableMenuOpensRecentFiles() emits that signal by hand.
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->contextMenuPolicy(), Qt::CustomContextMenu);
        addFrames(w(), {100, 200, 300});
        selectTableRows(w(), {0, 1, 2});
        QCOMPARE(selectedRows(w()), (QList<int>{0, 1, 2}));
        // The highlight of one row stays one row.
        w().frameEditor().setCurrentRow(1);
        QCOMPARE(selectedRows(w()), QList<int>{1});
    }

    void mouseSelectsSeveralRows()
    {
        addFrames(w(), {100, 200, 300, 400});
        showActive();
        // visualRect() answers in the coordinates of the viewport, so the click is sent to the
        // viewport and not to the table, whose headers would shift it.
        const auto click = [this](int row, Qt::KeyboardModifiers modifiers) {
            const QRect cell = formWidget<QTableView>(w(), "tableWidget")
                                   ->visualRect(formWidget<QTableView>(w(), "tableWidget")->model()->index(row, 4));
            QTest::mouseClick(formWidget<QTableView>(w(), "tableWidget")->viewport(), Qt::LeftButton, modifiers,
                              cell.center());
        };
        click(0, Qt::NoModifier);
        // A Ctrl click adds row 2 to the selection and also makes it current, so the marker moves
        // there while row 0 stays selected.
        click(2, Qt::ControlModifier);
        QCOMPARE(selectedRows(w()), (QList<int>{0, 2}));
        QCOMPARE(markedRows(w()), QList<int>{2});
        trigger("actionCopy");
        QCOMPARE(clipboardText(), ActionDocument::write({frameOf(100), frameOf(300)}));
        // The Shift click reaches from row 2, the last one clicked, to row 3. Row 0 was selected
        // separately and stays.
        click(3, Qt::ShiftModifier);
        QCOMPARE(selectedRows(w()), (QList<int>{0, 2, 3}));
        // A plain click is one row again.
        click(1, Qt::NoModifier);
        QCOMPARE(selectedRows(w()), QList<int>{1});
        QCOMPARE(markedRows(w()), QList<int>{1});
    }

    void tableMenuOpensRecentFiles()
    {
        const QString file = path(QStringLiteral("recent.rob"));
        writeBytes(file, ActionDocument::write({frameOf(5), frameOf(6)}).toUtf8());
        // The file exists and is remembered before startSession() runs, so the window starts with
        // the entry already recorded.
        RecentFiles::remember(file);
        w().startSession();
        showActive();
        auto *menu = w().findChild<QMenu *>(QStringLiteral("tableMenu"));
        auto *recent = w().findChild<QMenu *>(QStringLiteral("menuRecentFiles"));
        QVERIFY(menu && recent);
        QVERIFY(menu->actions().contains(recent->menuAction()));
        // Emitting the signal stands in for a right click at that point of the table.
        emit formWidget<QTableView>(w(), "tableWidget")->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(menu->isVisible());
        // An open popup takes mouse and keyboard input for itself, so it is closed before the test
        // goes on.
        menu->close();
        QAction *entry = nullptr;
        for (QAction *action : recent->actions()) {
            // Each entry carries its path as data, so it can be found whatever its visible text
            // looks like. The absolute path is compared because that is the stored form.
            if (action->data().toString() == QFileInfo(file).absoluteFilePath())
                entry = action;
        }
        QVERIFY(entry);
        QCOMPARE(recent->actions().first(), entry);
        // The extra frame makes the document modified, so opening the file must first ask about
        // saving. The answer is Discard, and the 100 is gone from the result.
        addFrames(w(), {100});
        dialogs->expectSaveChanges(QMessageBox::Discard);
        entry->trigger();
        QCOMPARE(durations(w()), (QList<qint64>{5, 6}));
        QCOMPARE(w().documentSession().currentFile(), file);
    }

    void markerFollowsTheKeyboard()
    {
        addFrames(w(), {100, 200, 300, 400});
        showActive();
        // The sliders get a pose of their own, so that a key press which loaded a frame into them
        // would show in the comparison further down.
        setSliders(w(), servosFor(1));
        w().frameEditor().setCurrentRow(0);
        formWidget<QTableView>(w(), "tableWidget")->setFocus();
        QTest::keyClick(formWidget<QTableView>(w(), "tableWidget"), Qt::Key_Down);
        QCOMPARE(markedRows(w()), QList<int>{1});
        QTest::keyClick(formWidget<QTableView>(w(), "tableWidget"), Qt::Key_Down);
        QTest::keyClick(formWidget<QTableView>(w(), "tableWidget"), Qt::Key_Up);
        QCOMPARE(markedRows(w()), QList<int>{1});
        // Ctrl+End jumps to the last cell of the table, here in row 3, instead of going one row at
        // a time.
        QTest::keyClick(formWidget<QTableView>(w(), "tableWidget"), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(markedRows(w()), QList<int>{3});
        // Tab past the last column goes on to the next row.
        w().frameEditor().setCurrentRow(1);
        // Column 10 is the last one, so the Tab that follows has to wrap to row 2.
        formWidget<QTableView>(w(), "tableWidget")
            ->setCurrentIndex(formWidget<QTableView>(w(), "tableWidget")->model()->index(1, 10));
        QTest::keyClick(formWidget<QTableView>(w(), "tableWidget"), Qt::Key_Tab);
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), 2);
        QCOMPARE(markedRows(w()), QList<int>{2});
        // The sliders were never loaded and no step was made.
        const Servos loaded = servosFor(1);
        QCOMPARE(sliderValues(w()), QList<int>(loaded.begin(), loaded.end()));
        QCOMPARE(w().documentSession().undoStack().count(), 4);

        // The keys act on that frame.
        QTest::keyClick(formWidget<QTableView>(w(), "tableWidget"), Qt::Key_Up);
        // Up has gone from row 2 to row 1, so Delete removes 200. Row 1 is then 300, and Ctrl+Down
        // swaps it with 400, which gives 100, 400, 300 with the marker on row 2.
        QTest::keyClick(formWidget<QTableView>(w(), "tableWidget"), Qt::Key_Delete);
        QCOMPARE(durations(w()), (QList<qint64>{100, 300, 400}));
        QTest::keyClick(formWidget<QTableView>(w(), "tableWidget"), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(durations(w()), (QList<qint64>{100, 400, 300}));
        QCOMPARE(markedRows(w()), QList<int>{2});
        setSliders(w(), servosFor(1));
        // Sliders and duration are filled before the Up key. The update then writes them to row 1,
        // which shows that moving there neither overwrote them nor left the old row as the target.
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("1"));
        QTest::keyClick(formWidget<QTableView>(w(), "tableWidget"), Qt::Key_Up);
        formWidget<QPushButton>(w(), "Button_UpdateAction")->click();
        QCOMPARE(w().document().frame(1), frameOf(1));
    }

    void durationFieldEditingKeys_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("clipboardAfter");
        // Builds a list with one key click; longer sequences start from it and append to it.
        const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTestEventList list;
            list.addKeyClick(k, m);
            return list;
        };
        QTestEventList homeDigit = key(Qt::Key_Home);
        homeDigit.addKeyClick(Qt::Key_7);
        // Home comes first, because the test puts the cursor at the end and End alone would prove
        // nothing.
        QTestEventList endDigit = key(Qt::Key_Home);
        endDigit.addKeyClick(Qt::Key_End);
        endDigit.addKeyClick(Qt::Key_7);
        QTestEventList selectAllDigit = key(Qt::Key_A, Qt::ControlModifier);
        selectAllDigit.addKeyClick(Qt::Key_5);
        QTestEventList selectAllCopy = key(Qt::Key_A, Qt::ControlModifier);
        selectAllCopy.addKeyClick(Qt::Key_C, Qt::ControlModifier);
        // From the start of "1000", two Shift+Right select "10". The cut leaves "00" in the field
        // and "10" on the clipboard.
        QTestEventList shiftSelect = key(Qt::Key_Home);
        shiftSelect.addKeyClick(Qt::Key_Right, Qt::ShiftModifier);
        shiftSelect.addKeyClick(Qt::Key_Right, Qt::ShiftModifier);
        shiftSelect.addKeyClick(Qt::Key_X, Qt::ControlModifier);
        QTestEventList homeDelete = key(Qt::Key_Home);
        homeDelete.addKeyClick(Qt::Key_Delete);

        QTest::newRow("home then digit") << "" << homeDigit << "71000"
                                         << "";
        QTest::newRow("end then digit") << "" << endDigit << "10007"
                                        << "";
        QTest::newRow("select all then digit") << "" << selectAllDigit << "5"
                                               << "";
        QTest::newRow("select all and copy") << "" << selectAllCopy << "1000"
                                             << "1000";
        QTest::newRow("shift-select and cut") << "" << shiftSelect << "00"
                                              << "10";
        QTest::newRow("delete at home") << "" << homeDelete << "000"
                                        << "";
        // "25" goes in at the end of "1000" and gives 100025. The paste is not cut down to the
        // field's maximum of 30000.
        QTest::newRow("paste digits") << "25" << key(Qt::Key_V, Qt::ControlModifier) << "100025"
                                      << "25";
        // One letter spoils the whole paste: the digits 1 and 2 are not taken out of "12a".
        QTest::newRow("paste of other text") << "12a" << key(Qt::Key_V, Qt::ControlModifier) << "1000"
                                             << "12a";
        // A copied document is refused by the field and must not reach the table either, although
        // the window's own paste action has the same keys.
        QTest::newRow("paste of a document")
            << ActionDocument::write({frameOf(1)}) << key(Qt::Key_V, Qt::ControlModifier) << "1000"
            << ActionDocument::write({frameOf(1)});
    }

    void durationFieldEditingKeys()
    {
        QFETCH(QString, clipboard);
        QFETCH(QTestEventList, keys);
        QFETCH(QString, expected);
        QFETCH(QString, clipboardAfter);
        addFrames(w(), {100});
        showActive();
        setClipboardText(clipboard);
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("1000"));
        formWidget<NumberEdit>(w(), "lineEdit_time")->setFocus();
        // Puts the cursor behind the last digit and drops any selection, so each row starts from
        // the same state and a first digit cannot replace the text.
        formWidget<NumberEdit>(w(), "lineEdit_time")->end(false);
        keys.simulate(formWidget<NumberEdit>(w(), "lineEdit_time"));
        QCOMPARE(formWidget<NumberEdit>(w(), "lineEdit_time")->text(), expected);
        QCOMPARE(clipboardText(), clipboardAfter);
        // None of these keys reached the frames.
        QCOMPARE(durations(w()), QList<qint64>{100});
        // The single step is the added frame; a key that slipped through to a window action would
        // have added another.
        QCOMPARE(w().documentSession().undoStack().count(), 1);
    }

private:
    // Reads the sliders in servo order into a plain list, which QCOMPARE can compare and print.
    static QList<int> sliderValues(const MainWindow &window)
    {
        QList<int> values;
        for (QSlider *slider : window.servoPanel().sliders())
            values << slider->value();
        return values;
    }
};

// QTEST_MAIN supplies a main() with the QApplication that widgets need. The moc output is included
// below it because the Q_OBJECT class stands in this source file and not in a header.
QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
