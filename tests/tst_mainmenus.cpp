// labels: threaded
// The main window's commands: every action in a menu, with its keys, a tooltip and a
// status tip in both languages; the toolbar; the form's buttons as faces of the same
// actions; the status bar and the message log; the list of shortcuts; and what the window
// remembers between runs.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QDockWidget>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>

#include "core/i18n/languageTool.h"
#include "engine/portlist.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/frametable.h"
#include "tests/support/robotsim.h"
#include "tests/support/testwindow.h"
#include "tests/support/windowparts.h"
#include "window/previewwindow.h"
#include "window/usersettings.h"

namespace {

// Drives the main window as a user would: each test builds a MainWindow, finds its parts by object
// name, triggers actions or clicks buttons and compares what labels, lists, docks or the document
// then show. Index 0 of lanComboBox is Chinese and 1 is English, and the texts are checked in
// both. Dialogs get their answers from ExpectedDialogs, which has to be told what to expect before
// the action is triggered. User settings outlive a window, so initTestCase moves them to a
// temporary home and cleanup empties them after each test.
bool isChinese(const QString &text)
{
    // One character from U+3000 to U+9FFF is enough, so a Chinese text with a port path or key
    // names in it still counts. The doubled backslashes leave the escapes to the regular
    // expression engine.
    static const QRegularExpression wide(QStringLiteral("[\\x{3000}-\\x{9fff}]"));
    return wide.match(text).hasMatch();
}

// Every command in the menu bar's menus, submenus included, without separators and the
// recent files' entries.
QList<QAction *> menuActions(const MainWindow &w)
{
    QList<QAction *> actions;
    // A std::function because the lambda calls itself, which a plain auto variable could not do.
    // It holds references to locals, so it must not outlive this call.
    std::function<void(const QMenu *)> walk = [&](const QMenu *menu) {
        for (QAction *action : menu->actions()) {
            // A submenu stands in its parent's actions as the action that opens it. It is walked
            // into and not listed, so a submenu's own action needs no tips.
            if (action->menu()) {
                if (action->menu()->objectName() != QLatin1String("menuRecentFiles"))
                    walk(action->menu());
                continue;
            }
            // An action placed in two menus is listed once, at its first place.
            if (!action->isSeparator() && !actions.contains(action))
                actions << action;
        }
    };
    // Every entry of the menu bar has to be a menu: walk uses the pointer without a check.
    for (QAction *top : w.menuBar()->actions())
        walk(top->menu());
    return actions;
}

// Finds submenus such as menuMotion too, since findChild searches all descendants. The result is
// null when no menu has the name.
QMenu *menuNamed(const MainWindow &w, const char *name)
{
    return w.menuBar()->findChild<QMenu *>(QLatin1String(name));
}

} // namespace

// A slot named with _data fills the table for the slot it is named after, which then runs once per
// row, each time with a window of its own.
class MainMenusTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void menusHoldTheirCommands_data();
    void menusHoldTheirCommands();
    void everyCommandHasTipsInBothLanguages();
    void noTwoCommandsShareAKey();
    void toolBarShowsTheMainCommands();
    void buttonsAreFacesOfTheActions_data();
    void buttonsAreFacesOfTheActions();
    void statusBarTellsConnectionFramesAndTime();
    void messageLogKeepsEveryToast();
    void shortcutsListedInTheLanguage();
    void aboutIsAnOkBox();
    void layoutAndFoldersRememberedOnceStarted();
    void resetLayoutBringsEveryPanelBack();
    void newStartsAnEmptyGroupAfterAsking();
    void playFromTheMenuShowsThePreview();

private:
    // A member, so that the folder lasts for the whole run: QTemporaryDir deletes it when
    // destroyed, and HOME points into it.
    QTemporaryDir m_home;
    std::unique_ptr<ExpectedDialogs> m_dialogs;
};

void MainMenusTest::initTestCase()
{
    // The user's own settings stay out of reach, and so do those of this test's other run
    // (over TCP) going on at the same time: test mode keeps them under a home of this run's own.
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    // Resources compiled into a static library may be left out by the linker unless they are
    // registered by hand. The tool bar test looks for pictures in them.
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
    QSettings settings = userSettings();
    settings.clear();
}

// Runs after every test function and every data row, failed ones included. Without it the layout
// saved by one window would be there for the next, and layoutAndFoldersRememberedOnceStarted
// starts by expecting no keys at all.
void MainMenusTest::cleanup()
{
    QSettings settings = userSettings();
    settings.clear();
    // An empty lister replaces whatever a test or its helpers set, so none carries over to the
    // next test.
    setPortLister({});
}

// The columns hold object names, not shown titles, so the rows do not depend on the language.
void MainMenusTest::menusHoldTheirCommands_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("File") << "menuFile" << QStringList{"actionNew",  "actionOpen",   "actionAppend",
                                                       "actionSave", "actionSaveAs", "actionQuit"};
    QTest::newRow("Edit") << "menuEdit"
                          << QStringList{"actionUndo",   "actionRedo",      "actionCut",      "actionCopy",
                                         "actionPaste",  "actionDuplicate", "actionMirror",   "actionDelete",
                                         "actionMoveUp", "actionMoveDown",  "actionSelectAll"};
    QTest::newRow("Motion") << "menuMotion"
                            << QStringList{"actionGenerateGait", "actionSmooth", "actionChangeSpeed",
                                           "actionSetDuration"};
    QTest::newRow("Robot") << "menuRobot"
                           << QStringList{"actionConnect",     "actionReadPositions", "actionResetServos",
                                          "actionReadOffsets", "actionSaveOffsets",   "actionDownload",
                                          "actionRunSlot",     "actionStop",          "actionEraseSlot",
                                          "actionEraseAll",    "actionFetchSlot",     "actionRefreshSlots"};
    QTest::newRow("View") << "menuView"
                          << QStringList{"actionPreview",      "actionShowServoPanel", "actionShowFramePanel",
                                         "actionShowPoseView", "actionShowSlotPanel",  "actionShowMessageLog",
                                         "actionResetLayout"};
    QTest::newRow("Help") << "menuHelp" << QStringList{"actionShortcuts", "actionAbout"};
}

// Compares by presence only: a listed action that is missing fails, while extra actions,
// separators and another order pass.
void MainMenusTest::menusHoldTheirCommands()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, actions);
    MainWindow w;
    QMenu *shown = menuNamed(w, qPrintable(menu));
    QVERIFY2(shown, qPrintable(menu));
    QStringList names;
    for (const QAction *action : shown->actions())
        names << action->objectName();
    for (const QString &name : actions) {
        QVERIFY2(names.contains(name), qPrintable(name + QStringLiteral(" not in ") + menu));
        // One action of that name in the window: menus, buttons and keys share it.
        QCOMPARE(w.findChildren<QAction *>(name).size(), 1);
    }
    // A submenu is in its parent as its menuAction(), not under the menu's own name, so the recent
    // files and the Motion menu are looked for by pointer.
    if (menu == QLatin1String("menuFile"))
        QVERIFY(shown->actions().contains(formWidget<QMenu>(w, "menuRecentFiles")->menuAction()));
    if (menu == QLatin1String("menuEdit"))
        QVERIFY(shown->actions().contains(menuNamed(w, "menuMotion")->menuAction()));
    QVERIFY(!shown->title().isEmpty());
}

// Gathers the menus' actions and those found only in the tool bar, then goes through them once per
// language, switching the language on the living window.
void MainMenusTest::everyCommandHasTipsInBothLanguages()
{
    MainWindow w;
    QList<QAction *> actions = menuActions(w);
    for (QAction *action : w.findChild<QToolBar *>(QStringLiteral("mainToolBar"))->actions()) {
        if (!action->isSeparator() && !actions.contains(action))
            actions << action;
    }
    // Keeps the loops below from passing on an empty or cut-off list. The tables of
    // menusHoldTheirCommands alone name 42 actions.
    QVERIFY(actions.size() >= 40);
    QMap<QString, QString> english;
    // English has to come first: its pass fills the map that the Chinese pass compares with.
    for (const int index : {1, 0}) {
        formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(index);
        const bool cn = index == 0;
        for (const QAction *action : qAsConst(actions)) {
            const QString name = action->objectName();
            QVERIFY2(!name.isEmpty(), qPrintable(action->text()));
            QVERIFY2(!action->text().isEmpty(), qPrintable(name));
            QVERIFY2(!action->toolTip().isEmpty(), qPrintable(name));
            QVERIFY2(!action->statusTip().isEmpty(), qPrintable(name));
            // The tooltip names the keys.
            for (const QKeySequence &key : action->shortcuts())
                QVERIFY2(action->toolTip().contains(key.toString(QKeySequence::NativeText)), qPrintable(name));
            if (!cn) {
                english.insert(name, action->statusTip());
                QVERIFY2(!isChinese(action->statusTip()) && !isChinese(action->text()), qPrintable(name));
            } else {
                // Two checks on the status tip: it has Chinese characters, and it is not the
                // English one. The action's text is only checked for being non-empty here.
                QVERIFY2(isChinese(action->statusTip()), qPrintable(name + QStringLiteral(": ") + action->statusTip()));
                QVERIFY2(action->statusTip() != english.value(name), qPrintable(name));
            }
        }
        for (const char *menu : {"menuFile", "menuEdit", "menuMotion", "menuRobot", "menuView", "menuHelp"})
            QCOMPARE(isChinese(menuNamed(w, menu)->title()), cn);
    }
}

// Maps each key to the first action that has it, so that a clash can name both owners. All actions
// under the window count, also those in no menu.
void MainMenusTest::noTwoCommandsShareAKey()
{
    MainWindow w;
    QMap<QString, QString> owners;
    for (const QAction *action : w.findChildren<QAction *>()) {
        if (action->parent() && action->parent()->objectName() == QLatin1String("previewWindow"))
            continue; // the preview's keys work in the preview alone
        for (const QKeySequence &key : action->shortcuts()) {
            // The portable form is spelled the same on every platform, which the fixed list below
            // relies on.
            const QString keys = key.toString(QKeySequence::PortableText);
            QVERIFY2(!owners.contains(keys), qPrintable(keys + QStringLiteral(": ") + owners.value(keys) +
                                                        QStringLiteral(" and ") + action->objectName()));
            owners.insert(keys, action->objectName());
        }
    }
    // A window without any shortcuts would have no clash either, so some well-known keys must be
    // present.
    for (const char *keys : {"Ctrl+N", "Ctrl+O", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+Q", "Ctrl+Z", "Ctrl+A", "F5", "F1"})
        QVERIFY2(owners.contains(QLatin1String(keys)), keys);
}

void MainMenusTest::toolBarShowsTheMainCommands()
{
    MainWindow w;
    auto *bar = w.findChild<QToolBar *>(QStringLiteral("mainToolBar"));
    QVERIFY(bar);
    QCOMPARE(w.toolBarArea(bar), Qt::TopToolBarArea);
    QStringList names;
    for (const QAction *action : bar->actions()) {
        if (action->isSeparator())
            continue;
        names << action->objectName();
        QVERIFY2(!action->icon().isNull(), qPrintable(action->objectName()));
    }
    // Order counts here, unlike in the menus: the names are compared as one list, with the
    // separators left out.
    QCOMPARE(names, (QStringList{"actionOpen", "actionSave", "actionUndo", "actionRedo", "actionPreview",
                                 "actionDownload", "actionRunSlot", "actionStop"}));
    // The program's own pictures stand in where the desktop has no icon theme.
    for (const char *picture : {"open", "save", "undo", "redo", "preview", "download", "run", "stop"})
        QVERIFY2(!QIcon(QStringLiteral(":/images/%1.png").arg(QLatin1String(picture))).isNull(), picture);
}

void MainMenusTest::buttonsAreFacesOfTheActions_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("action");
    // The button names are spelled as the form has them, odd spellings included, because the
    // lookup goes by the exact string.
    const char *const pairs[][2] = {
        {"Button_OpenActionGroup", "actionOpen"},      {"Button_SaveActionGroup", "actionSave"},
        {"Button_TandemActionGroup", "actionAppend"},  {"Button_DelectAction", "actionDelete"},
        {"Button_MoveUpAction", "actionMoveUp"},       {"Button_MoveDownAction", "actionMoveDown"},
        {"Button_AddAction_2", "actionReadPositions"}, {"Button_ReSetServos", "actionResetServos"},
        {"Button_ReadDeviation", "actionReadOffsets"}, {"Button_DownloadDeviation", "actionSaveOffsets"},
        {"Button_Download", "actionDownload"},         {"Button_RunAction", "actionRunSlot"},
        {"Button_StopAction", "actionStop"},           {"Button_DelectSingle", "actionEraseSlot"},
        {"Button_AllDelect", "actionEraseAll"},        {"Button_Run", "actionRunOnline"},
    };
    for (const auto &pair : pairs)
        QTest::newRow(pair[0]) << QString::fromLatin1(pair[0]) << QString::fromLatin1(pair[1]);
}

// One click must give exactly one triggered signal: a button wired past the action gives none, one
// wired twice gives two. click() does nothing on a disabled button, so each of these commands must
// also be enabled in a new window without frames or robot.
void MainMenusTest::buttonsAreFacesOfTheActions()
{
    QFETCH(QString, button);
    QFETCH(QString, action);
    MainWindow w;
    ExpectedDialogs dialogs;
    // What the commands ask (a file, a question) is answered "cancel".
    dialogs.expect(DialogRequest::OpenFile, {});
    auto *pushed = formWidget<QPushButton>(w, qPrintable(button));
    auto *command = formWidget<QAction>(w, qPrintable(action));
    QSignalSpy triggered(command, &QAction::triggered);
    pushed->click();
    QCOMPARE(triggered.size(), 1);
    // And it follows the action's state.
    command->setEnabled(false);
    QVERIFY(!pushed->isEnabled());
    command->setEnabled(true);
    QVERIFY(pushed->isEnabled());
}

// No wait stands between adding frames and reading the labels, so they must be up to date when the
// call returns.
void MainMenusTest::statusBarTellsConnectionFramesAndTime()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    MainWindow w;
    auto *connection = formWidget<QLabel>(w, "connectionStatus");
    auto *count = formWidget<QLabel>(w, "frameCountStatus");
    auto *total = formWidget<QLabel>(w, "totalTimeStatus");
    QVERIFY(w.statusBar()->isAncestorOf(connection));
    QCOMPARE(connection->text(), QStringLiteral("Not connected"));
    QCOMPARE(count->text(), QStringLiteral("0 frames"));
    QCOMPARE(total->text(), QStringLiteral("Total 0.000s"));
    addFrames(w, {1000});
    QCOMPARE(count->text(), QStringLiteral("1 frame"));
    addFrames(w, {500});
    QCOMPARE(count->text(), QStringLiteral("2 frames"));
    // The sum of the durations, 1000 + 500 ms, shown in seconds with three decimals.
    QCOMPARE(total->text(), QStringLiteral("Total 1.500s"));

    QVERIFY(connectWindow(w, sim));
    QCOMPARE(connection->text(), QStringLiteral("Connected to ") + sim.portPath());
    // Switching the language while connected must redo texts that carry values: the port path and
    // the count of 2 stay, only the words change.
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(0);
    QCOMPARE(connection->text(), QStringLiteral("已连接到 ") + sim.portPath());
    QCOMPARE(count->text(), QStringLiteral("2 帧"));
    disconnectWindow(w);
    QCOMPARE(connection->text(), QStringLiteral("未连接"));
}

void MainMenusTest::messageLogKeepsEveryToast()
{
    MainWindow w;
    auto *log = formWidget<QListWidget>(w, "messageLog");
    QCOMPARE(log->count(), 0);
    // Paste of text that is no action document: an error toast.
    QGuiApplication::clipboard()->setText(QStringLiteral("no frames here"));
    w.frameEditor().pasteAction()->trigger();
    QCOMPARE(log->count(), 1);
    const QString entry = log->item(0)->text();
    // The form is the time, two spaces, the kind, two spaces, then the message.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  Error  ")).match(entry).hasMatch(),
             qPrintable(entry));
    QVERIFY2(entry.endsWith(w.notifier().toastTip()->tipLabel->text()), qPrintable(entry));
    // The kind is also kept as a plain word under Qt::UserRole, apart from the shown text.
    QCOMPARE(log->item(0)->data(Qt::UserRole).toString(), QStringLiteral("error"));
    // Once the toast is gone, the log still has it.
    w.notifier().toastTip()->timeOutSignal();
    QCOMPARE(log->count(), 1);
    // note() reaches both the log, as an "Info" entry, and the status bar.
    w.notifier().note(QStringLiteral("routine"));
    QCOMPARE(log->count(), 2);
    QVERIFY(log->item(1)->text().endsWith(QStringLiteral("Info  routine")));
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("routine"));
}

void MainMenusTest::shortcutsListedInTheLanguage()
{
    MainWindow w;
    formWidget<QAction>(w, "actionShortcuts")->trigger();
    auto *dialog = formWidget<QDialog>(w, "shortcutsDialog");
    QVERIFY(dialog->isVisible());
    // Not modal, so trigger() comes back with the dialog still open, and the language can be
    // switched behind it.
    QVERIFY(!dialog->isModal());
    auto *table = formWidget<QTableWidget>(*dialog, "shortcutsTable");
    // Reads the table anew at each call, because the language switch below rewrites it. The map is
    // keyed by command text, so of two rows with one text the later wins.
    const auto rows = [table] {
        QMap<QString, QString> map;
        for (int row = 0; row < table->rowCount(); ++row)
            map.insert(table->item(row, 0)->text(), table->item(row, 1)->text());
        return map;
    };
    // Every key of every command in the menus is there, next to the command's text.
    for (const QAction *action : menuActions(w)) {
        for (const QKeySequence &key : action->shortcuts()) {
            // The ampersand marks the menu's underlined letter and is not part of the text in the
            // table.
            QString text = action->text();
            text.remove(QLatin1Char('&'));
            // contains() and not equality: a command with several keys has them all in one cell.
            QVERIFY2(rows().value(text).contains(key.toString(QKeySequence::NativeText)),
                     qPrintable(action->objectName() + QStringLiteral(": ") + rows().value(text)));
        }
    }
    // The preview's key belongs to no menu action, so the loop above does not reach it.
    QVERIFY(rows().contains(QStringLiteral("Close the preview")));
    QCOMPARE(rows().value(QStringLiteral("Paste Frames")),
             QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText));
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(0);
    QVERIFY(rows().contains(QStringLiteral("关闭预览")));
    QCOMPARE(dialog->windowTitle(), w.message(QStringLiteral("action_shortcuts")));
    QVERIFY(isChinese(table->horizontalHeaderItem(0)->text()));
}

void MainMenusTest::aboutIsAnOkBox()
{
    MainWindow w;
    ExpectedDialogs dialogs;
    // Has to come before trigger(): the box is opened and answered within that call, as pending()
    // is read right after it.
    dialogs.expectInformation(w.message(QStringLiteral("action_about")));
    formWidget<QAction>(w, "actionAbout")->trigger();
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY(dialogs.seen().at(0).text.contains(MainWindow::version));
}

void MainMenusTest::layoutAndFoldersRememberedOnceStarted()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("walk.rob"));
    // Declared before the windows, so that one record of seen dialogs spans all three of them.
    ExpectedDialogs dialogs;
    {
        // A window that is never started writes nothing.
        MainWindow unstarted;
        unstarted.show();
        addFrames(unstarted, {100});
        dialogs.expectSaveFile(file);
        // This save also makes the file that the next window opens.
        unstarted.documentSession().saveAsAction()->trigger();
        unstarted.close();
    }
    QCOMPARE(userSettings().allKeys(), QStringList());
    {
        MainWindow first;
        first.show();
        // startSession() is what turns the remembering on: the window before did the same kind of
        // work without it and left no keys.
        first.startSession();
        formWidget<QDockWidget>(first, "slotDock")->hide();
        dialogs.expectOpenFile(file);
        first.documentSession().openAction()->trigger();
        // An empty folder here shows that the unstarted window's save into dir was not remembered
        // either.
        QCOMPARE(dialogs.seen().last().directory, QString());
        first.close();
    }
    QVERIFY(userSettings().contains(QStringLiteral("window/geometry")));
    QVERIFY(userSettings().contains(QStringLiteral("window/state")));
    QCOMPARE(userSettings().value(QStringLiteral("folders/open")).toString(), dir.path());

    MainWindow second;
    second.show();
    // The hidden dock is still visible at this point, so the saved layout comes in with
    // startSession() and not with the constructor or show().
    QVERIFY(formWidget<QDockWidget>(second, "slotDock")->isVisible());
    second.startSession();
    // The panels stand as they were left; the open dialog starts where it was left.
    QVERIFY(!formWidget<QDockWidget>(second, "slotDock")->isVisible());
    // An empty path cancels the dialog; only the folder it was opened with matters.
    dialogs.expectOpenFile(QString());
    second.documentSession().openAction()->trigger();
    QCOMPARE(dialogs.seen().last().directory, dir.path());
    // Other dialogs keep their own folders.
    dialogs.expect(DialogRequest::OpenFile, {});
    second.documentSession().appendAction()->trigger();
    QCOMPARE(dialogs.seen().last().directory, QString());
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
}

void MainMenusTest::resetLayoutBringsEveryPanelBack()
{
    MainWindow w;
    w.show();
    // The visibility checks below need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (const char *toggle : {"actionShowPoseView", "actionShowSlotPanel", "actionShowMessageLog"}) {
        QAction *action = formWidget<QAction>(w, toggle);
        QVERIFY(action->isCheckable() && action->isChecked());
        action->trigger();
        QVERIFY(!action->isChecked());
    }
    QVERIFY(!formWidget<QDockWidget>(w, "poseDock")->isVisible());
    // Floating is a second way to leave the layout, beside being hidden, so the reset is tried on
    // both.
    formWidget<QDockWidget>(w, "framesDock")->setFloating(true);
    formWidget<QAction>(w, "actionResetLayout")->trigger();
    for (const char *dock : {"servoDock", "framesDock", "poseDock", "slotDock", "messageLogDock"}) {
        QVERIFY2(!formWidget<QDockWidget>(w, dock)->isHidden(), dock);
        QVERIFY2(!formWidget<QDockWidget>(w, dock)->isFloating(), dock);
    }
    QCOMPARE(w.dockWidgetArea(formWidget<QDockWidget>(w, "servoDock")), Qt::LeftDockWidgetArea);
}

// Two frames are saved and a third is added, so the document has unsaved changes when New is
// triggered. Each answer is queued just before the trigger that asks for it.
void MainMenusTest::newStartsAnEmptyGroupAfterAsking()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("walk.rob"));
    MainWindow w;
    ExpectedDialogs dialogs;
    addFrames(w, {100, 200});
    dialogs.expectSaveFile(file);
    w.documentSession().saveAsAction()->trigger();
    addFrames(w, {300});
    QVERIFY(w.documentSession().isModified());

    // Changed since the save: Cancel keeps everything.
    dialogs.expectSaveChanges(QMessageBox::Cancel);
    formWidget<QAction>(w, "actionNew")->trigger();
    QCOMPARE(w.document().count(), 3);
    // Discard starts afresh: no frames, no file, nothing to save.
    dialogs.expectSaveChanges(QMessageBox::Discard);
    formWidget<QAction>(w, "actionNew")->trigger();
    QCOMPARE(w.document().count(), 0);
    QCOMPARE(w.documentSession().currentFile(), QString());
    QCOMPARE(w.windowTitle(), QStringLiteral("Strider V1.1[*]"));
    QCOMPARE(formWidget<QLabel>(w, "filePathLabel")->text(), QString());
    QVERIFY(!w.documentSession().isModified());
    // And undoing it brings the frames and their file back.
    formWidget<QAction>(w, "actionUndo")->trigger();
    QCOMPARE(w.document().count(), 3);
    QCOMPARE(w.documentSession().currentFile(), file);
    QVERIFY(w.documentSession().isModified());
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
}

void MainMenusTest::playFromTheMenuShowsThePreview()
{
    MainWindow w;
    addFrames(w, {300, 400});
    PreviewWindow *preview = w.posePreview().previewWindow();
    QVERIFY(!preview->isVisible());
    formWidget<QAction>(w, "actionPreviewPlay")->trigger();
    QVERIFY(preview->isVisible());
    // Playing is expected as soon as trigger() returns, with the same frames as the document.
    QCOMPARE(preview->playback()->state(), GroupPlayback::Playing);
    QCOMPARE(preview->playback()->frames(), w.document().frames());
    // Closing the window must also stop the playback, or it would run on unseen.
    preview->close();
    QCOMPARE(preview->playback()->state(), GroupPlayback::Stopped);
}

// Creates the QApplication that widgets need and runs the slots in the order of their declaration.
// The moc output is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(MainMenusTest)
#include "tst_mainmenus.moc"
