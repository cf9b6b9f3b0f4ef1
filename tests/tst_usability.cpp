// labels: threaded
// What a user meets around the form: one notice for a pulled cable, the language the
// window starts in and keeps across a restart, and a form that stays usable on a
// screen smaller than its layout.
#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "window/mainwindow.h"
#include "tests/support/signallog.h"
#include "tests/support/testwindow.h"
#include "tests/support/windowparts.h"
#include "core/document/autosavestore.h"
#include "window/frametablemodel.h"
#include "core/i18n/languageTool.h"
#include "engine/robotsession.h"
#include "engine/portlist.h"
#include "tests/support/captions.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/testwindow.h"
#include "tests/support/sessionwait.h"
#include "window/components.h"
#include "window/previewwindow.h"

namespace {

// Checks the window around its form: the notice for a lost connection, the language at start and
// after a restart, and whether the panels stay usable on given screen sizes. The helpers above the
// test class reset the saved language, count how often a widget is shown, and collect captions and
// operable controls. Tests build their own windows, because a window takes its first language from
// the default locale and a saved choice only when its session starts. Locale and saved choice are
// shared by the whole process, so cleanup() puts both back between tests.
QSettings userSettings()
{
    // Built right in the return statement: QSettings can't be copied, so returning it from a named
    // local wouldn't compile.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Strider"),
                     QStringLiteral("Strider"));
}

// Removes the saved choice, so that the next window to start a session falls back to the system's
// language.
void forgetLanguage()
{
    QSettings settings = userSettings();
    settings.remove(QStringLiteral("language"));
    // Writes the removal out at once instead of leaving it to a later moment.
    settings.sync();
}

// Counts the times a widget is shown.
class ShowCounter : public QObject
{
public:
    // The counter must not outlive its usefulness by accident: it counts from the moment it is
    // built, so where a test creates it decides which notices are included.
    explicit ShowCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt sends Show when a hidden widget becomes visible, not when the text of a visible one
        // changes. The tests therefore compare the notice's text as well as the count.
        if (event->type() == QEvent::Show)
            ++count;
        // Passes the event on; returning true would keep it from the widget.
        return false;
    }
};

// Every caption of the form's buttons and labels, the loop box and the tabs.
QStringList formCaptions(const MainWindow &w)
{
    QStringList captions;
    for (const QWidget *form : formPanels(w)) {
        for (const QPushButton *button : form->findChildren<QPushButton *>())
            captions << button->text();
        for (const QLabel *label : form->findChildren<QLabel *>())
            captions << label->text();
    }
    // The loop box is no QPushButton and the tab titles are no widgets of their own, so the
    // searches above don't find them.
    captions << formWidget<QCheckBox>(w, "checkBox")->text() << formWidget<QTabWidget>(w, "tabWidget")->tabText(0)
             << formWidget<QTabWidget>(w, "tabWidget")->tabText(1);
    return captions;
}

// Asks the model, not the view, so it works for a window that was never shown.
QString header(const MainWindow &w, int column)
{
    return formWidget<QTableView>(w, "tableWidget")->model()->headerData(column, Qt::Horizontal).toString();
}

// The controls a user operates in a panel, outside the frame table's and the slot list's own parts.
QList<QWidget *> panelControls(const MainWindow &w, QWidget *form)
{
    // Only what the current tab shows is collected, as pages behind other tabs aren't visible to
    // the form. Callers have to switch tabs and ask again to see the rest.
    QList<QWidget *> controls;
    for (QWidget *widget : form->findChildren<QWidget *>()) {
        // Scroll bars must be left out by name: QScrollBar is a QAbstractSlider and would
        // otherwise be taken for a control further down.
        if (!widget->isVisibleTo(form) || formWidget<QTableView>(w, "tableWidget")->isAncestorOf(widget) ||
            formWidget<QWidget>(w, "slotList")->isAncestorOf(widget) || qobject_cast<QScrollBar *>(widget))
            continue;
        // A spin box's or combo box's own line edit is part of it.
        if (qobject_cast<QLineEdit *>(widget) && (qobject_cast<QAbstractSpinBox *>(widget->parentWidget()) ||
                                                  qobject_cast<QComboBox *>(widget->parentWidget())))
            continue;
        if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QAbstractSlider *>(widget) ||
            qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
            qobject_cast<QLineEdit *>(widget) || qobject_cast<SwitchButton *>(widget))
            controls << widget;
    }
    return controls;
}

} // namespace

class UsabilityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pulledCableToldOnce();
    void lossReportedAfterDisconnectShowsNothing();
    void lostRobotReconnectsInOneClick();
    void startsInSystemLanguage_data();
    void startsInSystemLanguage();
    void languageChoiceSurvivesRestart();
    void everyControlReachableOnSmallScreen();
    void windowFitsTheScreen();
    void layoutFitsTheScreen_data();
    void layoutFitsTheScreen();

private:
    QTemporaryDir m_home;
    // Lives for one test: made in init(), and checked and dropped in cleanup().
    std::unique_ptr<ExpectedDialogs> m_dialogs;
};

void UsabilityTest::initTestCase()
{
    // Before any settings are read: the user's own stay out of reach, and so do those of
    // this test's other run (over TCP) going on at the same time.
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
    forgetLanguage();
    // No restore question from an autosave some earlier run left behind.
    QDir autosaves(AutosaveStore::defaultFolder());
    for (const QString &name : autosaves.entryList(QDir::Files))
        autosaves.remove(name);
}

void UsabilityTest::init()
{
    m_dialogs = std::make_unique<ExpectedDialogs>();
}

void UsabilityTest::cleanup()
{
    QVERIFY2(m_dialogs->failures().isEmpty(), qPrintable(m_dialogs->failures().join(QLatin1Char('\n'))));
    // No test here registers an expected dialog, so the count has to be zero throughout.
    QCOMPARE(m_dialogs->pending(), 0);
    m_dialogs.reset();
    // Later tests that don't choose a locale start from C again, not from the Chinese or English
    // one set last.
    QLocale::setDefault(QLocale::c());
    forgetLanguage();
    // An empty lister takes the place of any a test may have put in, so simulated ports don't
    // reach the next test.
    setPortLister({});
}

void UsabilityTest::cleanupTestCase()
{
    forgetLanguage();
}

void UsabilityTest::pulledCableToldOnce()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    MainWindow window;
    ShowCounter shows(window.notifier().toastTip());
    QVERIFY(connectWindow(window, sim));
    const QString port = sim.portPath();
    const int before = shows.count;

    QVERIFY(sim.command(QStringLiteral("vanish")));
    QTRY_VERIFY_WITH_TIMEOUT(!window.session().isOpen(), 3000);
    QTRY_COMPARE(shows.count, before + 1);
    QCOMPARE(window.notifier().toastTip()->kind, QStringLiteral("error"));
    // A network robot's connection is lost; a serial robot is unplugged.
    const bool network = port.startsWith(QLatin1String("tcp://"));
    const QString told = network ? window.message(QStringLiteral("connection_lost_network"), port.mid(6))
                                 : window.message(QStringLiteral("connection_lost"), port);
    QCOMPARE(window.notifier().toastTip()->tipLabel->text(), told);
    QVERIFY(!network || !told.contains(QLatin1String("unplugged")));

    // Later checks of the watch find the port still missing: no second notice.
    QTest::qWait(1500);
    QCOMPARE(shows.count, before + 1);
    QCOMPARE(window.notifier().toastTip()->tipLabel->text(), told);
}

void UsabilityTest::lostRobotReconnectsInOneClick()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    MainWindow window;
    window.show();
    QVERIFY(connectWindow(window, sim));
    const QString port = sim.portPath();
    auto *reconnect = window.findChild<QAction *>(QStringLiteral("actionReconnect"));
    auto *button = window.findChild<QAbstractButton *>(QStringLiteral("reconnectButton"));
    QVERIFY(reconnect && button);
    // Nothing to reconnect while connected.
    QVERIFY(!reconnect->isEnabled());
    QVERIFY(!button->isVisible());

    QVERIFY(sim.command(QStringLiteral("vanish")));
    QTRY_VERIFY_WITH_TIMEOUT(!window.session().isOpen(), 10000);
    QTRY_VERIFY(reconnect->isEnabled());
    QVERIFY(button->isVisible());
    // It names the robot it reconnects.
    QVERIFY2(reconnect->text().contains(port.section(QLatin1Char('/'), -1)), qPrintable(reconnect->text()));
    // The robot comes back where it was: one click, and the window is connected again.
    const QStringList again = port.startsWith(QLatin1String("tcp://"))
                                  ? QStringList{QStringLiteral("--tcp"), port.section(QLatin1Char(':'), -1)}
                                  : QStringList();
    QVERIFY(sim.start(QStringList{QStringLiteral("--qzbot-ready")} + again));
    QCOMPARE(sim.portPath(), port);
    offerPort(port);
    const SignalLog handshake(window.session(), &RobotSession::handshakeFinished);
    button->click();
    QTRY_COMPARE_WITH_TIMEOUT(handshake.size(), 1, 30000);
    QVERIFY(window.session().isOpen());
    QCOMPARE(window.session().portName(), port);
    QVERIFY(!reconnect->isEnabled());
    QVERIFY(!button->isVisible());
}

void UsabilityTest::lossReportedAfterDisconnectShowsNothing()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    MainWindow window;
    QVERIFY(connectWindow(window, sim));
    const QString port = sim.portPath();
    disconnectWindow(window);
    QVERIFY(!window.session().isOpen());
    ShowCounter shows(window.notifier().toastTip());

    // The watch's notice was on its way when the user chose "disconnect".
    emit window.session().lost(port);
    QCoreApplication::processEvents();
    QCOMPARE(shows.count, 0);
    QVERIFY(!window.notifier().toastTip()->isVisible() || window.notifier().toastTip()->kind != QLatin1String("error"));
}

// Chinese is chosen for a Chinese system; German and French, which have no texts of their own
// here, get English.
void UsabilityTest::startsInSystemLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language");
    QTest::newRow("de_DE") << QStringLiteral("de_DE") << QStringLiteral("en");
    QTest::newRow("fr_FR") << QStringLiteral("fr_FR") << QStringLiteral("en");
    QTest::newRow("en_US") << QStringLiteral("en_US") << QStringLiteral("en");
    QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << QStringLiteral("cn");
}

void UsabilityTest::startsInSystemLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, language);
    // Must come before the window is built, as the window already has its language before
    // startSession().
    QLocale::setDefault(QLocale(locale));

    MainWindow window;
    window.startSession();
    QCOMPARE(window.language(), language);
    // The box has to agree with the language in use: entry 0 is Chinese, entry 1 English.
    QCOMPARE(formWidget<QComboBox>(window, "lanComboBox")->currentIndex(), language == QLatin1String("cn") ? 0 : 1);
    QCOMPARE(formWidget<QPushButton>(window, "Button_AddAction")->text(),
             LanguageTool::getTranslateStr(language, QStringLiteral("button_add_action")));
    QCOMPARE(formWidget<QCheckBox>(window, "checkBox")->text(),
             LanguageTool::getTranslateStr(language, QStringLiteral("loop")));
    QCOMPARE(header(window, FrameTableModel::NumberColumn),
             LanguageTool::getTranslateStr(language, QStringLiteral("number")));
    QCOMPARE(header(window, FrameTableModel::DurationColumn),
             LanguageTool::getTranslateStr(language, QStringLiteral("duration")));
    if (language == QLatin1String("en")) {
        const QStringList captions = formCaptions(window);
        // Looks for captions left in Chinese in an English window, which catches a label or button
        // that the change of language passed over.
        for (const QString &chinese : switchedCaptions())
            QVERIFY2(!captions.contains(chinese), qPrintable(chinese));
        // Written out on purpose: the comparisons above take both sides from the same table and
        // would also pass with a wrong text in it.
        QCOMPARE(formWidget<QPushButton>(window, "Button_AddAction")->text(), QStringLiteral("Add Action"));
        QCOMPARE(header(window, FrameTableModel::DurationColumn), QStringLiteral("Time (ms)"));
    }
    // The preview is a window with a language of its own, which has to follow the main window's.
    QCOMPARE(window.posePreview().previewWindow()->language(), language);
}

void UsabilityTest::languageChoiceSurvivesRestart()
{
    // An English system, so that Chinese in the second window can come only from the saved choice.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    {
        MainWindow first;
        first.startSession();
        QCOMPARE(first.language(), QStringLiteral("en"));
        // Chosen by its text as a user would, so this part doesn't depend on the order of the
        // entries.
        formWidget<QComboBox>(first, "lanComboBox")
            ->setCurrentIndex(formWidget<QComboBox>(first, "lanComboBox")->findText(QStringLiteral("中文")));
        QCOMPARE(first.language(), QStringLiteral("cn"));
        QCOMPARE(formWidget<QPushButton>(first, "Button_AddAction")->text(), QStringLiteral("添加动作"));
    }
    // The first window is gone by now, so the value read here is what it really left in the
    // settings.
    QCOMPARE(userSettings().value(QStringLiteral("language")).toString(), QStringLiteral("cn"));

    MainWindow second;
    // Before the start the window knows only the system's language.
    QCOMPARE(second.language(), QStringLiteral("en"));
    // The saved choice takes effect here. It has to reach the box, the buttons, the table header
    // and the preview, which are checked one by one.
    second.startSession();
    QCOMPARE(second.language(), QStringLiteral("cn"));
    QCOMPARE(formWidget<QComboBox>(second, "lanComboBox")->currentText(), QStringLiteral("中文"));
    QCOMPARE(formWidget<QPushButton>(second, "Button_AddAction")->text(), QStringLiteral("添加动作"));
    QCOMPARE(formWidget<QCheckBox>(second, "checkBox")->text(), QStringLiteral("循环"));
    QCOMPARE(header(second, FrameTableModel::DurationColumn),
             LanguageTool::getTranslateStr(QStringLiteral("cn"), QStringLiteral("duration")));
    QCOMPARE(second.posePreview().previewWindow()->language(), QStringLiteral("cn"));

    // A window that was never started neither reads nor changes the choice.
    {
        MainWindow unstarted;
        QCOMPARE(unstarted.language(), QStringLiteral("en"));
        // The first call may change nothing, as English is already chosen; the next two go to
        // Chinese and back. Ending on English matters: had this window saved its choice, the
        // settings would now hold "en" instead of "cn".
        formWidget<QComboBox>(unstarted, "lanComboBox")->setCurrentIndex(1);
        formWidget<QComboBox>(unstarted, "lanComboBox")->setCurrentIndex(0);
        formWidget<QComboBox>(unstarted, "lanComboBox")->setCurrentIndex(1);
    }
    QCOMPARE(userSettings().value(QStringLiteral("language")).toString(), QStringLiteral("cn"));
}

void UsabilityTest::everyControlReachableOnSmallScreen()
{
    MainWindow window;
    window.arrangeFor(QSize(1280, 720));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(window.width() <= 1280 && window.height() <= 720,
             qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
    QCoreApplication::processEvents();

    int checked = 0;
    for (const char *dockName : {"servoDock", "framesDock", "slotDock"}) {
        auto *dock = formWidget<QDockWidget>(window, dockName);
        // A dock behind a tab is one click away.
        dock->raise();
        QCoreApplication::processEvents();
        QVERIFY2(dock->isVisible(), dockName);
        // Only the servo panel may scroll; the frames and the slots scroll in their lists.
        auto *scroll = qobject_cast<QScrollArea *>(dock->widget());
        QCOMPARE(scroll != nullptr, QByteArray(dockName) == "servoDock");
        QWidget *content = scroll ? scroll->widget() : dock->widget();
        QWidget *viewport = scroll ? scroll->viewport() : dock->widget();
        // The panel keeps its size: the dock scrolls it instead of squeezing it.
        QTRY_VERIFY2(content->width() >= content->minimumSizeHint().width() &&
                         content->height() >= content->minimumSizeHint().height(),
                     dockName);
        // The part of the dock that shows lies inside the window.
        const QRect shown(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
        QVERIFY2(window.rect().contains(shown), dockName);
        QVERIFY2(viewport->width() > 50 && viewport->height() > 50, dockName);

        const int tabs = QByteArray(dockName) == "servoDock" ? formWidget<QTabWidget>(window, "tabWidget")->count() : 1;
        for (int tab = 0; tab < tabs; ++tab) {
            if (tabs > 1) {
                formWidget<QTabWidget>(window, "tabWidget")->setCurrentIndex(tab);
                QCoreApplication::processEvents();
            }
            const QList<QWidget *> controls = panelControls(window, content);
            QVERIFY(!controls.isEmpty());
            for (QWidget *control : controls) {
                // ensureWidgetVisible() shows only the text cursor of an input box; the
                // whole control is asked for here.
                const QPoint centre = control->mapTo(content, control->rect().center());
                if (scroll)
                    scroll->ensureVisible(centre.x(), centre.y(), control->width() / 2 + 1, control->height() / 2 + 1);
                const QRect inViewport(control->mapTo(viewport, QPoint(0, 0)), control->size());
                QVERIFY2(viewport->rect().contains(inViewport),
                         qPrintable(QStringLiteral("%1 (%2) at %3,%4 %5x%6 outside %7x%8")
                                        .arg(control->objectName(), QLatin1String(control->metaObject()->className()))
                                        .arg(inViewport.x())
                                        .arg(inViewport.y())
                                        .arg(inViewport.width())
                                        .arg(inViewport.height())
                                        .arg(viewport->width())
                                        .arg(viewport->height())));
                ++checked;
            }
        }
    }
    // The buttons, the sixteen servo and deviation sliders and the boxes at the least.
    QVERIFY2(checked >= 40, qPrintable(QString::number(checked)));
}

// Unlike the tests with a given size, this one uses the real primary screen and the size the
// window takes by itself, without a call to arrangeFor().
void UsabilityTest::windowFitsTheScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QRect available = screen->availableGeometry();
    MainWindow window;
    // Only meaningful where the panels want more than the screen has, as with the offscreen one.
    QVERIFY2(window.sizeHint().width() > available.width() || window.sizeHint().height() > available.height(),
             qPrintable(QStringLiteral("screen %1x%2").arg(available.width()).arg(available.height())));
    // Checked before the window is shown and again afterwards, because showing it may let the
    // layout or the platform change its size.
    QVERIFY2(window.width() <= available.width() && window.height() <= available.height(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(window.width())
                            .arg(window.height())
                            .arg(available.width())
                            .arg(available.height())));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.width() <= available.width() && window.height() <= available.height());
}

// Three screen sizes in two languages, as captions differ in length. On the two larger sizes no
// panel may scroll; on 1366x768 scrolling up and down is allowed, sideways isn't.
void UsabilityTest::layoutFitsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("nothingScrolls");
    for (const char *language : {"en", "cn"}) {
        QTest::newRow(qPrintable(QStringLiteral("1920x1080 %1").arg(language)))
            << QSize(1920, 1080) << language << true;
        QTest::newRow(qPrintable(QStringLiteral("1600x900 %1").arg(language))) << QSize(1600, 900) << language << true;
        QTest::newRow(qPrintable(QStringLiteral("1366x768 %1").arg(language))) << QSize(1366, 768) << language << false;
    }
}

void UsabilityTest::layoutFitsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QString, language);
    QFETCH(bool, nothingScrolls);
    // The language is set through the locale and confirmed right away, so a row can't pass while
    // measuring captions of the other language.
    QLocale::setDefault(QLocale(language == QLatin1String("cn") ? QStringLiteral("zh_CN") : QStringLiteral("en_US")));
    MainWindow window;
    QCOMPARE(window.language(), language);
    window.arrangeFor(screen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    // The window is as large as its panels want, within the screen, frame and all.
    const QSize frame = window.frameGeometry().size() - window.size();
    // Measured with the title bar and borders, since those have to fit on the screen too.
    QVERIFY2(window.frameGeometry().width() <= screen.width() && window.frameGeometry().height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
    // (The offscreen platform may take a frame's width off a window as high as the screen.)
    const QSize wanted = window.sizeHint().boundedTo(screen - frame) - frame;
    // The frame is taken off twice, once for the room it needs and once as tolerance. With a
    // 1366x768 screen, a 10x30 frame and panels that want 1500x900, the limit is 1356x738 and the
    // least accepted size 1346x708.
    QVERIFY2(window.width() >= wanted.width() && window.height() >= wanted.height(),
             qPrintable(QStringLiteral("%1x%2 for %3x%4")
                            .arg(window.width())
                            .arg(window.height())
                            .arg(wanted.width())
                            .arg(wanted.height())));

    // Searches for the panels' own scroll area class, so scrolling parts inside a panel, such as
    // the frame table, aren't judged here.
    for (QScrollArea *scroll : window.findChildren<PanelScrollArea *>()) {
        // A dock behind a tab lies outside the window until its tab is chosen.
        if (!scroll->isVisible() || !window.rect().contains(QRect(scroll->mapTo(&window, QPoint()), scroll->size())))
            continue;
        QVERIFY2(!scroll->horizontalScrollBar()->isVisible(), qPrintable(scroll->objectName()));
        if (nothingScrolls)
            QVERIFY2(!scroll->verticalScrollBar()->isVisible(), qPrintable(scroll->objectName()));
    }
    // The table shows every column with its caption whole.
    auto *table = formWidget<QTableView>(window, "tableWidget");
    QVERIFY(table->isVisible());
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    // Hides the helper function header() for the rest of this method.
    QHeaderView *header = table->horizontalHeader();
    int columns = 0;
    for (int column = 0; column < header->count(); ++column) {
        // Column 0 may be narrower than its hint; the others need room for their whole caption.
        QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column) || column == 0,
                 qPrintable(QStringLiteral("column %1: %2 < %3")
                                .arg(column)
                                .arg(header->sectionSize(column))
                                .arg(header->sectionSizeHint(column))));
        columns += header->sectionSize(column);
    }
    // The widths, column 0 included, must add up to no more than the visible part, so no column is
    // cut off at the right edge.
    QVERIFY(columns <= table->viewport()->width());
    // The live pose view is in the window from the start.
    QVERIFY(formWidget<QWidget>(window, "poseView")->isVisible() || !nothingScrolls);
}

QTEST_MAIN(UsabilityTest)
#include "tst_usability.moc"
