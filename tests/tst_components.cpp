// The custom widgets: keys and wheel of the duration field, which spin box changes
// are reported, when the port list opens, the switch and its look, the toast, and
// the two table delegates; and the look of the form's style sheets: readable combo
// lists, the servo boxes' colour, no style sheet warnings.
#include "window/components.h"

#include <QMainWindow>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QComboBox>
#include <QSignalSpy>
#include <QStyleOptionSpinBox>
#include <QTableWidget>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

#include "core/i18n/languageTool.h"
#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "ui_Strider.h"

namespace {

// Exposes the geometry of the step buttons so a test can press on them.
class ProbeSpinBox : public SpinBox
{
public:
    using SpinBox::SpinBox;
    // initStyleOption() is protected, hence the subclass. The style is asked for the button's
    // place, so the test does not depend on fixed coordinates; the box must have its final size
    // before the call.
    QRect upButtonRect() const
    {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this);
    }
};

// Only the angle delta varies; 120 is one notch of an ordinary wheel. The pixel delta stays empty,
// so a widget has to work from the angle alone.
QWheelEvent wheel(QPoint angleDelta)
{
    const QPointF at(5, 5);
    return QWheelEvent(at, at, QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
}

// The image has an alpha channel and starts out transparent, so a pixel that the widget leaves
// unpainted reads alpha 0. Without the fill, its contents would be undefined.
QImage renderOf(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// Returns the result instead of checking it here, so that QVERIFY(activate(...)) in a test ends
// that test and not just the helper.
bool activate(QWidget &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

// There is no init() or cleanup(): each test builds its widgets on the stack, so they go away even
// when a failed check returns early. The clipboard and the list of style warnings outlive a test,
// so their users set them first.
class TestComponents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void numberEditKeys_data();
    void numberEditKeys();
    void numberEditWheel_data();
    void numberEditWheel();
    void numberEditTabStillMovesFocus();

    void spinBoxIgnoresProgramValues();
    void spinBoxReportsEveryArrowStep();
    void spinBoxTypingReportsOnlyWhenEditingFinishes();

    void comboBoxPressRefreshesThenReleaseOpens();
    void comboBoxKeyboardOpensNothing_data();
    void comboBoxKeyboardOpensNothing();

    void switchTogglesOnAnyButton_data();
    void switchTogglesOnAnyButton();
    void switchDoubleClickTogglesTwice();
    void switchPainting();

    void toastReplacesAndRestartsTimer();
    void toastIconByKind_data();
    void toastIconByKind();
    void toastEmptyTextShowsIconAlone();
    void toastPainting();

    void readOnlyDelegateOpensNoEditor_data();
    void readOnlyDelegateOpensNoEditor();
    void rangeDelegateCommitsOnlyInRange_data();
    void rangeDelegateCommitsOnlyInRange();

    void slidersStyle();

    void comboListHighlightIsReadable_data();
    void comboListHighlightIsReadable();
    void servoBoxesKeepTheirOrange();
    void spinBoxesShowTheirArrows();
    void fileButtonTextsKeepClearOfTheEdges_data();
    void fileButtonTextsKeepClearOfTheEdges();
    void windowPrintsNoStyleSheetWarning();
};

void TestComponents::initTestCase()
{
    // The toast tests load their icons from ":/images/", so the resources must be registered
    // before any of them runs.
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

// ---- NumberEdit ----

void TestComponents::numberEditKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selectionLength"); // selects from cursor onwards when > 0
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("expected");

    // Turns pairs of key and modifier into a list of key clicks, in the order given.
    auto keys = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> list) {
        QTestEventList events;
        for (const auto &k : list)
            events.addKeyClick(k.first, k.second);
        return events;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;

    // The text is read as a number and written back, so the leading zeros are lost: 007 becomes 8.
    QTest::newRow("up on 007") << "007" << 3 << 0 << keys({{Qt::Key_Up, none}}) << "8";
    QTest::newRow("up at maximum") << "30000" << 5 << 0 << keys({{Qt::Key_Up, none}}) << "30000";
    QTest::newRow("up below maximum") << "29999" << 5 << 0 << keys({{Qt::Key_Up, none}}) << "30000";
    QTest::newRow("down at minimum") << "30" << 2 << 0 << keys({{Qt::Key_Down, none}}) << "30";
    // A value already above the maximum is not pulled back to 30000; Down takes just one off it,
    // 30005 to 30004.
    QTest::newRow("down above maximum") << "30005" << 5 << 0 << keys({{Qt::Key_Down, none}}) << "30004";
    // Below the minimum the steps go one way: Up leads from 5 to 6 towards the range without
    // jumping to 30, while Down leaves 5 alone in the next row.
    QTest::newRow("up below minimum") << "5" << 1 << 0 << keys({{Qt::Key_Up, none}}) << "6";
    QTest::newRow("down below minimum") << "5" << 1 << 0 << keys({{Qt::Key_Down, none}}) << "5";
    QTest::newRow("down on 0100") << "0100" << 4 << 0 << keys({{Qt::Key_Down, none}}) << "99";
    QTest::newRow("up on empty") << "" << 0 << 0 << keys({{Qt::Key_Up, none}}) << "";
    QTest::newRow("down on empty") << "" << 0 << 0 << keys({{Qt::Key_Down, none}}) << "";
    // Text that is not a number stays as it is, like the empty text in the two rows before. A step
    // must not turn it into 1 or into the minimum.
    QTest::newRow("up on pasted letters") << "12a" << 3 << 0 << keys({{Qt::Key_Up, none}}) << "12a";
    // This number does not fit into 32 bits, so the step has to be worked out in a wider type.
    QTest::newRow("down on a long number") << "99999999999" << 11 << 0 << keys({{Qt::Key_Down, none}}) << "99999999998";
    // The cursor moves along with the typing: "1|2" becomes "15|2" and then "150|2".
    QTest::newRow("digits at the cursor") << "12" << 1 << 0 << keys({{Qt::Key_5, none}, {Qt::Key_0, none}}) << "1502";
    // Keys of the number pad carry a modifier of their own, which must not make them count as a
    // shortcut.
    QTest::newRow("keypad digits") << "" << 0 << 0
                                   << keys({{Qt::Key_4, Qt::KeypadModifier}, {Qt::Key_2, Qt::KeypadModifier}}) << "42";
    QTest::newRow("digit replaces selection") << "1234" << 0 << 4 << keys({{Qt::Key_7, none}}) << "7";
    QTest::newRow("letters ignored")
        << "12" << 2 << 0
        << keys({{Qt::Key_A, none}, {Qt::Key_Minus, none}, {Qt::Key_Space, none}, {Qt::Key_Period, none}}) << "12";
    QTest::newRow("shift letters ignored") << "12" << 2 << 0 << keys({{Qt::Key_E, Qt::ShiftModifier}}) << "12";
    QTest::newRow("backspace left of cursor") << "1234" << 2 << 0 << keys({{Qt::Key_Backspace, none}}) << "134";
    QTest::newRow("backspace at start") << "1234" << 0 << 0 << keys({{Qt::Key_Backspace, none}}) << "1234";
    // From position 1 two characters are selected, "23". Backspace removes these and no further
    // one, which leaves "14".
    QTest::newRow("backspace with selection") << "1234" << 1 << 2 << keys({{Qt::Key_Backspace, none}}) << "14";
    // The cursor goes from position 2 to 1, so the 9 lands between 1 and 2.
    QTest::newRow("left then digit") << "1234" << 2 << 0 << keys({{Qt::Key_Left, none}, {Qt::Key_9, none}}) << "19234";
    QTest::newRow("left drops selection")
        << "1234" << 1 << 2 << keys({{Qt::Key_Left, none}, {Qt::Key_9, none}}) << "12934";
    QTest::newRow("right then digit") << "1234" << 0 << 0 << keys({{Qt::Key_Right, none}, {Qt::Key_9, none}})
                                      << "19234";
    QTest::newRow("delete after the cursor") << "1234" << 0 << 0 << keys({{Qt::Key_Delete, none}}) << "234";
    // The "99" comes from the clipboard, which numberEditKeys() fills before each row.
    QTest::newRow("paste of digits") << "12" << 2 << 0 << keys({{Qt::Key_V, Qt::ControlModifier}}) << "1299";
}

void TestComponents::numberEditKeys()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, selectionLength);
    QFETCH(QTestEventList, keys);
    QFETCH(QString, expected);

    QApplication::clipboard()->setText(QStringLiteral("99"));
    NumberEdit edit(text);
    // The rows are written for these limits. If a default changes, the test stops here instead of
    // failing with puzzling numbers.
    QCOMPARE(edit.maxValue, 30000);
    QCOMPARE(edit.minValue, 30);
    // setSelection() leaves the cursor at the end of the selection: start 1 and length 2 put it at
    // 3. That is where the Left key of "left drops selection" starts from, so the 9 goes in at
    // position 2.
    if (selectionLength > 0)
        edit.setSelection(cursor, selectionLength);
    else
        edit.setCursorPosition(cursor);

    // The field is never shown; the key events are delivered straight to it, so neither focus nor
    // an active window matters.
    keys.simulate(&edit);
    QCOMPARE(edit.text(), expected);
}

void TestComponents::numberEditWheel_data()
{
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<QString>("expected");

    // Just the sign of the vertical part counts: 120, 960 and 1 each add one to the 1000 the field
    // starts with.
    QTest::newRow("one notch up") << QPoint(0, 120) << "1001";
    QTest::newRow("one notch down") << QPoint(0, -120) << "999";
    QTest::newRow("fast spin up is one step") << QPoint(0, 960) << "1001";
    QTest::newRow("fine touchpad up is one step") << QPoint(0, 1) << "1001";
    // A sideways turn has a vertical part of 0, which is not upward, and so it steps down in both
    // directions.
    QTest::newRow("horizontal only steps down") << QPoint(120, 0) << "999";
    QTest::newRow("horizontal left steps down") << QPoint(-120, 0) << "999";
}

void TestComponents::numberEditWheel()
{
    QFETCH(QPoint, angleDelta);
    QFETCH(QString, expected);

    NumberEdit edit(QStringLiteral("1000"));
    QWheelEvent event = wheel(angleDelta);
    // sendEvent() returns after the widget has handled the event, so the text can be compared at
    // once.
    QApplication::sendEvent(&edit, &event);
    QCOMPARE(edit.text(), expected);
}

void TestComponents::numberEditTabStillMovesFocus()
{
    QWidget window;
    // The Tab order follows the order of creation, so the line edit made next is where Tab must
    // lead. The field handles many keys itself and has to let this one through.
    auto *first = new NumberEdit(&window);
    auto *second = new QLineEdit(&window);
    auto *row = new QHBoxLayout(&window);
    row->addWidget(first);
    row->addWidget(second);
    QVERIFY(activate(window));
    first->setFocus();
    QTRY_VERIFY(first->hasFocus());

    QTest::keyClick(first, Qt::Key_Tab);
    QTRY_VERIFY(second->hasFocus());
    // The Tab must not have left a character behind either.
    QVERIFY(first->text().isEmpty());
}

// ---- SpinBox ----

void TestComponents::spinBoxIgnoresProgramValues()
{
    SpinBox box;
    box.setRange(500, 2500);
    QSignalSpy reported(&box, &SpinBox::valueNeedChange);
    box.setValue(1500);
    // The box shows no decimals, so 1600.4 is rounded to 1600 when it is set. The three steps
    // below then give 1603 exactly.
    box.setValue(1600.4);
    // stepBy() changes the value as an arrow would, but without a mouse press, so it counts as a
    // change by the program.
    box.stepBy(3);
    QCOMPARE(box.value(), 1603.0);
    QCOMPARE(reported.count(), 0);
    QCOMPARE(box.text(), QStringLiteral("1603"));
}

void TestComponents::spinBoxReportsEveryArrowStep()
{
    ProbeSpinBox box;
    box.setRange(500, 2500);
    box.setValue(1500);
    // The place of the button depends on the size, so the size is fixed before upButtonRect() is
    // asked.
    box.resize(120, 30);
    QVERIFY(activate(box));
    // The spy is attached after the starting value and before the first click, so its count
    // matches the distance from 1500.
    QSignalSpy reported(&box, &SpinBox::valueNeedChange);
    const QPoint up = box.upButtonRect().center();

    // A short click steps once.
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, up);
    QCOMPARE(box.value(), 1501.0);
    QCOMPARE(reported.count(), 1);
    QVERIFY(!box.pressed);

    // Held down, the box repeats: every step is reported.
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, up);
    QVERIFY(box.pressed);
    // How many repeats come in depends on the style's timing, so the test waits for at least 1504,
    // for ten seconds at most, and takes the final value as it is.
    QTRY_VERIFY_WITH_TIMEOUT(box.value() >= 1504.0, 10000);
    QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, up);
    QVERIFY(!box.pressed);
    // Counted from 1500, so the short click is included. If the box stops at 1504, four reports
    // are due: one from the click and three from the held button.
    const int steps = int(box.value()) - 1500;
    QCOMPARE(reported.count(), steps);

    // After the release, program changes are quiet again.
    box.setValue(1800);
    QCOMPARE(reported.count(), steps);
}

void TestComponents::spinBoxTypingReportsOnlyWhenEditingFinishes()
{
    QWidget window;
    auto *box = new SpinBox(&window);
    // This neighbour is only there to take the focus away at the end, which counts as finishing
    // the edit.
    auto *other = new QLineEdit(&window);
    auto *row = new QHBoxLayout(&window);
    row->addWidget(box);
    row->addWidget(other);
    box->setRange(500, 2500);
    box->setValue(1500);
    QVERIFY(activate(window));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QSignalSpy reported(box, &SpinBox::valueNeedChange);

    // With all text selected, the first digit replaces 1500 instead of being added to it.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("1234"));
    QCOMPARE(box->value(), 1234.0);
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->value(), 1235.0);
    // The value now moves from 1235 to 1236. Unlike a press on the arrows, neither the wheel nor
    // the Up key reports anything before the editing ends.
    QWheelEvent event = wheel(QPoint(0, 120));
    QApplication::sendEvent(box, &event);
    QCOMPARE(box->value(), 1236.0);
    QCOMPARE(reported.count(), 0);

    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(reported.count(), 1);
    QTest::keyClick(box, Qt::Key_Return); // unchanged, still reported
    QCOMPARE(reported.count(), 2);

    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // Leaving the box is the third report, although the value has not changed since the first
    // Return.
    QCOMPARE(reported.count(), 3);
    QCOMPARE(box->value(), 1236.0);
}

// ---- ComboBox ----

void TestComponents::comboBoxPressRefreshesThenReleaseOpens()
{
    ComboBox combo;
    combo.addItem(QStringLiteral("old"));
    combo.resize(160, 30);
    QVERIFY(qobject_cast<QListView *>(combo.view()));
    QVERIFY(activate(combo));

    // Starts as true, so the check below also fails if the handler never ran and not only if the
    // list was already open.
    bool openWhenClicked = true;
    // Stands in for a listener that refreshes the entries. It replaces the list during the press,
    // which is why the list must not be open yet.
    connect(&combo, &ComboBox::clicked, &combo, [&] {
        openWhenClicked = combo.view()->isVisible();
        combo.clear();
        combo.addItems({QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")});
    });
    QSignalSpy clicked(&combo, &ComboBox::clicked);

    // The press and the release are sent separately, so that the state between them can be
    // checked: clicked has been emitted and the list is still closed.
    QTest::mousePress(&combo, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!openWhenClicked);
    QVERIFY(!combo.view()->isVisible());

    QTest::mouseRelease(&combo, Qt::LeftButton);
    QTRY_VERIFY(combo.view()->isVisible());
    // Three rows and no "old": the list that opened shows the entries put in during the press.
    QCOMPARE(combo.view()->model()->rowCount(), 3);
    QCOMPARE(combo.view()->model()->index(2, 0).data().toString(), QStringLiteral("ttyUSB1"));
    // Opening on release must not emit clicked again, or the entries would be replaced under the
    // open list.
    QCOMPARE(clicked.count(), 1);
    combo.hidePopup();
}

void TestComponents::comboBoxKeyboardOpensNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    // These are keys that open the list of an ordinary combo box. Opened that way, it would show
    // entries that no press had refreshed.
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

void TestComponents::comboBoxKeyboardOpensNothing()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    ComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QVERIFY(activate(combo));
    combo.setFocus();
    QSignalSpy clicked(&combo, &ComboBox::clicked);

    QTest::keyClick(&combo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // A list that stays closed gives nothing to wait for, so the test allows a short while in
    // which a delayed popup would appear.
    QTest::qWait(50);
    QVERIFY(!combo.view()->isVisible());
    QCOMPARE(clicked.count(), 0);

    // Keys still choose an item without the list.
    QTest::keyClick(&combo, Qt::Key_Down);
    // The box starts on index 0, so this also shows that none of the three keys changed the
    // choice.
    QCOMPARE(combo.currentIndex(), 1);
    QVERIFY(!combo.view()->isVisible());
}

// ---- SwitchButton ----

void TestComponents::switchTogglesOnAnyButton_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestComponents::switchTogglesOnAnyButton()
{
    QFETCH(int, button);

    SwitchButton sw;
    // The painting test reads pixels at fixed places, which hold only for this size.
    QCOMPARE(sw.size(), QSize(60, 25));
    QVERIFY(!sw.state);
    QSignalSpy changed(&sw, &SwitchButton::stateChangeSignal);

    QTest::mouseClick(&sw, Qt::MouseButton(button));
    QVERIFY(sw.state);
    QTest::mouseClick(&sw, Qt::MouseButton(button));
    QVERIFY(!sw.state);

    QCOMPARE(changed.count(), 2);
    // The signal carries the new state and not the old one: true for the first click, false for
    // the second.
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
}

void TestComponents::switchDoubleClickTogglesTwice()
{
    QWidget window;
    auto *sw = new SwitchButton(&window);
    // The switch is set 10 pixels in. The double click below is given in window coordinates, so
    // (30, 20) is (20, 10) on the switch.
    sw->move(10, 10);
    window.resize(100, 50);
    QVERIFY(activate(window));
    QSignalSpy changed(sw, &SwitchButton::stateChangeSignal);

    // Through the window system, so that the second press becomes a double click.
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
    // Fast clicking must not lose a toggle: the second press arrives as a double click event and
    // has to count like any other press, so the switch ends where it began.
    QCOMPARE(changed.count(), 2);
    QVERIFY(!sw->state);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
}

void TestComponents::switchPainting()
{
    QWidget window;
    auto *sw = new SwitchButton(&window);
    window.resize(100, 50);
    window.show();

    const QColor white(0xFF, 0xFF, 0xFF);
    const QColor green(0x00, 0xE2, 0x66);

    QImage off = renderOf(*sw);
    // The off state has its knob on the left. The corner pixels lie outside the rounded ends and
    // must stay transparent, so whatever is behind the switch shows through.
    QCOMPARE(off.pixelColor(0, 0).alpha(), 0); // outside the rounded track
    QCOMPARE(off.pixelColor(59, 24).alpha(), 0);
    QCOMPARE(off.pixelColor(45, 12), white); // track
    QCOMPARE(off.pixelColor(13, 13), white); // knob inside
    QCOMPARE(off.pixelColor(26, 13), white); // right of the knob
    // The knob's grey outline, left and top, at its fixed place.
    for (const QPoint at : {QPoint(3, 13), QPoint(13, 3)}) {
        const QColor outline = off.pixelColor(at);
        QCOMPARE(outline.alpha(), 255);
        // Smoothing makes the exact shade of the outline uncertain, so the check asks only for a
        // grey, with three equal channels, clearly darker than white.
        QVERIFY2(outline.red() < 0xE0 && outline.red() == outline.green() && outline.green() == outline.blue(),
                 qPrintable(outline.name()));
    }

    QTest::mouseClick(sw, Qt::LeftButton);
    // Rendered directly after the click: the knob is expected in its new place at once, without an
    // animation to wait for.
    QImage on = renderOf(*sw);
    QCOMPARE(on.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(on.pixelColor(13, 13), green); // track where the knob was
    QCOMPARE(on.pixelColor(30, 12), green);
    QCOMPARE(on.pixelColor(45, 12), white); // knob centre
    // The knob spans 35..55 across and 2..22 down.
    for (const QPoint at : {QPoint(37, 12), QPoint(53, 12), QPoint(45, 4), QPoint(45, 20)})
        QCOMPARE(on.pixelColor(at), white);
    // These points lie just outside the knob on all four sides. Together with the white points
    // above they fix its edges to within a few pixels: (45, 20) is still white, (45, 22) already
    // green.
    for (const QPoint at : {QPoint(33, 12), QPoint(57, 12), QPoint(45, 1), QPoint(45, 22)})
        QCOMPARE(on.pixelColor(at), green);
    QCOMPARE(on.pixelColor(57, 12), green); // track right of the knob
    QCOMPARE(on.pixelColor(3, 13), green);  // no outline when on
}

// ---- ToastTip ----

void TestComponents::toastReplacesAndRestartsTimer()
{
    ToastTip toast;
    QVERIFY(!toast.isShow);
    QVERIFY(!toast.isVisible());

    toast.showText(QStringLiteral("success"), QStringLiteral("first"));
    QVERIFY(toast.isShow);
    QVERIFY(toast.isVisible());
    QVERIFY(toast.timer->isActive());
    QCOMPARE(toast.timer->interval(), 2000);

    // Half of the first toast's 2000 ms pass, so that a restarted timer can be told from one that
    // runs on.
    QTest::qWait(1000);
    QVERIFY(toast.isVisible());
    toast.showText(QStringLiteral("error"), QStringLiteral("second"));
    // The clock starts after the second toast is shown, so it can measure slightly less than the
    // toast's real time on screen, never more at the start.
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    QVERIFY(toast.isShow);
    QVERIFY(toast.isVisible());
    QCOMPARE(toast.kind, QStringLiteral("error"));
    QCOMPARE(toast.tipLabel->text(), QStringLiteral("second"));
    QCOMPARE(toast.timer->interval(), 2000);
    // Without a restart about 1000 ms would be left here. More than 1500 shows that the second
    // toast has its full time.
    QVERIFY2(toast.timer->remainingTime() > 1500, qPrintable(QString::number(toast.timer->remainingTime())));

    QTRY_VERIFY_WITH_TIMEOUT(!toast.isVisible(), 10000);
    // The limit lies 100 ms below the interval, because Qt's ordinary timers may fire up to five
    // percent early, which is 100 of 2000 ms.
    QVERIFY2(sinceSecond.elapsed() >= 1900, qPrintable(QString::number(sinceSecond.elapsed())));
    QVERIFY(!toast.isShow);
    QVERIFY(!toast.timer->isActive());

    // Shown again after it went away.
    toast.showText(QStringLiteral("info"), QStringLiteral("third"));
    QVERIFY(toast.isVisible());
    // Calling the time-out by hand takes the toast down at once. The other toast tests end this
    // way as well, so they need not wait two seconds.
    toast.timeOutSignal();
    QVERIFY(!toast.isVisible());
    QVERIFY(!toast.isShow);
}

void TestComponents::toastIconByKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("icon");

    QTest::newRow("success") << "success"
                             << ":/images/success.png";
    QTest::newRow("error") << "error"
                           << ":/images/error.png";
    QTest::newRow("info") << "info"
                          << ":/images/info.png";
    // Kinds are compared exactly, with upper and lower case. Whatever is not "success" or "error"
    // gets the info icon, the empty kind included.
    QTest::newRow("other kind") << "warning"
                                << ":/images/info.png";
    QTest::newRow("case matters") << "Success"
                                  << ":/images/info.png";
    QTest::newRow("empty kind") << ""
                                << ":/images/info.png";
}

void TestComponents::toastIconByKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, icon);

    ToastTip toast;
    // Start from a different icon so a stale one would show.
    toast.showText(kind == QLatin1String("error") ? QStringLiteral("success") : QStringLiteral("error"),
                   QStringLiteral("before"));
    toast.showText(kind, QStringLiteral("message"));
    // The kind is kept as it was given, even when the icon falls back to info.
    QCOMPARE(toast.kind, kind);

    QCOMPARE(toast.statusImg->size(), QSize(25, 25));
    const QPixmap shown = toast.statusImg->pixmap(Qt::ReturnByValue);
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.size(), QSize(25, 25));

    const QPixmap source(icon);
    QVERIFY(!source.isNull());
    // The expected picture is scaled from the same source in the same way, since another scaling
    // mode would give different pixels along the edges.
    const QImage expected = source.scaled(QSize(25, 25), Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
    // Images of different formats do not compare equal, so the shown one is brought to the
    // expected format first.
    QCOMPARE(shown.toImage().convertToFormat(expected.format()), expected);
    toast.timeOutSignal();
}

void TestComponents::toastEmptyTextShowsIconAlone()
{
    ToastTip toast;
    toast.showText(QStringLiteral("info"), QStringLiteral("a rather long message for the toast to hold"));
    // The width with a long text is the measure for the next toast: the same object has to shrink
    // again and not keep the largest size it has had.
    const int wideWidth = toast.width();

    toast.showText(QStringLiteral("info"), QString());
    QVERIFY(toast.isShow);
    QVERIFY(toast.isVisible());
    QVERIFY(toast.tipLabel->text().isEmpty());
    QVERIFY(toast.statusImg->isVisible());
    // The label alone could be visible without a picture, so the icon itself is checked too.
    QVERIFY(!toast.statusImg->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(toast.width() < wideWidth);
    toast.timeOutSignal();
}

void TestComponents::toastPainting()
{
    ToastTip toast;
    toast.showText(QStringLiteral("success"), QStringLiteral("saved"));
    const QImage image = renderOf(toast);
    const int h = image.height();
    const int w = image.width();
    // Halfway down the left edge is straight, so the shadow can be read there without the rounded
    // corners getting in the way.
    const int mid = h / 2;

    QCOMPARE(image.pixelColor(0, mid).alpha(), 0); // outermost outline has alpha 0
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);   // outside the rounded corner
    QCOMPARE(image.pixelColor(w - 1, h - 1).alpha(), 0);
    QCOMPARE(image.pixelColor(12, mid), QColor(Qt::white)); // body
    QCOMPARE(image.pixelColor(w - 12, 12), QColor(Qt::white));

    // The shadow darkens towards the body.
    const int outer = image.pixelColor(3, mid).alpha();
    const int inner = image.pixelColor(7, mid).alpha();
    QVERIFY2(outer > 0 && inner > outer, qPrintable(QStringLiteral("%1 %2").arg(outer).arg(inner)));
    // Equal channels mean that the shadow is a plain grey without a tint.
    const QColor shade = image.pixelColor(7, mid);
    QCOMPARE(shade.red(), shade.green());
    QCOMPARE(shade.green(), shade.blue());
    toast.timeOutSignal();
}

// ---- Delegates ----

namespace {

// A small table with the two delegates under test and a line edit beside it. The window is a
// member, so its children go when the struct does; the pointers do not own anything.
struct FrameTable
{
    QWidget window;
    QTableWidget *table = nullptr;
    QLineEdit *elsewhere = nullptr;

    FrameTable()
    {
        table = new QTableWidget(2, 4, &window);
        elsewhere = new QLineEdit(&window);
        auto *row = new QHBoxLayout(&window);
        row->addWidget(table);
        row->addWidget(elsewhere);
        // Each text tells its place: 1000 + 10 * row + column. Cell (0, 2) holds 1002 and the one
        // below it 1012, so a value written to the wrong cell can be recognised.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                table->setItem(r, c, new QTableWidgetItem(QString::number(1000 + 10 * r + c)));
        // A view does not take ownership of a delegate, so the table is given as the parent.
        table->setItemDelegate(new ReadOnlyDelegate(table));
        // A column's delegate comes before the one for the whole table, so column 2 can be edited
        // with values from 1 to 3000000 while the other columns stay read-only.
        table->setItemDelegateForColumn(2, new RangeValidatorDelegate(1, 3000000, table));
        window.resize(600, 200);
    }

    // An open editor is a child of the viewport, so this gives nullptr while no cell is being
    // edited.
    QLineEdit *editor() const { return table->viewport()->findChild<QLineEdit *>(); }
    QPoint cellCentre(int row, int column) const
    {
        return table->visualRect(table->model()->index(row, column)).center();
    }
};

} // namespace

void TestComponents::readOnlyDelegateOpensNoEditor_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("double click") << "double click";
    QTest::newRow("typing") << "typing";
    QTest::newRow("F2") << "F2";
    // The direct call goes past the view's edit triggers, so here the refusal can come only from
    // the delegate.
    QTest::newRow("editItem") << "editItem";
}

void TestComponents::readOnlyDelegateOpensNoEditor()
{
    QFETCH(QString, trigger);

    FrameTable frames;
    QVERIFY(activate(frames.window));
    frames.table->setFocus();

    auto tryEdit = [&](int column) {
        // F2 and typing act on the current cell, so the cell is made current for each gesture.
        frames.table->setCurrentCell(0, column);
        if (trigger == QLatin1String("double click")) {
            // Sent through the window handle, so that Qt itself turns the second press into a
            // double click. This needs window coordinates, hence the mapping from the viewport.
            QTest::mouseDClick(frames.window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                               frames.table->viewport()->mapTo(&frames.window, frames.cellCentre(0, column)));
        } else if (trigger == QLatin1String("typing")) {
            QTest::keyClick(frames.table, Qt::Key_5);
        } else if (trigger == QLatin1String("F2")) {
            QTest::keyClick(frames.table, Qt::Key_F2);
        } else {
            frames.table->editItem(frames.table->item(0, column));
        }
        QCoreApplication::processEvents();
    };

    tryEdit(1);
    QVERIFY(!frames.editor());
    // The typed 5 must not have reached the cell in some other way.
    QCOMPARE(frames.table->item(0, 1)->text(), QStringLiteral("1001"));

    // The same gesture does open the duration column, so it reached the view.
    tryEdit(2);
    QVERIFY(frames.editor());
}

void TestComponents::rangeDelegateCommitsOnlyInRange_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("expected");

    const QStringList routes = {QStringLiteral("Enter"), QStringLiteral("Tab"), QStringLiteral("focus out"),
                                QStringLiteral("other row")};
    // Four ways of leaving the editor with six texts each make 24 rows, as every way out has to
    // apply the same range.
    for (const QString &route : routes) {
        const QByteArray r = route.toLatin1();
        QTest::newRow(("2000 by " + r).constData()) << "2000" << route << "2000";
        // Both ends belong to the range: 1 and 3000000 are taken, while 0 and 3000001 leave the
        // old 1002.
        QTest::newRow(("lowest by " + r).constData()) << "1" << route << "1";
        QTest::newRow(("highest by " + r).constData()) << "3000000" << route << "3000000";
        QTest::newRow(("0 by " + r).constData()) << "0" << route << "1002";
        QTest::newRow(("3000001 by " + r).constData()) << "3000001" << route << "1002";
        // An empty editor also counts as out of range, so the old value stays and the cell is not
        // left blank.
        QTest::newRow(("empty by " + r).constData()) << "" << route << "1002";
    }
}

void TestComponents::rangeDelegateCommitsOnlyInRange()
{
    QFETCH(QString, typed);
    QFETCH(QString, route);
    QFETCH(QString, expected);

    FrameTable frames;
    QVERIFY(activate(frames.window));
    frames.table->setFocus();
    frames.table->setCurrentCell(0, 2);
    frames.table->editItem(frames.table->item(0, 2));
    QLineEdit *editor = frames.editor();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("1002"));
    QTRY_VERIFY(editor->hasFocus());

    editor->selectAll();
    // The editor has to be cleared explicitly, because typing the empty text sends no key and
    // would leave the selected 1002 standing.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, typed);
    QCOMPARE(editor->text(), typed); // the validator lets these through while typing

    if (route == QLatin1String("Enter")) {
        QTest::keyClick(editor, Qt::Key_Return);
    } else if (route == QLatin1String("Tab")) {
        QTest::keyClick(editor, Qt::Key_Tab);
    } else if (route == QLatin1String("focus out")) {
        frames.elsewhere->setFocus();
        QTRY_VERIFY(frames.elsewhere->hasFocus());
    } else {
        // Moving the current cell away ends the editing from the program's side. The target is in
        // the same column, so a commit to the wrong row would show in the 1012 below.
        frames.table->setCurrentCell(1, 2);
    }
    QCoreApplication::processEvents();

    QCOMPARE(frames.table->item(0, 2)->text(), expected);
    QCOMPARE(frames.table->item(1, 2)->text(), QStringLiteral("1012"));
}

// ---- Sliders ----

void TestComponents::slidersStyle()
{
    QWidget window;
    auto *servo = new Slider(&window);
    auto *deviation = new DevSlider(&window);
    // The casts give both pointers one common type, without which the list in the loop would not
    // compile.
    for (QSlider *slider : {static_cast<QSlider *>(servo), static_cast<QSlider *>(deviation)}) {
        slider->setOrientation(Qt::Horizontal);
        slider->setRange(0, 100);
        // At 50 of 100 the handle stands near the middle of the 200 pixels, so x = 30 lies on the
        // passed part and x = 170 on the rest.
        slider->setValue(50);
        slider->resize(200, 20);
    }
    deviation->move(0, 40);
    window.resize(220, 80);
    window.show();

    const QImage s = renderOf(*servo);
    const QImage d = renderOf(*deviation);
    for (const QImage &image : {s, d}) {
        QCOMPARE(image.pixelColor(30, 10), QColor(0, 0, 0));        // passed part
        QCOMPARE(image.pixelColor(170, 10), QColor(150, 150, 150)); // part not yet passed
    }
    // At y = 2, above the groove, the two differ: Slider paints a white ground, while DevSlider
    // lets its surroundings show through.
    QCOMPARE(s.pixelColor(30, 2), QColor(Qt::white));
    QCOMPARE(d.pixelColor(30, 2).alpha(), 0);
}

// ---- The form's style sheets ----

namespace {

// Adds up the differences of red, green and blue, from 0 for equal colours to 765 for black
// against white. Alpha is left out.
int colourDistance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// The pixels of rect that a text changes strongly against the same rect without it.
int strongTextPixels(const QImage &withText, const QImage &withoutText, const QRect &rect)
{
    // The threshold of 200 skips the faint edge pixels of smoothed letters. Both images must have
    // the same size and contain the whole rect, so the caller clips its rects to the viewport
    // first.
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (colourDistance(withText.pixel(x, y), withoutText.pixel(x, y)) > 200)
                ++count;
        }
    }
    return count;
}

// Kept at file level because a Qt message handler is a plain function and cannot carry data of its
// own.
QStringList styleWarnings;
QtMessageHandler previousHandler = nullptr;

// Picks out the messages about style sheets and hands every message on to the handler that was
// there before, so the test framework still sees them all. previousHandler must be set by then.
void collectStyleWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("QCssParser")) ||
        message.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive) ||
        message.contains(QLatin1String("style sheet"), Qt::CaseInsensitive))
        styleWarnings << message;
    previousHandler(type, context, message);
}

} // namespace

void TestComponents::comboListHighlightIsReadable_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("language box") << QStringLiteral("lanComboBox");
    QTest::newRow("slot box") << QStringLiteral("comboBox_action");
    QTest::newRow("port box") << QStringLiteral("serialComboBox");
}

void TestComponents::comboListHighlightIsReadable()
{
    QFETCH(QString, name);
    QMainWindow window;
    // The form is set up on a bare window, so the look tested here comes from the form and its
    // style sheets, without MainWindow's own code.
    Ui_Form form;
    form.setupUi(&window);
    auto *box = window.findChild<QComboBox *>(name);
    QVERIFY(box);
    box->clear();
    // Row 1 will be highlighted and row 2 stays plain for comparison.
    box->addItems({QStringLiteral("中文"), QStringLiteral("English"), QStringLiteral("255")});
    QVERIFY(activate(window));

    // The two kinds open differently: the project's own ComboBox through showItems(), an ordinary
    // box through showPopup().
    if (auto *ports = qobject_cast<ComboBox *>(box))
        ports->showItems();
    else
        box->showPopup();
    QAbstractItemView *list = box->view();
    QTRY_VERIFY(list->isVisible());
    list->setCurrentIndex(list->model()->index(1, 0));
    // An entry's rect may reach past the visible part of the list, and reading pixels there would
    // be outside the grabbed image.
    const QRect highlighted = list->visualRect(list->currentIndex()).intersected(list->viewport()->rect());
    const QRect plain = list->visualRect(list->model()->index(2, 0)).intersected(list->viewport()->rect());
    QVERIFY(!highlighted.isEmpty() && !plain.isEmpty());
    const QImage withText = list->viewport()->grab().toImage();
    // Emptying the texts and grabbing again gives the same list without letters. Highlight and
    // ground are equal in both pictures, so the difference between them is the text alone.
    box->setItemText(1, QString());
    box->setItemText(2, QString());
    const QImage withoutText = list->viewport()->grab().toImage();
    box->hidePopup();

    // The highlighted entry's text stands out from the highlight as the others' from the list.
    const int highlightedText = strongTextPixels(withText, withoutText, highlighted);
    const int plainText = strongTextPixels(withText, withoutText, plain);
    // The plain entry is measured as well: if it had too few text pixels, the measurement itself
    // would be at fault and not the highlight.
    QVERIFY2(plainText > 20, qPrintable(QString::number(plainText)));
    QVERIFY2(highlightedText > 20, qPrintable(QString::number(highlightedText)));
    // And the highlight shows against the list.
    const QRgb highlight = withoutText.pixel(highlighted.right() - 4, highlighted.center().y());
    // Both colours are read from the picture without text, 4 pixels in from the right edge, so
    // neither a letter nor the border can falsify them.
    const QRgb ground = withoutText.pixel(plain.right() - 4, plain.center().y());
    QVERIFY2(colourDistance(highlight, ground) > 100,
             qPrintable(QColor(highlight).name() + QStringLiteral(" on ") + QColor(ground).name()));
}

void TestComponents::servoBoxesKeepTheirOrange()
{
    QMainWindow window;
    Ui_Form form;
    form.setupUi(&window);
    window.resize(1400, 791);
    QVERIFY(activate(window));
    // The whole window is grabbed and not each box, because the orange is translucent and gets its
    // final colour only over the window's ground.
    const QImage shown = window.grab().toImage();

    // The boxes' orange at alpha 200 over the window's grey.
    const auto over = [](int colour, int ground) { return (colour * 200 + ground * 55) / 255; };
    // For red this is (255 * 200 + 240 * 55) / 255 = 251. Green comes to 181 and blue to 51.
    const QColor expected(over(255, 240), over(165, 240), over(0, 240));
    for (QWidget *box : {form.widget_id1, form.widget_id4, form.widget_id5, form.widget_id8}) {
        // Inside the rounded corner, clear of the caption and the slider.
        const QColor seen = shown.pixelColor(box->mapTo(&window, QPoint(20, 8)));
        // The three channels together may be off by 6, which leaves room for rounding in the
        // blending but not for a different alpha.
        QVERIFY2(colourDistance(seen.rgb(), expected.rgb()) <= 6,
                 qPrintable(box->objectName() + QStringLiteral(": ") + seen.name()));
    }
}

void TestComponents::spinBoxesShowTheirArrows()
{
    QMainWindow window;
    Ui_Form form;
    form.setupUi(&window);
    window.resize(1400, 791);
    QVERIFY(activate(window));
    const QList<SpinBox *> boxes = window.findChildren<SpinBox *>();
    // Also guards the loop below: with no boxes found it would check nothing and pass.
    QVERIFY(boxes.size() >= 8);
    for (SpinBox *box : boxes) {
        // Neither end of the range: both arrows are live.
        box->setValue((box->minimum() + box->maximum()) / 2);
        const QImage shown = renderOf(*box);
        // The option is filled in by hand, because these boxes come from the form and
        // initStyleOption() cannot be called on them from outside, as ProbeSpinBox does for
        // itself.
        QStyleOptionSpinBox option;
        option.initFrom(box);
        option.rect = box->rect();
        option.subControls = QStyle::SC_All;
        option.buttonSymbols = box->buttonSymbols();
        option.frame = box->hasFrame();
        for (const QStyle::SubControl control : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
            const QRect button = box->style()->subControlRect(QStyle::CC_SpinBox, &option, control, box);
            // A minimum size first: in a button squeezed to almost nothing, the search for ink
            // would have hardly a pixel to look at.
            QVERIFY2(button.width() >= 8 && button.height() >= 5, qPrintable(box->objectName()));
            // An arrow is ink in the middle of its button, clear of the button's edges; grey
            // on a disabled box, on a white or light grey ground.
            const QRect middle(button.center() - QPoint(button.width() / 4, button.height() / 4),
                               QSize(button.width() / 2 + 1, button.height() / 2 + 1));
            int ink = 0;
            // For a button of 16 by 10 pixels this scans 9 by 6 around its centre, so the frame of
            // the button is not counted as an arrow.
            for (int y = middle.top(); y <= middle.bottom(); ++y) {
                for (int x = middle.left(); x <= middle.right(); ++x)
                    ink += qGray(shown.pixel(x, y)) < 200 ? 1 : 0;
            }
            // Three pixels darker than 200 are enough, since the arrows are small and their shape
            // depends on the style.
            QVERIFY2(ink >= 3, qPrintable(box->objectName() + (control == QStyle::SC_SpinBoxUp ? " up" : " down")));
        }
    }
}

void TestComponents::fileButtonTextsKeepClearOfTheEdges_data()
{
    QTest::addColumn<int>("languageIndex");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("size");

    // The rooms below a window manager's panel.
    QTest::newRow("Chinese, 1280x720") << 0 << "cn" << QSize(1280, 688);
    // The sizes are what is left of the screen: 720 less 32 and 1080 less 40 rows.
    QTest::newRow("English, 1280x720") << 1 << "en" << QSize(1280, 688);
    QTest::newRow("English, 1920x1080") << 1 << "en" << QSize(1920, 1040);
}

void TestComponents::fileButtonTextsKeepClearOfTheEdges()
{
    QFETCH(int, languageIndex);
    QFETCH(QString, language);
    QFETCH(QSize, size);

    MainWindow w;
    // The language is switched before arrangeFor(), so the window is laid out with the texts that
    // are measured below.
    formWidget<QComboBox>(w, "lanComboBox")->setCurrentIndex(languageIndex);
    QCOMPARE(w.language(), language);
    w.arrangeFor(size);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (const char *name : {"Button_OpenActionGroup", "Button_SaveActionGroup", "Button_TandemActionGroup"}) {
        auto *button = formWidget<QPushButton>(w, name);
        QVERIFY(!button->text().isEmpty());
        // The layout has settled once the new texts' sizes are taken.
        QTRY_VERIFY2(button->width() >= button->sizeHint().width(), name);
        // The room left and right of the text, taken as centred: a button 120 wide with a text of
        // 100 has 10 on each side. With a text wider than its button, the margin turns negative
        // and fails.
        const int margin = (button->width() - button->fontMetrics().horizontalAdvance(button->text())) / 2;
        QVERIFY2(margin >= 8, qPrintable(QStringLiteral("%1: %2 px").arg(QLatin1String(name)).arg(margin)));
    }
}

void TestComponents::windowPrintsNoStyleSheetWarning()
{
    styleWarnings.clear();
    previousHandler = qInstallMessageHandler(collectStyleWarnings);
    // Puts the old handler back even when a check below returns early; otherwise later messages
    // would still run through this collector.
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
    {
        // The inner block destroys the window before the list is checked, so warnings printed
        // while it closes count too.
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Widgets of the hidden tab are polished when it is first shown.
        formWidget<QTabWidget>(w, "tabWidget")->setCurrentIndex(1);
        // Lets the pending show and paint events of the second tab run before the first one comes
        // back.
        QCoreApplication::processEvents();
        formWidget<QTabWidget>(w, "tabWidget")->setCurrentIndex(0);
        // Paints the whole window at once, so warnings that appear only while drawing are caught
        // as well.
        w.grab();
        w.close();
    }
    // Joined with line breaks, so a failure prints all collected warnings and not just the first.
    QVERIFY2(styleWarnings.isEmpty(), qPrintable(styleWarnings.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestComponents)
#include "tst_components.moc"
