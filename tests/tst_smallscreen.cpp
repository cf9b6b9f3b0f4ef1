// The window on small and large screens: it fits the room, every button of the servo,
// frame and slot panels is in view without scrolling, the servo drawing scales with the
// screen, and no scroll area lies inside another.
#include <QAbstractButton>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "core/i18n/languageTool.h"
#include "tests/support/windowparts.h"
#include "window/scaleddrawing.h"

namespace {

// Whether the widget is drawn whole inside the window and inside every widget around it.
bool wholeInView(const QWidget *widget, const QWidget *window)
{
    if (!widget->isVisible())
        return false;
    QRect rect(widget->mapTo(window, QPoint()), widget->size());
    for (const QWidget *around = widget->parentWidget(); around && around != window; around = around->parentWidget()) {
        const QRect area(around->mapTo(window, QPoint()), around->size());
        if (!area.contains(rect))
            return false;
    }
    return window->rect().contains(rect);
}

ScaledDrawing *drawingOf(MainWindow &w)
{
    return formWidget<QWidget>(w, "widget")->findChild<ScaledDrawing *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

class SmallScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyButtonInView_data();
    void everyButtonInView();
    void drawingScalesWithTheScreen();
    void noScrollAreaInsideAnother();
};

void SmallScreenTest::initTestCase()
{
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

void SmallScreenTest::everyButtonInView_data()
{
    QTest::addColumn<QSize>("room");
    QTest::addColumn<int>("language"); // the language box's index
    QTest::addColumn<bool>("servosWhole");
    // The rooms below a window manager's panel; at 720 lines the servo panel may scroll.
    QTest::newRow("1366x768 en") << QSize(1366, 768 - 32) << 1 << true;
    QTest::newRow("1366x768 cn") << QSize(1366, 768 - 32) << 0 << true;
    QTest::newRow("1280x720 en") << QSize(1280, 720 - 32) << 1 << false;
    QTest::newRow("1280x720 cn") << QSize(1280, 720 - 32) << 0 << false;
}

void SmallScreenTest::everyButtonInView()
{
    QFETCH(QSize, room);
    QFETCH(int, language);
    QFETCH(bool, servosWhole);
    MainWindow w;
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(language);
    w.arrangeFor(room);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    // The window and its frame fit the room, and so does the status bar.
    QVERIFY2(w.frameGeometry().width() <= room.width() && w.frameGeometry().height() <= room.height(),
             qPrintable(QStringLiteral("%1x%2").arg(w.frameGeometry().width()).arg(w.frameGeometry().height())));
    QVERIFY(wholeInView(formWidget<QWidget>(w, "statusBar"), &w));
    QStringList checked;
    const QList<const char *> panels = servosWhole ? QList<const char *>{"servoPanel", "framesPanel", "slotPanel"}
                                                   : QList<const char *>{"framesPanel", "slotPanel"};
    for (const char *panel : panels) {
        for (QAbstractButton *button : formWidget<QWidget>(w, panel)->findChildren<QAbstractButton *>()) {
            // The coordinate mode's page and a progress strip not yet shown are out of view by design.
            if (!button->isVisibleTo(formWidget<QWidget>(w, panel)) || button->objectName().isEmpty() ||
                button->objectName().contains(QLatin1String("Cancel")))
                continue;
            QVERIFY2(wholeInView(button, &w), qPrintable(button->objectName()));
            checked << button->objectName();
        }
    }
    for (const char *name :
         {"Button_DelectAllAction", "Button_TandemActionGroup", "Button_Run", "Button_StopAction", "slotFetchButton"})
        QVERIFY2(checked.contains(QLatin1String(name)), name);
    if (!servosWhole)
        return;
    for (const char *name : {"Button_ReSetServos", "Button_ReadDeviation", "Button_DownloadDeviation"})
        QVERIFY2(checked.contains(QLatin1String(name)), name);
    // Every servo's controls too, and the servo panel does not scroll.
    for (int servo = 1; servo <= 8; ++servo) {
        const QString number = QString::number(servo);
        for (const QString &name :
             {QStringLiteral("slider_servo") + number, QStringLiteral("doubleSpinBox_servo") + number,
              QStringLiteral("slider_deviation") + number})
            QVERIFY2(wholeInView(formWidget<QWidget>(w, qPrintable(name)), &w), qPrintable(name));
    }
    auto *scroll = formWidget<QScrollArea>(w, "servoPanelScroll");
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
}

void SmallScreenTest::drawingScalesWithTheScreen()
{
    QList<double> scales;
    QList<int> widths;
    for (const QSize room : {QSize(1280, 688), QSize(1366, 736), QSize(1920, 1040), QSize(2560, 1400)}) {
        MainWindow w;
        w.arrangeFor(room);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        scales << drawingOf(w)->scale();
        widths << formWidget<QWidget>(w, "slider_servo1")->width();
    }
    // Smaller below the drawing's own size, larger above it, never shrinking as the screen grows.
    QVERIFY2(scales.first() < 1.0 && scales.last() > 1.0,
             qPrintable(QStringLiteral("%1 .. %2").arg(scales.first()).arg(scales.last())));
    for (int i = 1; i < scales.size(); ++i) {
        QVERIFY(scales.at(i) >= scales.at(i - 1));
        QVERIFY(widths.at(i) >= widths.at(i - 1));
    }
    QVERIFY(widths.last() > widths.first());
}

void SmallScreenTest::noScrollAreaInsideAnother()
{
    MainWindow w;
    w.arrangeFor(QSize(1366, 736));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<QAbstractScrollArea *> areas = w.findChildren<QAbstractScrollArea *>();
    QVERIFY(areas.size() > 3);
    for (QAbstractScrollArea *area : areas) {
        // A view's headers are parts of it.
        if (qobject_cast<QHeaderView *>(area))
            continue;
        for (QWidget *around = area->parentWidget(); around && !around->isWindow(); around = around->parentWidget())
            QVERIFY2(!qobject_cast<QAbstractScrollArea *>(around),
                     qPrintable(area->objectName() + QStringLiteral(" inside ") + around->objectName()));
    }
}

QTEST_MAIN(SmallScreenTest)
#include "tst_smallscreen.moc"
