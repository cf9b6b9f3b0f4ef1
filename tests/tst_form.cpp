// The main form as built by Ui_Form: the names, classes, places, looks, ranges and
// captions that the window's handlers and the language switch rely on, and how the
// layout shares space when the window is resized.
#include <QMainWindow>
#include <QCheckBox>
#include <QToolButton>
#include <QListWidget>
#include <QDockWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <memory>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/document/framedocument.h"
#include "core/i18n/languageTool.h"
#include "window/components.h"
#include "window/poseview.h"
#include "ui_Strider.h"

// Q_INIT_RESOURCE has to be used outside any namespace or class.
static void initPictures()
{
    // Registers the pictures compiled from resource.qrc by hand, as Qt needs when they are linked
    // in from a static library. The argument must match the base name of the .qrc file.
    // Unregistered, paths such as :/images/dog1.png would load as null pixmaps and pictures()
    // would fail.
    Q_INIT_RESOURCE(resource);
}

namespace {

// Compared character for character with the buttons' styleSheet(), so the double space after the
// hover colour's colon and the line breaks belong to the expected text.
const QString kOrangeButton = QStringLiteral("QPushButton{background-color: rgb(255, 165, 0);}\n"
                                             "QPushButton:hover{background-color:  rgb(255, 210, 0);}\n"
                                             "QPushButton{border-radius:5px;}");
// QFont::family() gives back the family that was requested, not the one the system substituted, so
// the font checks pass on a machine that lacks this font.
const QString kYaHei = QStringLiteral("微软雅黑");

// One row describes one servo's box and feeds three tests: the class and parent rows, the caption
// rows and servoBoxes(). Left and right mean the place on screen. The letter in a label's name
// does not tell the side: label_servoR_1 stands on the left of box 1, label_servoL_2 on the left
// of box 2.
struct ServoBox
{
    // One-based, and equal to the row's position plus one, because servoBoxes() looks a row up as
    // kServoBoxes[servo - 1].
    int servo;
    // The slider and the spin box of a servo are both held to this range, so the two can show the
    // same value.
    int minimum;
    int maximum;
    const char *leftLabel;
    const char *leftCaption;
    const char *rightLabel;
    const char *rightCaption;
    const char *idLabel;
    // Top left corner inside the page widget named "widget"; the size is the same 120 by 110 for
    // the eight boxes.
    QPoint place;
};

// The rows must stay in servo order. Each range has to contain 1500, the start value that
// servoBoxes() expects, since Qt would clamp it otherwise; it need not be the middle, as 500 to
// 2300 centres on 1400. The ID labels are spelled out because the names of servos 7 and 8,
// label_ID1_2 and label_ID1_3, do not follow the number.
const ServoBox kServoBoxes[] = {
    {1, 500, 2300, "label_servoR_1", "前", "label_servoL_1", "后", "label_ID1", {530, 495}},
    {2, 900, 1900, "label_servoL_2", "下", "label_servoR_2", "上", "label_ID2", {495, 350}},
    {3, 500, 2300, "label_servoL_3", "前", "label_servoR_3", "后", "label_ID3", {530, 170}},
    {4, 900, 1900, "label_servoR_4", "下", "label_servoL_4", "上", "label_ID4", {495, 30}},
    {5, 700, 2500, "label_servoL_5", "后", "label_servoR_5", "前", "label_ID5", {15, 495}},
    {6, 1100, 2100, "label_servoR_6", "上", "label_servoL_6", "下", "label_ID6", {45, 350}},
    {7, 700, 2500, "label_servoR_7", "后", "label_servoL_7", "前", "label_ID1_2", {15, 170}},
    {8, 1100, 2100, "label_servoL_8", "上", "label_servoR_8", "下", "label_ID1_3", {45, 30}},
};

// Describes one leg's column of three boxes in the coordinate page. Only the place of the X box is
// stored; legBoxes_data() derives Y and Z from it by going down 30 and 60 pixels.
struct Leg
{
    // Forms the box names, as in doubleSpinBox_legFR_X, and legBoxes() searches for it in a box's
    // name to get back to this row. One leg's name must therefore not occur inside another's box
    // names.
    const char *name;
    QPoint xBox;
    const char *axisLabel;
    QPoint axisPlace;
    // The one limit that differs between legs: the X minimum and the Y and Z ranges are shared and
    // stand in legBoxes_data().
    int xMaximum;
};

const Leg kLegs[] = {
    {"FR", {90, 100}, "label_42", {65, 105}, 140},
    {"FL", {185, 520}, "label_44", {165, 525}, 140},
    {"BR", {400, 80}, "label_43", {380, 85}, 70},
    {"BL", {510, 435}, "label_45", {490, 440}, 70},
};

// Lists the push buttons that wear kOrangeButton. The class, font and style tests all walk this
// list, so a new orange button belongs here, and also in buttonGroup if its parent is not
// widget_1. Button_Run is left out because it shows a picture instead.
const char *const kOrangeButtons[] = {
    "Button_AddAction",       "Button_UpdateAction",      "Button_InsertAction",    "Button_MoveUpAction",
    "Button_AddAction_2",     "Button_DelectAction",      "Button_DelectAllAction", "Button_MoveDownAction",
    "Button_ReadDeviation",   "Button_DownloadDeviation", "Button_ReSetServos",     "Button_OpenActionGroup",
    "Button_SaveActionGroup", "Button_TandemActionGroup", "Button_Download",        "Button_DelectSingle",
    "Button_AllDelect",       "Button_RunAction",         "Button_StopAction",
};

// Reads the visible text whatever the widget's class; the QAbstractButton branch serves push
// buttons and the check box alike.
QString caption(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    // A marker rather than an empty string: several rows expect an empty caption, and a widget of
    // an unforeseen class would otherwise match them.
    return QStringLiteral("<no caption property>");
}

bool sameImage(const QPixmap &shown, const QString &path)
{
    // A path that does not resolve gives a null pixmap. It is rejected first, because two null
    // images compare equal and a missing picture would then count as shown. The comparison goes
    // through QImage, which compares pixels.
    const QPixmap expected(path);
    return !expected.isNull() && shown.toImage() == expected.toImage();
}

// Names that Qt gives its own helper widgets (scroll area containers and the like).
bool isOurs(const QObject *o)
{
    // Unnamed widgets are left out too. They share the empty name, so objectNamesAreUnique() would
    // count them as duplicates.
    return !o->objectName().isEmpty() && !o->objectName().startsWith(QLatin1String("qt_"));
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once per row of
// its _data partner. The tests share one form, built in initTestCase() and not shown, so a test
// that alters it has to call rebuild() afterwards, as tallerFramesPanelGivesTheTable() does. Tests
// that need the real window's behaviour create their own MainWindow.
class FormTest : public QObject
{
    Q_OBJECT

private:
    // Owns the whole widget tree of the form.
    std::unique_ptr<QMainWindow> m_window;
    // Holds plain pointers into the tree owned by m_window; they are valid only until that window
    // is replaced or reset.
    Ui_Form m_ui;

    // Finds a widget by object name at any depth and returns null when there is none, so callers
    // check the result before using it. findChild() looks at descendants and not at the window
    // itself, hence the separate case for "Form".
    QWidget *widget(const QString &name) const
    {
        if (name == QLatin1String("Form"))
            return m_window.get();
        return m_window->findChild<QWidget *>(name);
    }
    void rebuild();

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void objectsHaveTheirClasses_data();
    void objectsHaveTheirClasses();
    void objectNamesAreUnique();
    void captions_data();
    void captions();
    void tabsAndTheirCaptions();
    void windowSettings();
    void servoBoxes_data();
    void servoBoxes();
    void servoPanelPlaces_data();
    void servoPanelPlaces();
    void legBoxes_data();
    void legBoxes();
    void fonts_data();
    void fonts();
    void fixedSizes_data();
    void fixedSizes();
    void styleSheets_data();
    void styleSheets();
    void orangeButtonsAreExactlyTheListedOnes();
    void pictures();
    void frameTable();
    void durationField();
    void startState();
    void widerWindowWidensOnlyTheFrames();
    void tallerFramesPanelGivesTheTable();
    void totalNamesItsUnitOnce();
};

void FormTest::initTestCase()
{
    // Has to run before rebuild(), so that the pictures resolve while setupUi() fills the labels.
    initPictures();
    // the checks below only read the form; the layout checks build their own
    rebuild();
}

void FormTest::cleanupTestCase()
{
    // Deletes the form while the application object still exists, which widgets require. The
    // pointers in m_ui dangle from here on.
    m_window.reset();
}

// Gives the tests a form in its start state. The new window exists before the assignment deletes
// the old one; m_ui is then replaced, so no pointer into the old tree survives, and setupUi()
// fills it for the new window.
void FormTest::rebuild()
{
    m_window = std::make_unique<QMainWindow>();
    m_ui = Ui_Form();
    m_ui.setupUi(m_window.get());
}

// Builds one row per widget from three sources: single names, the servo and leg tables, and the
// orange button list. A renamed widget usually needs its row changed here as well as in the other
// data functions that name it.
void FormTest::objectsHaveTheirClasses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");

    auto row = [](const QString &name, const char *cls, const QString &parent) {
        QTest::newRow(qPrintable(name)) << name << QString::fromLatin1(cls) << parent;
    };
    // The panels are docks of the main window.
    for (const char *dock : {"servoDock", "framesDock", "poseDock", "slotDock", "messageLogDock"})
        row(dock, "QDockWidget", "Form");
    row("servoPanel", "QWidget", "servoDock");
    row("framesPanel", "QWidget", "framesDock");
    row("posePanel", "QWidget", "poseDock");
    row("slotPanel", "QWidget", "slotDock");
    row("messagePanel", "QWidget", "messageLogDock");
    row("poseView", "PoseView", "posePanel");
    row("slotList", "QListWidget", "slotPanel");
    for (const char *button : {"slotRunButton", "slotEraseButton", "slotFetchButton"})
        row(button, "QToolButton", "slotPanel");
    row("messageLog", "QListWidget", "messagePanel");
    row("tabWidget", "QTabWidget", "servoPanel");
    row("lanComboBox", "QComboBox", "servoPanel");
    row("serialComboBox", "ComboBox", "servoPanel");
    row("connectImg", "QLabel", "servoPanel");
    row("widget_7", "QWidget", "tab_1");
    row("widget", "QWidget", "widget_7");
    row("label_29", "QLabel", "widget");
    row("label_2", "QLabel", "widget");
    row("groupBtn", "SwitchButton", "widget");
    row("label_4", "QLabel", "widget");
    row("SpinBox_angleoffset", "QSpinBox", "widget");
    for (const ServoBox &box : kServoBoxes) {
        const QString n = QString::number(box.servo);
        const QString boxName = QStringLiteral("widget_id") + n;
        row(boxName, "QWidget", "widget");
        row(QStringLiteral("slider_servo") + n, "Slider", boxName);
        row(QStringLiteral("doubleSpinBox_servo") + n, "SpinBox", boxName);
        row(QStringLiteral("slider_deviation") + n, "DevSlider", boxName);
        row(QStringLiteral("label_d") + n, "QLabel", boxName);
        row(box.idLabel, "QLabel", boxName);
        row(box.leftLabel, "QLabel", boxName);
        row(box.rightLabel, "QLabel", boxName);
    }
    row("widget_8", "QWidget", "tab");
    row("widget_6", "QWidget", "widget_8");
    row("label_28", "QLabel", "widget_6");
    for (const Leg &leg : kLegs) {
        for (const char *axis : {"_X", "_Y", "_Z"})
            row(QStringLiteral("doubleSpinBox_leg") + leg.name + axis, "SpinBox", "widget_6");
        row(leg.axisLabel, "QLabel", "widget_6");
    }
    row("tableWidget", "QTableView", "framesPanel");
    row("widget_1", "QWidget", "framesPanel");
    row("label_time", "QLabel", "widget_1");
    row("lineEdit_time", "NumberEdit", "widget_1");
    row("label", "QLabel", "widget_1");
    row("label_time_2", "QLabel", "widget_1");
    row("label_TotalTime", "QLabel", "widget_1");
    row("filePathLabel", "QLabel", "framesPanel");
    row("widget_2", "QWidget", "servoPanel");
    row("widget_3", "QWidget", "framesPanel");
    row("widget_4", "QWidget", "framesPanel");
    row("widget_5", "QWidget", "slotPanel");
    row("checkBox", "QCheckBox", "widget_3");
    row("Button_Run", "QPushButton", "widget_3");
    row("label_action", "QLabel", "widget_5");
    row("comboBox_action", "QComboBox", "widget_5");
    // Names the parent of the eleven buttons outside widget_1. The remaining eight orange buttons,
    // such as Button_AddAction, are not in the table and take the default "widget_1" in the loop
    // below.
    const QHash<QString, QString> buttonGroup = {
        {"Button_ReadDeviation", "widget_2"},   {"Button_DownloadDeviation", "widget_2"},
        {"Button_ReSetServos", "widget_2"},     {"Button_OpenActionGroup", "widget_4"},
        {"Button_SaveActionGroup", "widget_4"}, {"Button_TandemActionGroup", "widget_4"},
        {"Button_Download", "widget_5"},        {"Button_DelectSingle", "widget_5"},
        {"Button_AllDelect", "widget_5"},       {"Button_RunAction", "widget_5"},
        {"Button_StopAction", "widget_5"},
    };
    for (const char *button : kOrangeButtons)
        row(button, "QPushButton", buttonGroup.value(button, QStringLiteral("widget_1")));
}

void FormTest::objectsHaveTheirClasses()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);

    QWidget *w = widget(name);
    QVERIFY2(w, qPrintable(name + " is missing"));
    // className() gives the exact class, so a plain QSlider fails where Slider is expected; a
    // qobject_cast to the base class would accept both.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    // Checked first because the next line dereferences the parent, and a failed QVERIFY leaves the
    // function.
    QVERIFY(w->parentWidget());
    QCOMPARE(w->parentWidget()->objectName(), parentName);
}

// Lookup by name returns a single match. With a duplicate name, the handlers and this test's own
// widget() could reach the wrong widget without any error.
void FormTest::objectNamesAreUnique()
{
    QHash<QString, int> seen;
    for (QWidget *w : m_window->findChildren<QWidget *>()) {
        if (isOurs(w))
            ++seen[w->objectName()];
    }
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key() + " is used more than once"));
    // the handlers find these by name and cast them: the casts must succeed
    for (int n = 1; n <= 8; ++n) {
        const QString number = QString::number(n);
        // findChild() matches type and name together, so it returns null both for a missing widget
        // and for one that is not a QSlider. The Qt base classes are asked for here, while
        // objectsHaveTheirClasses() checks the exact derived ones.
        QVERIFY(m_window->findChild<QSlider *>(QStringLiteral("slider_servo") + number));
        QVERIFY(m_window->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBox_servo") + number));
        QVERIFY(m_window->findChild<QSlider *>(QStringLiteral("slider_deviation") + number));
        QVERIFY(m_window->findChild<QLabel *>(QStringLiteral("label_d") + number));
    }
}

void FormTest::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");

    // Pairs of object name and expected text. The captions are UTF-8 and go through fromUtf8(),
    // the names are plain ASCII. Spaces count, as in the three at the end of the total time's
    // caption. A label that shows a picture has an empty text, which is why connectImg, label_29
    // and label_28 are listed with "".
    const char *const rows[][2] = {
        {"label_2", "左右成组："},
        {"label_4", "转向偏差："},
        {"label_time", "动作时间:"},
        {"lineEdit_time", "1000"},
        {"label", "ms"},
        {"Button_AddAction", "添加动作"},
        {"Button_UpdateAction", "更新动作"},
        {"Button_InsertAction", "插入动作"},
        {"Button_MoveUpAction", "上移动作"},
        {"label_time_2", "总时长:   "},
        {"label_TotalTime", "0.000s"},
        {"Button_AddAction_2", "读取角度"},
        {"Button_DelectAction", "删除动作"},
        {"Button_DelectAllAction", "删除全部"},
        {"Button_MoveDownAction", "下移动作"},
        {"Button_ReadDeviation", "读取偏差"},
        {"Button_DownloadDeviation", "下载偏差"},
        {"Button_ReSetServos", "复位舵机"},
        {"checkBox", "循环"},
        {"Button_OpenActionGroup", "打开动作文件"},
        {"Button_SaveActionGroup", "保存动作文件"},
        {"Button_TandemActionGroup", "串联动作文件"},
        {"label_action", "动作组:"},
        {"Button_Download", "下载"},
        {"Button_DelectSingle", "单个擦除"},
        {"Button_AllDelect", "全部擦除"},
        {"Button_RunAction", "动作组运行"},
        {"Button_StopAction", "停止"},
        {"Button_Run", ""},
        {"connectImg", ""},
        {"label_29", ""},
        {"label_28", ""},
        {"filePathLabel", ""},
    };
    for (const auto &r : rows)
        QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromUtf8(r[1]);
    // Adds four rows per servo: the ID, the two direction captions and the deviation readout,
    // which starts at "0" to agree with the deviation slider's start value.
    for (const ServoBox &box : kServoBoxes) {
        const QString n = QString::number(box.servo);
        QTest::newRow(box.idLabel) << QString::fromLatin1(box.idLabel) << QStringLiteral("ID:") + n;
        QTest::newRow(box.leftLabel) << QString::fromLatin1(box.leftLabel) << QString::fromUtf8(box.leftCaption);
        QTest::newRow(box.rightLabel) << QString::fromLatin1(box.rightLabel) << QString::fromUtf8(box.rightCaption);
        QTest::newRow(qPrintable("label_d" + n)) << QStringLiteral("label_d") + n << QStringLiteral("0");
    }
    for (const Leg &leg : kLegs)
        QTest::newRow(leg.axisLabel) << QString::fromLatin1(leg.axisLabel)
                                     << QStringLiteral("<html><head/><body><p>X</p><p>Y</p><p>Z</p></body></html>");
}

void FormTest::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QWidget *w = widget(name);
    QVERIFY2(w, qPrintable(name + " is missing"));
    // The leading :: is needed because the local variable from QFETCH has the same name and hides
    // the helper function.
    QCOMPARE(::caption(w), caption);
}

void FormTest::tabsAndTheirCaptions()
{
    QTabWidget *tabs = m_ui.tabWidget;
    // The order is tested as well as the texts: index 0 is the page with the servo boxes, index 1
    // the one with the leg boxes, and the first is open at the start.
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tab_1"));
    QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tab"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("普通模式"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("坐标模式"));
    // the connection bar stands above both pages, so that it is there in either mode
    QCOMPARE(m_ui.serialComboBox->parentWidget(), m_ui.servoPanel);
    // Without a name, findChild() searches the page at any depth, so a combo box nested in one of
    // its containers would be found too.
    QVERIFY(!m_ui.tab->findChild<QComboBox *>());
    QVERIFY(!m_ui.tab_1->findChild<QComboBox *>());
    // Both widgets have servoPanel as parent, so their coordinates can be compared directly. The
    // positions come from the layout, which has not placed them in a window that is not shown; the
    // second condition covers that case.
    QVERIFY(m_ui.serialComboBox->geometry().bottom() < m_ui.tabWidget->geometry().top() || !m_window->isVisible());
}

void FormTest::windowSettings()
{
    QCOMPARE(m_window->objectName(), QStringLiteral("Form"));
    // Qt replaces [*] by the modified marker when it draws the title, while windowTitle() returns
    // the placeholder itself. Without it in the title, setWindowModified() would have nothing to
    // mark.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Strider V1.1[*]"));
    // Tests the two flags one by one, so that other dock options may be set without failing here.
    QVERIFY(m_window->dockOptions() & QMainWindow::AllowNestedDocks);
    QVERIFY(m_window->dockOptions() & QMainWindow::AllowTabbedDocks);
    // The panels carry the form's look; menus, toolbar and status bar keep the desktop's.
    for (QWidget *panel : {m_ui.servoPanel, m_ui.framesPanel, m_ui.slotPanel}) {
        QCOMPARE(panel->styleSheet(), QStringLiteral("background-color: rgb(240, 240, 240);"));
        QCOMPARE(panel->font().family(), kYaHei);
        QCOMPARE(panel->font().pointSize(), 11);
    }
    QVERIFY(m_window->styleSheet().isEmpty());
    // With the default policy a widget receives the context menu event itself, so the text fields
    // offer their standard edit menu. The casts give the list one common element type.
    for (QWidget *w : {static_cast<QWidget *>(m_ui.lineEdit_time), static_cast<QWidget *>(m_ui.tableWidget),
                       static_cast<QWidget *>(m_ui.SpinBox_angleoffset)})
        QCOMPARE(w->contextMenuPolicy(), Qt::DefaultContextMenu);

    // A dock that was never added to the window reports no area, so this also proves that the five
    // docks were added.
    const std::pair<QDockWidget *, Qt::DockWidgetArea> areas[] = {{m_ui.servoDock, Qt::LeftDockWidgetArea},
                                                                  {m_ui.framesDock, Qt::RightDockWidgetArea},
                                                                  {m_ui.poseDock, Qt::RightDockWidgetArea},
                                                                  {m_ui.slotDock, Qt::RightDockWidgetArea},
                                                                  {m_ui.messageLogDock, Qt::BottomDockWidgetArea}};
    for (const auto &[dock, area] : areas)
        QCOMPARE(m_window->dockWidgetArea(dock), area);

    // The servo panel: the connection row, the two modes, the calibration buttons.
    auto *servo = qobject_cast<QVBoxLayout *>(m_ui.servoPanel->layout());
    // The cast gives null for another kind of layout, and the check stops the test before the item
    // lookups below would dereference it.
    QVERIFY(servo);
    QCOMPARE(servo->count(), 3);
    // The first item is a nested layout, so it is read with layout(); widget() would return null
    // for it.
    QCOMPARE(servo->itemAt(0)->layout(), m_ui.horizontalLayout_3);
    QCOMPARE(servo->itemAt(1)->widget(), m_ui.tabWidget);
    QCOMPARE(servo->itemAt(2)->widget(), m_ui.widget_2);
    QCOMPARE(servo->stretch(1), 1);
    QVERIFY(qobject_cast<QHBoxLayout *>(m_ui.widget_2->layout()));

    // The frames panel: the table takes the height; its buttons, the file's name and the
    // file and run buttons keep theirs.
    auto *frames = qobject_cast<QVBoxLayout *>(m_ui.framesPanel->layout());
    QVERIFY(frames);
    QCOMPARE(frames->count(), 4);
    QCOMPARE(frames->itemAt(0)->widget(), m_ui.tableWidget);
    QCOMPARE(frames->itemAt(1)->widget(), m_ui.widget_1);
    QCOMPARE(frames->itemAt(2)->widget(), m_ui.filePathLabel);
    QCOMPARE(frames->itemAt(3)->layout(), m_ui.framesBottomLayout);
    // The table alone has a stretch factor, so extra height goes to it while the others keep their
    // own. tallerFramesPanelGivesTheTable() measures the effect of these numbers.
    const int stretch[] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(frames->stretch(i), stretch[i]);
    QCOMPARE(m_ui.framesBottomLayout->itemAt(0)->widget(), m_ui.widget_4);
    QCOMPARE(m_ui.framesBottomLayout->itemAt(1)->widget(), m_ui.widget_3);

    // The slot panel: the slot box and its buttons, the list, the list's buttons.
    auto *slotLayout = qobject_cast<QVBoxLayout *>(m_ui.slotPanel->layout());
    QVERIFY(slotLayout);
    QCOMPARE(slotLayout->itemAt(0)->widget(), m_ui.widget_5);
    QCOMPARE(slotLayout->itemAt(1)->widget(), m_ui.slotList);
    QCOMPARE(slotLayout->stretch(1), 1);
    QCOMPARE(m_ui.verticalLayout_5->stretch(0), 1);
    QCOMPARE(m_ui.verticalLayout_6->stretch(0), 1);
}

// Passes only the servo number as test data; servoBoxes() fetches the rest of the row from the
// table, so ServoBox need not be registered as a metatype.
void FormTest::servoBoxes_data()
{
    QTest::addColumn<int>("servo");
    for (const ServoBox &box : kServoBoxes)
        QTest::newRow(qPrintable(QStringLiteral("servo %1").arg(box.servo))) << box.servo;
}

void FormTest::servoBoxes()
{
    QFETCH(int, servo);
    const ServoBox &box = kServoBoxes[servo - 1];
    const QString n = QString::number(servo);

    QWidget *container = widget(QStringLiteral("widget_id") + n);
    QVERIFY(container);
    // These boxes have set places rather than a layout, so their geometry can be read although the
    // window is not shown. Equal minimum and maximum sizes below keep a box from being resized.
    QCOMPARE(container->geometry(), QRect(box.place, QSize(120, 110)));
    QCOMPARE(container->minimumSize(), QSize(120, 110));
    QCOMPARE(container->maximumSize(), QSize(120, 110));
    QCOMPARE(container->styleSheet(), QStringLiteral("background-color: rgba(255, 165, 0, 200);\nborder-radius:10px;"));

    auto *slider = qobject_cast<QSlider *>(widget(QStringLiteral("slider_servo") + n));
    QVERIFY(slider);
    QCOMPARE(slider->geometry(), QRect(5, 20, 110, 20));
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->minimum(), box.minimum);
    QCOMPARE(slider->maximum(), box.maximum);
    QCOMPARE(slider->value(), 1500);
    QCOMPARE(slider->pageStep(), 1);

    auto *spin = qobject_cast<QDoubleSpinBox *>(widget(QStringLiteral("doubleSpinBox_servo") + n));
    QVERIFY(spin);
    // Servo 8's box sits 5 pixels higher than the others. The field spans x 30 to 91 and so
    // overlaps the left label, which ends at 35, and the right one, which starts at 85 or 84; the
    // stacking order checked below therefore matters.
    QCOMPARE(spin->geometry(), QRect(30, servo == 8 ? 50 : 55, 62, 22));
    QCOMPARE(spin->minimum(), double(box.minimum));
    QCOMPARE(spin->maximum(), double(box.maximum));
    QCOMPARE(spin->value(), 1500.0);
    QCOMPARE(spin->decimals(), 0);
    // Checks the shown text besides the value: no decimals, no suffix and no thousands separator.
    QCOMPARE(spin->text(), QStringLiteral("1500"));
    // drawn over the direction labels' inner edges
    QCOMPARE(container->children().last(), spin);

    auto *left = qobject_cast<QLabel *>(widget(box.leftLabel));
    auto *right = qobject_cast<QLabel *>(widget(box.rightLabel));
    QVERIFY(left && right);
    QCOMPARE(left->geometry(), QRect(0, 55, 36, 21));
    QCOMPARE(right->geometry(), QRect(servo == 4 ? 84 : 85, 55, 36, 21));
    // The container's style sheet has no selector, so Qt applies it to the children too. A label
    // without a transparent background would paint the half-transparent orange a second time over
    // the box.
    for (QLabel *label : {left, right}) {
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pointSize(), 10);
        QVERIFY(label->styleSheet().contains(QLatin1String("transparent")));
    }

    auto *id = qobject_cast<QLabel *>(widget(box.idLabel));
    QVERIFY(id);
    QCOMPARE(id->geometry(), QRect(50, 0, 32, 20));
    QCOMPARE(id->font().pointSize(), 11);
    QVERIFY(id->font().bold());
    QVERIFY(id->styleSheet().contains(QLatin1String("transparent")));

    auto *value = qobject_cast<QLabel *>(widget(QStringLiteral("label_d") + n));
    QVERIFY(value);
    QCOMPARE(value->geometry(), QRect(5, 87, 31, 16));
    QCOMPARE(value->alignment(), Qt::AlignCenter);
    QCOMPARE(value->font().family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(value->font().pointSize(), 10);

    auto *deviation = qobject_cast<QSlider *>(widget(QStringLiteral("slider_deviation") + n));
    QVERIFY(deviation);
    QCOMPARE(deviation->geometry(), QRect(35, 85, 50, 20));
    QCOMPARE(deviation->orientation(), Qt::Horizontal);
    QCOMPARE(deviation->minimum(), -100);
    QCOMPARE(deviation->maximum(), 100);
    QCOMPARE(deviation->value(), 0);
    QCOMPARE(deviation->pageStep(), 1);
}

// Coordinates are relative to each widget's own parent: widget_6 for label_28, "widget" for the
// others. The picture label_29 ends at 105 + 500 = 605, level with the lowest servo boxes at 495 +
// 110 = 605, which fits the page height of 620 in fixedSizes_data().
void FormTest::servoPanelPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("label_29") << "label_29" << QRect(125, 105, 421, 500);
    QTest::newRow("label_2") << "label_2" << QRect(195, 0, 140, 31);
    QTest::newRow("groupBtn") << "groupBtn" << QRect(335, 5, 60, 25);
    QTest::newRow("label_4") << "label_4" << QRect(195, 45, 140, 31);
    QTest::newRow("SpinBox_angleoffset") << "SpinBox_angleoffset" << QRect(335, 50, 60, 25);
    QTest::newRow("label_28") << "label_28" << QRect(95, 105, 450, 400);
}

void FormTest::servoPanelPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QWidget *w = widget(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), geometry);
}

void FormTest::legBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("enabled");
    // Three rows per leg, 30 pixels apart. For FR the X box stands at (90, 100), Y at (90, 130)
    // and Z at (90, 160).
    for (const Leg &leg : kLegs) {
        const QString base = QStringLiteral("doubleSpinBox_leg") + leg.name;
        QTest::newRow(qPrintable(base + "_X")) << base + "_X" << leg.xBox << -40 << leg.xMaximum << 0 << true;
        // The Y boxes start disabled; startState() confirms that they are the only named widgets
        // in that state.
        QTest::newRow(qPrintable(base + "_Y")) << base + "_Y" << leg.xBox + QPoint(0, 30) << -10 << 30 << 0 << false;
        // Zero lies outside the Z range, so this box starts at -80 while X and Y start at 0.
        QTest::newRow(qPrintable(base + "_Z")) << base + "_Z" << leg.xBox + QPoint(0, 60) << -120 << -50 << -80 << true;
    }
}

void FormTest::legBoxes()
{
    QFETCH(QString, name);
    QFETCH(QPoint, place);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(bool, enabled);

    auto *box = qobject_cast<QDoubleSpinBox *>(widget(name));
    QVERIFY(box);
    QCOMPARE(box->geometry(), QRect(place, QSize(61, 26)));
    QCOMPARE(box->minimum(), double(minimum));
    QCOMPARE(box->maximum(), double(maximum));
    QCOMPARE(box->value(), double(value));
    QCOMPARE(box->decimals(), 0);
    QCOMPARE(box->isEnabled(), enabled);

    // the axis label stands level with the leg's three boxes, to their left
    const Leg *leg = nullptr;
    // Recovers the table row from the box's name: doubleSpinBox_legBL_Z contains "BL" and none of
    // the other three leg names, so exactly one row matches.
    for (const Leg &l : kLegs) {
        if (name.contains(QLatin1String(l.name)))
            leg = &l;
    }
    QVERIFY(leg);
    auto *axis = qobject_cast<QLabel *>(widget(leg->axisLabel));
    QVERIFY(axis);
    QCOMPARE(axis->geometry(), QRect(leg->axisPlace, QSize(16, 76)));
    QCOMPARE(axis->styleSheet(), QStringLiteral("color: rgb(255, 100, 0);"));
    // QRect::right() is the last column inside the rectangle, left plus width minus one. For FR
    // that is 65 + 16 - 1 = 80, clear of the boxes that begin at 90.
    QVERIFY(axis->geometry().right() < leg->xBox.x());
}

// Sizes are in points. font() returns the resolved font, so a row also holds when the widget gets
// its font from its parent.
void FormTest::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");

    auto row = [](const char *name, const QString &family, int size) {
        QTest::newRow(name) << QString::fromLatin1(name) << family << size;
    };
    row("servoPanel", kYaHei, 11);
    row("framesPanel", kYaHei, 11);
    row("slotPanel", kYaHei, 11);
    row("tabWidget", kYaHei, 12);
    row("widget", kYaHei, 10);
    row("lanComboBox", kYaHei, 10);
    row("serialComboBox", kYaHei, 10);
    row("label_2", kYaHei, 10);
    row("label_4", kYaHei, 10);
    row("widget_1", QStringLiteral("Arial"), 10);
    row("label_time", kYaHei, 11);
    row("lineEdit_time", QStringLiteral("Arial"), 10);
    row("label", kYaHei, 11);
    row("label_time_2", kYaHei, 11);
    row("label_TotalTime", kYaHei, 11);
    row("widget_2", QStringLiteral("Arial"), 11);
    row("checkBox", kYaHei, 11);
    row("Button_Run", QStringLiteral("SimHei"), 20);
    row("label_action", kYaHei, 11);
    row("comboBox_action", kYaHei, 11);
    // The size follows from the name. The eight buttons of widget_1 contain "Action" and none of
    // the three exceptions, so Button_AddAction gets 10. Button_SaveActionGroup, Button_RunAction
    // and Button_StopAction hit an exception, and Button_Download has no "Action" at all, so they
    // get 11.
    for (const char *button : kOrangeButtons)
        row(button, kYaHei,
            QByteArray(button).contains("Action") && !QByteArray(button).contains("ActionGroup") &&
                    !QByteArray(button).contains("RunAction") && !QByteArray(button).contains("StopAction")
                ? 10
                : 11);
}

void FormTest::fonts()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QWidget *w = widget(name);
    QVERIFY(w);
    QCOMPARE(w->font().family(), family);
    QCOMPARE(w->font().pointSize(), pointSize);
}

void FormTest::fixedSizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");

    // Qt's default maximum, meaning no upper limit; a minimum of 0 likewise means none was set.
    // Rows with equal minimum and maximum describe a widget of constant size, the others leave
    // room for the layout.
    const int any = QWIDGETSIZE_MAX;
    auto row = [](const char *name, QSize min, QSize max) {
        QTest::newRow(name) << QString::fromLatin1(name) << min << max;
    };
    row("lanComboBox", {90, 30}, {90, 30});
    row("serialComboBox", {160, 30}, {160, 30});
    row("connectImg", {30, 30}, {30, 30});
    // The drawings and their boxes end at 605: no blank below them.
    row("widget", {654, 620}, {654, 620});
    row("widget_6", {654, 620}, {654, 620});
    row("groupBtn", {60, 25}, {60, 25});
    row("lineEdit_time", {80, 30}, {80, any});
    row("label", {30, 0}, {30, any});
    row("label_TotalTime", {80, 30}, {80, 30});
    row("checkBox", {0, 0}, {80, any});
    row("Button_Run", {72, 72}, {72, 72});
    row("comboBox_action", {0, 30}, {any, any});
    for (const char *b :
         {"Button_AddAction", "Button_UpdateAction", "Button_InsertAction", "Button_MoveUpAction", "Button_AddAction_2",
          "Button_DelectAction", "Button_DelectAllAction", "Button_MoveDownAction"})
        row(b, {90, 34}, {any, any});
    // The buttons are grouped by the panel section they stand in, and a section shares one minimum
    // size, so its row of buttons looks even.
    for (const char *b : {"Button_ReadDeviation", "Button_DownloadDeviation", "Button_ReSetServos"})
        row(b, {110, 40}, {any, any});
    for (const char *b : {"Button_OpenActionGroup", "Button_SaveActionGroup", "Button_TandemActionGroup"})
        row(b, {110, 32}, {any, any});
    row("Button_Download", {110, 50}, {any, any});
    for (const char *b : {"Button_DelectSingle", "Button_AllDelect", "Button_RunAction", "Button_StopAction"})
        row(b, {50, 40}, {any, any});
}

void FormTest::fixedSizes()
{
    QFETCH(QString, name);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    QWidget *w = widget(name);
    QVERIFY(w);
    QCOMPARE(w->minimumSize(), minimum);
    QCOMPARE(w->maximumSize(), maximum);
}

// The expected texts must match the form exactly, white space included; the table's sheet, for
// instance, ends in two spaces.
void FormTest::styleSheets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("styleSheet");

    // White boxes whose lists highlight in the buttons' orange with black text.
    const QString white = QStringLiteral("background-color: rgb(255, 255, 255);\n"
                                         "selection-background-color: rgb(255, 165, 0);\n"
                                         "selection-color: rgb(0, 0, 0);");
    QTest::newRow("lanComboBox") << "lanComboBox" << white;
    QTest::newRow("serialComboBox") << "serialComboBox" << white;
    QTest::newRow("comboBox_action") << "comboBox_action" << white;
    // The selector limits the border to the frame itself; without it the children would inherit
    // it. For i = 3 the name is widget_3 and the sheet starts with "#widget_3 {".
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("widget_%1").arg(i);
        QTest::newRow(qPrintable(name))
            << name << QStringLiteral("#%1 {border:1px solid #242424;\nborder-color: rgb(200, 200, 200);}").arg(name);
    }
    QTest::newRow("tableWidget") << "tableWidget"
                                 << QStringLiteral("border:1px solid #242424;\n"
                                                   "border-color: rgb(200, 200, 200);\n"
                                                   "background-color: rgb(255, 255, 255);\n"
                                                   "font-family: \"Microsoft YaHei\";\n"
                                                   "font-size: 14px;\n"
                                                   "color: black;  ");
    QTest::newRow("lineEdit_time") << "lineEdit_time"
                                   << QStringLiteral("border-style: solid;\nborder-radius: 8px;\nborder-width: 1px;");
    // The radius is half of the label's constant height of 30, so its ends are drawn as half
    // circles.
    QTest::newRow("label_TotalTime") << "label_TotalTime"
                                     << QStringLiteral("background-color: rgb(249, 145, 0);\nborder-radius:15px;");
    // Scoped to the button, so that its tooltip is not drawn over the picture.
    QTest::newRow("Button_Run") << "Button_Run"
                                << QStringLiteral("QPushButton{border-image: url(:/images/play-online.png);}");
}

void FormTest::styleSheets()
{
    QFETCH(QString, name);
    QFETCH(QString, styleSheet);
    QWidget *w = widget(name);
    QVERIFY(w);
    QCOMPARE(w->styleSheet(), styleSheet);
}

// Works in both directions: a listed button that is missing and a push button that nobody listed
// each make the name lists differ. Both lists are sorted because findChildren() returns tree
// order, while list comparison depends on order.
void FormTest::orangeButtonsAreExactlyTheListedOnes()
{
    QStringList expected;
    for (const char *b : kOrangeButtons)
        expected << QString::fromLatin1(b);
    expected << QStringLiteral("Button_Run");
    expected.sort();

    QStringList found;
    for (QPushButton *button : m_window->findChildren<QPushButton *>()) {
        found << button->objectName();
        // Its name still counts in the comparison, but its sheet holds a picture and is compared
        // in styleSheets().
        if (button == m_ui.Button_Run)
            continue;
        QVERIFY2(button->styleSheet() == kOrangeButton, qPrintable(button->objectName()));
    }
    found.sort();
    QCOMPARE(found, expected);
}

void FormTest::pictures()
{
    struct Shown
    {
        QLabel *label;
        const char *path;
    };
    for (const Shown &shown : {Shown{m_ui.connectImg, ":/images/disconnect.png"},
                               Shown{m_ui.label_29, ":/images/dog1.png"}, Shown{m_ui.label_28, ":/images/dog2.png"}}) {
        // The argument selects the overload that returns a pixmap by value instead of a pointer,
        // so a label without a picture yields a null pixmap that the next line can test.
        const QPixmap pixmap = shown.label->pixmap(Qt::ReturnByValue);
        QVERIFY2(!pixmap.isNull(), shown.path);
        QVERIFY2(sameImage(pixmap, QString::fromLatin1(shown.path)), shown.path);
        QVERIFY(shown.label->hasScaledContents());
    }
    QCOMPARE(m_ui.Button_Run->iconSize(), QSize(10, 10));
    // The button's picture comes from the border-image in its style sheet; an icon would be drawn
    // on top of it.
    QVERIFY(m_ui.Button_Run->icon().isNull());
}

// The first half reads the bare form. The column checks need a real MainWindow, because the form's
// table has no model of its own to give it columns.
void FormTest::frameTable()
{
    QTableView *table = m_ui.tableWidget;
    QCOMPARE(table->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(table->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(table->textElideMode(), Qt::ElideMiddle);
    QVERIFY(!table->dragDropOverwriteMode());
    QVERIFY(!table->isSortingEnabled());

    QHeaderView *header = table->horizontalHeader();
    QCOMPARE(header->defaultSectionSize(), 60);
    QCOMPARE(header->minimumSectionSize(), 20);
    // The rows stand in play order: no arrow promises a sort.
    QVERIFY(!header->isSortIndicatorShown());
    QVERIFY(table->verticalHeader()->isHidden());
    QCOMPARE(table->verticalHeader()->defaultSectionSize(), 22);
    // With the minimum equal to the default, a row cannot be made lower than 22 pixels.
    QCOMPARE(table->verticalHeader()->minimumSectionSize(), 22);

    const QStringList captions = {QString(),
                                  QStringLiteral("编号"),
                                  QStringLiteral("时长(ms)"),
                                  "ID:1",
                                  "ID:2",
                                  "ID:3",
                                  "ID:4",
                                  "ID:5",
                                  "ID:6",
                                  "ID:7",
                                  "ID:8"};
    // The columns come from the window's model of the frames.
    LanguageTool::loadTables();
    MainWindow window;
    // Selects the first language explicitly, so that the captions compared below do not depend on
    // a choice made earlier.
    formWidget<QComboBox>(window, "lanComboBox")->setCurrentIndex(0);
    QAbstractItemModel *model = formWidget<QTableView>(window, "tableWidget")->model();
    QVERIFY(model);
    QCOMPARE(model->columnCount(), 11);
    QCOMPARE(model->rowCount(), 0);
    for (int c = 0; c < 11; ++c) {
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), captions.at(c));
        // Column 0 is right-aligned, columns 1 and 2 are centred at the bottom, and the eight
        // servo columns 3 to 10 are fully centred.
        const int alignment = c == 0   ? int(Qt::AlignRight | Qt::AlignVCenter)
                              : c <= 2 ? int(Qt::AlignHCenter | Qt::AlignBottom)
                                       : int(Qt::AlignCenter);
        QCOMPARE(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), alignment);
    }
    // Columns 0 and 2 have widths of their own, 30 and 100, in place of the default section size
    // of 60 set in the form.
    QCOMPARE(formWidget<QTableView>(window, "tableWidget")->horizontalHeader()->sectionSize(0), 30);
    QCOMPARE(formWidget<QTableView>(window, "tableWidget")->horizontalHeader()->sectionSize(2), 100);
    // a row added later takes the default height
    window.document().append(ActionInfo(), QStringLiteral("1000"));
    QCOMPARE(formWidget<QTableView>(window, "tableWidget")->rowHeight(0), 22);
}

void FormTest::durationField()
{
    auto *edit = qobject_cast<NumberEdit *>(m_ui.lineEdit_time);
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("1000"));
    // maxLength counts characters; the numeric bounds are the two separate members read below, and
    // the start text 1000 lies between them.
    QCOMPARE(edit->maxLength(), 30000);
    QCOMPARE(edit->alignment(), Qt::AlignCenter);
    QCOMPARE(edit->maxValue, 30000);
    QCOMPARE(edit->minValue, 30);
}

void FormTest::startState()
{
    QCOMPARE(m_ui.groupBtn->state, false);
    QCOMPARE(m_ui.SpinBox_angleoffset->minimum(), -15);
    QCOMPARE(m_ui.SpinBox_angleoffset->maximum(), 15);
    QCOMPARE(m_ui.SpinBox_angleoffset->value(), 0);
    QCOMPARE(m_ui.SpinBox_angleoffset->alignment(), Qt::AlignCenter);
    QVERIFY(!m_ui.checkBox->isChecked());
    QCOMPARE(m_ui.lanComboBox->count(), 0); // the window fills the lists
    QCOMPARE(m_ui.comboBox_action->count(), 0);
    QCOMPARE(m_ui.filePathLabel->text(), QString());

    QStringList disabled;
    for (QWidget *w : m_window->findChildren<QWidget *>()) {
        // isEnabledTo() asks about the state up to the given ancestor, so the window's own state
        // has no influence. isOurs() drops the line edit inside a disabled spin box, which Qt
        // names with the qt_ prefix.
        if (!w->isEnabledTo(m_window.get()) && isOurs(w))
            disabled << w->objectName();
    }
    disabled.sort();
    QCOMPARE(disabled, QStringList({"doubleSpinBox_legBL_Y", "doubleSpinBox_legBR_Y", "doubleSpinBox_legFL_Y",
                                    "doubleSpinBox_legFR_Y"}));
}

void FormTest::widerWindowWidensOnlyTheFrames()
{
    LanguageTool::loadTables();
    MainWindow window;
    // The arrangement is set before the window is shown, and the sizes are read only after it is
    // exposed and pending events are handled; earlier values could be those from before the layout
    // ran.
    window.arrangeFor(QSize(1600, 900));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    auto *servoDock = window.findChild<QDockWidget *>(QStringLiteral("servoDock"));
    auto *table = window.findChild<QTableView *>(QStringLiteral("tableWidget"));
    QVERIFY(servoDock && table);
    const int servoWidth = servoDock->width();
    const int tableWidth = table->width();
    const QSize drawing = window.findChild<QWidget *>(QStringLiteral("widget"))->size();

    // Only the width changes, so the height of the drawing may be compared exactly below.
    window.resize(window.width() + 300, window.height());
    // Polls with a timeout, because the docks may be laid out again some time after resize()
    // returns. The servo panel is measured after this has succeeded, when the new layout is in
    // place.
    QTRY_VERIFY2(table->width() > tableWidth,
                 qPrintable(QStringLiteral("%1 after %2").arg(table->width()).arg(tableWidth)));
    // The drawings keep their size (they scale with the height), and so does their panel.
    const QSize after = window.findChild<QWidget *>(QStringLiteral("widget"))->size();
    // Allows 2 pixels of difference in width, which is far below the 300 that were added, so a
    // panel that took a real share of them would still fail.
    QVERIFY2(qAbs(after.width() - drawing.width()) <= 2 && after.height() == drawing.height(),
             qPrintable(QStringLiteral("%1x%2").arg(after.width()).arg(after.height())));
    QVERIFY2(qAbs(servoDock->width() - servoWidth) <= 2, qPrintable(QString::number(servoDock->width())));
}

// Measures the four parts of the frames panel at two heights and expects the whole difference to
// go to the table.
void FormTest::tallerFramesPanelGivesTheTable()
{
    // Starts from a new form, since the panel is about to be taken out of the window.
    rebuild();
    // The panel on its own, as its dock lays it out.
    QWidget *panel = m_ui.framesPanel;
    // Turns the panel into a window of its own. The form no longer owns it, so this test has to
    // delete it at the end.
    panel->setParent(nullptr);
    panel->resize(700, 500);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    // Carries out the layout at once instead of waiting for a posted event, so the heights read
    // next are the final ones. The same is needed after the second resize.
    panel->layout()->activate();
    const int pathHeight = m_ui.filePathLabel->height();
    const int tableHeight = m_ui.tableWidget->height();
    const int barHeight = m_ui.widget_1->height();
    const int buttonsHeight = m_ui.widget_4->height();

    panel->resize(700, 500 + 300);
    panel->layout()->activate();
    QCOMPARE(m_ui.filePathLabel->height(), pathHeight);
    QCOMPARE(m_ui.widget_1->height(), barHeight);
    QCOMPARE(m_ui.widget_4->height(), buttonsHeight);
    // The panel grows from 500 to 800 and the other parts keep their heights, so the table must
    // gain exactly 300.
    QCOMPARE(m_ui.tableWidget->height(), tableHeight + 300);
    // Leaves the pointers in m_ui to the panel and its children dangling. The rebuild that follows
    // is therefore required: the next test reads label_TotalTime and widget_1, which stand in this
    // panel.
    delete panel;
    rebuild();
}

void FormTest::totalNamesItsUnitOnce()
{
    // The total reads "1.100s": no second unit stands beside it.
    QVERIFY(!m_window->findChild<QWidget *>(QStringLiteral("label_5")));
    QVERIFY(m_ui.label_TotalTime->text().endsWith(QLatin1Char('s')));
    // Trimming makes a padded "s" count as well. The label reading "ms" beside the duration field
    // stands in the same bar and passes, because the whole text is compared.
    for (const QLabel *label : m_ui.widget_1->findChildren<QLabel *>())
        QVERIFY2(label->text().trimmed() != QLatin1String("s"), qPrintable(label->objectName()));
}

// Creates the QApplication that widgets need before the tests run. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(FormTest)
#include "tst_form.moc"
