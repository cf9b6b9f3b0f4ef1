// Number fields say their range, and a value outside it is never taken silently nor leaves
// an editor stuck; a foot move in coordinate mode is read back into the sliders.
#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>

#include "core/document/posemath.h"
#include "core/i18n/languageTool.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/windowparts.h"

namespace {

// The open editor of a cell; a closed one may linger until it is deleted.
QLineEdit *cellEditor(MainWindow &w)
{
    // Item views parent their cell editors to the viewport, so the search starts there. Visibility
    // tells an open editor from one that is closed but not yet deleted.
    for (QLineEdit *editor : formWidget<QTableView>(w, "tableWidget")->viewport()->findChildren<QLineEdit *>()) {
        if (editor->isVisible())
            return editor;
    }
    // Null is the answer for "no cell is being edited"; the tests wait for it to see an editor
    // close.
    return nullptr;
}

} // namespace

// Each test run, data rows included, gets a fresh window: init() builds it, the test types and
// clicks in it through w(), and cleanup() destroys it. What the window answers is read from its
// document, its toast tip and its message log.
class ValueFieldsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void cellOutsideItsRangeStaysOpen_data();
    void cellOutsideItsRangeStaysOpen();
    void boxTakesTheNearestEnd_data();
    void boxTakesTheNearestEnd();
    void fieldsNameTheirRange();
    void actionTimeThatIsNoNumberSaysSo();
    void sliderStepsAndFineDrag();
    void rowNumbersStandWhole();
    void aboutIsNotLogged();
    void logFollowsTheLanguage();

private:
    // Valid only between init() and cleanup(). Qt Test calls a _data() function before init(), so
    // the data functions must not use it.
    MainWindow &w() { return *m_window; }
    std::unique_ptr<MainWindow> m_window;
};

void ValueFieldsTest::initTestCase()
{
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

void ValueFieldsTest::init()
{
    m_window = std::make_unique<MainWindow>();
    // Index 1 is English. The expected texts below are English, whatever language the system would
    // have given the window.
    formWidget<QComboBox>(w(), "lanComboBox")->setCurrentIndex(1);
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    // An empty kind stands for "no notice yet", which boxTakesTheNearestEnd() relies on for a
    // value inside the range.
    w().notifier().toastTip()->kind.clear();
}

void ValueFieldsTest::cleanup()
{
    // Qt Test runs this after a failed test too, so no window is carried over into the next one.
    m_window.reset();
}

void ValueFieldsTest::cellOutsideItsRangeStaysOpen_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("range");
    // The limits come from the servo table itself, so the expected text follows a change there;
    // 5000 and 10 must stay outside them.
    const PoseMath::ServoRange first = PoseMath::panelServoRanges()[0];
    const QString servoRange = QStringLiteral("From %1 to %2").arg(first.minimum).arg(first.maximum);
    QTest::newRow("servo far above") << int(FrameTableModel::FirstServoColumn) << QStringLiteral("5000") << servoRange;
    QTest::newRow("servo below") << int(FrameTableModel::FirstServoColumn) << QStringLiteral("10") << servoRange;
    // Zero is the nearest whole number below the lowest time, 1.
    QTest::newRow("time of zero") << int(FrameTableModel::DurationColumn) << QStringLiteral("0")
                                  << QStringLiteral("From 1 to 3000000");
}

void ValueFieldsTest::cellOutsideItsRangeStaysOpen()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, range);
    // Gives the table its row 0. The servos start at 1500, so the 1600 typed at the end is a real
    // change.
    w().frameEditor().appendFrame({1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500});
    // A copy to compare with: a refused value must leave the frames equal to it.
    const QList<ActionInfo> before = w().document().frames();
    auto *table = formWidget<QTableView>(w(), "tableWidget");
    const QModelIndex cell = table->model()->index(0, column);
    table->setCurrentIndex(cell);
    table->edit(cell);
    QLineEdit *editor = cellEditor(w());
    QVERIFY(editor);
    QCOMPARE(editor->toolTip(), range);
    // With the old text selected, the typed digits replace it instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, typed);
    // Return neither takes the value nor closes the editor.
    QTest::keyClick(editor, Qt::Key_Return);
    // The same pointer shows that the editor stayed open, rather than being closed and opened
    // anew.
    QCOMPARE(cellEditor(w()), editor);
    QVERIFY(table->isPersistentEditorOpen(cell) || editor->isVisible());
    QCOMPARE(w().document().frames(), before);
    // Leaving the cell keeps its value, and says so.
    formWidget<NumberEdit>(w(), "lineEdit_time")->setFocus();
    QTRY_VERIFY(!cellEditor(w()));
    QCOMPARE(w().document().frames(), before);
    QCOMPARE(w().notifier().toastTip()->kind, QStringLiteral("error"));
    // The notice has to name both the refused text and the range, since the cell itself shows its
    // old value again.
    QVERIFY2(w().notifier().toastTip()->tipLabel->text().contains(typed) &&
                 w().notifier().toastTip()->tipLabel->text().contains(range),
             qPrintable(w().notifier().toastTip()->tipLabel->text()));
    // A value inside the range is taken by Return.
    table->setFocus();
    table->edit(cell);
    QTRY_VERIFY(cellEditor(w()));
    // This is a new editing session, so the editor is looked up again; the earlier pointer may
    // belong to a deleted widget.
    editor = cellEditor(w());
    editor->selectAll();
    QTest::keyClicks(editor, column == FrameTableModel::DurationColumn ? QStringLiteral("40") : QStringLiteral("1600"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!cellEditor(w()));
    QVERIFY(w().document().frames() != before);
}

void ValueFieldsTest::boxTakesTheNearestEnd_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    // True where the typed number lies outside the box's range, so that a notice is due.
    QTest::addColumn<bool>("clamped");
    QTest::newRow("servo above") << "doubleSpinBox_servo1"
                                 << "3000" << true;
    QTest::newRow("servo below") << "doubleSpinBox_servo4"
                                 << "100" << true;
    QTest::newRow("servo inside") << "doubleSpinBox_servo2"
                                  << "1600" << false;
    QTest::newRow("foot far out") << "doubleSpinBox_legFL_X"
                                  << "900" << true;
}

void ValueFieldsTest::boxTakesTheNearestEnd()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(bool, clamped);
    if (box.contains(QLatin1String("leg")))
        formWidget<QTabWidget>(w(), "tabWidget")->setCurrentIndex(1);
    // The tab is switched first for a foot box, because a widget on a hidden page cannot take the
    // keyboard focus.
    auto *spin = formWidget<SpinBox>(w(), qPrintable(box));
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, typed);
    // Every digit is kept as typed, not cut at the range.
    QCOMPARE(spin->text(), typed);
    QTest::keyClick(spin, Qt::Key_Return);
    const double number = typed.toDouble();
    // The nearest end wins: 3000 typed above the maximum gives the maximum, 100 below the minimum
    // gives the minimum, and 1600 inside stays 1600.
    QCOMPARE(spin->value(), std::clamp(number, spin->minimum(), spin->maximum()));
    if (clamped) {
        QCOMPARE(w().notifier().toastTip()->kind, QStringLiteral("info"));
        QVERIFY2(w().notifier().toastTip()->tipLabel->text().contains(typed),
                 qPrintable(w().notifier().toastTip()->tipLabel->text()));
    } else {
        QVERIFY(w().notifier().toastTip()->kind.isEmpty());
    }
    // The editor is free: another value goes in at once.
    spin->selectAll();
    // One above the minimum is inside the range of whichever box the row names.
    QTest::keyClicks(spin, QString::number(spin->minimum() + 1));
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(spin->value(), spin->minimum() + 1);
}

void ValueFieldsTest::fieldsNameTheirRange()
{
    for (const char *name :
         {"doubleSpinBox_servo1", "doubleSpinBox_servo8", "SpinBox_angleoffset", "doubleSpinBox_legBR_Z"}) {
        auto *box = formWidget<QAbstractSpinBox>(w(), name);
        QString minimum;
        QString maximum;
        // Whole-number and decimal boxes share no minimum() in their base class, so each kind is
        // asked through its own type.
        if (auto *whole = qobject_cast<QSpinBox *>(box)) {
            minimum = QString::number(whole->minimum());
            maximum = QString::number(whole->maximum());
        } else {
            auto *real = qobject_cast<QDoubleSpinBox *>(box);
            // Written with as many decimals as the box shows: with two decimals, 500 reads 500.00.
            // The C locale keeps the point and leaves out group separators.
            minimum = QLocale::c().toString(real->minimum(), 'f', real->decimals());
            maximum = QLocale::c().toString(real->maximum(), 'f', real->decimals());
        }
        const QString line = QStringLiteral("Takes values from %1 to %2").arg(minimum, maximum);
        // Only the end is compared, which leaves room for other help text before the range.
        QVERIFY2(box->toolTip().endsWith(line), qPrintable(box->toolTip()));
    }
}

void ValueFieldsTest::actionTimeThatIsNoNumberSaysSo()
{
    auto *time = formWidget<NumberEdit>(w(), "lineEdit_time");
    time->clear();
    formWidget<QPushButton>(w(), "Button_AddAction")->click();
    // An empty field is no number, so the click must add no frame.
    QVERIFY(w().document().isEmpty());
    QCOMPARE(w().notifier().toastTip()->kind, QStringLiteral("error"));
    QCOMPARE(w().notifier().toastTip()->tipLabel->text(), w().message(QStringLiteral("duration_not_number")));
    // The focus goes back to the field to be corrected; it may arrive a little after the click.
    QTRY_VERIFY(time->hasFocus());
}

void ValueFieldsTest::sliderStepsAndFineDrag()
{
    auto *slider = formWidget<Slider>(w(), "slider_servo1");
    slider->setValue(1500);
    slider->setFocus();
    // An arrow key moves by 1 and a page key by 10: 1500, 1501, 1511, then back to 1510.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(slider->value(), 1501);
    QTest::keyClick(slider, Qt::Key_PageUp);
    QCOMPARE(slider->value(), 1511);
    QTest::keyClick(slider, Qt::Key_Left);
    QCOMPARE(slider->value(), 1510);

    // A drag along the groove, plain and with Shift, the same 40 pixels from the handle.
    const auto drag = [slider](Qt::KeyboardModifiers modifiers) {
        slider->setValue(1500);
        QCoreApplication::processEvents();
        // Value per pixel, taking the groove as wide as the slider. With a range of 500 to 2500 on
        // 400 pixels it would be 5, putting 1500 at pixel 200.
        const double perPixel = double(slider->maximum() - slider->minimum()) / slider->width();
        const int handle = int((slider->value() - slider->minimum()) / perPixel);
        const QPoint from(handle, slider->height() / 2);
        // The press carries no modifier in either drag; Shift comes only with the moves and the
        // release.
        QTest::mousePress(slider, Qt::LeftButton, {}, from);
        // The moves of a drag with the button held, in steps of 10 pixels, keys as given.
        for (int step = 1; step <= 4; ++step) {
            const QPointF at(from + QPoint(10 * step, 0));
            // QTest::mouseMove() has no argument for held keys, so the event is made by hand: no
            // button changes, the left one is still down.
            QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(slider, &move);
        }
        QTest::mouseRelease(slider, Qt::LeftButton, modifiers, from + QPoint(40, 0));
        // Both drags start at 1500, so the returned distances can be compared directly.
        return slider->value() - 1500;
    };
    const int plain = drag(Qt::NoModifier);
    const int fine = drag(Qt::ShiftModifier);
    QVERIFY2(plain > 100, qPrintable(QString::number(plain)));
    // The fine drag may exceed its exact share by two units, for rounding. With a divisor of 10
    // and a plain drag of 200, up to 22 would pass; it must also stay under a quarter of the plain
    // one.
    QVERIFY2(fine > 0 && fine * Slider::fineDragDivisor <= plain + Slider::fineDragDivisor * 2 && fine * 4 < plain,
             qPrintable(QStringLiteral("%1 against %2").arg(fine).arg(plain)));
}

void ValueFieldsTest::rowNumbersStandWhole()
{
    auto *table = formWidget<QTableView>(w(), "tableWidget");
    const int digits = table->fontMetrics().horizontalAdvance(QStringLiteral("100000"));
    QVERIFY2(table->horizontalHeader()->sectionSize(FrameTableModel::NumberColumn) >= digits,
             qPrintable(QString::number(table->horizontalHeader()->sectionSize(FrameTableModel::NumberColumn))));
}

void ValueFieldsTest::aboutIsNotLogged()
{
    ExpectedDialogs dialogs;
    // Announced beforehand, because the dialog opens and is answered within showAbout().
    dialogs.expectInformation(w().message(QStringLiteral("action_about")));
    const int before = w().notifier().entries().size();
    w().showAbout();
    QCOMPARE(dialogs.seen().size(), 1);
    QVERIFY(dialogs.seen().first().text.contains(MainWindow::version));
    QCOMPARE(w().notifier().entries().size(), before);
}

void ValueFieldsTest::logFollowsTheLanguage()
{
    auto *log = formWidget<QListWidget>(w(), "messageLog");
    // The log may already hold lines, so the two new ones are found at this row and the next.
    const int before = log->count();
    // Two messages in English: one plain, one naming a value.
    formWidget<QAction>(w(), "actionDownload")->trigger();
    // The text reaches the notifier with the 7 already filled in, as finished words.
    w().notifier().toast(Notifier::Kind::Success, w().message(QStringLiteral("fetch_success"), QStringLiteral("7")));
    QCOMPARE(log->count(), before + 2);
    // Fetched before the language changes; afterwards the same key would give the Chinese text.
    const QString named = w().message(QStringLiteral("fetch_success"), QStringLiteral("7"));
    formWidget<QComboBox>(w(), "lanComboBox")->setCurrentIndex(0);
    QCOMPARE(w().language(), QStringLiteral("cn"));
    const auto cn = [](const char *key) {
        return LanguageTool::getTranslateStr(QStringLiteral("cn"), QLatin1String(key));
    };
    const QString plain = log->item(before)->text();
    // The plain message is translated along with its label. Only the end is compared, so whatever
    // stands before the label does not matter.
    QVERIFY2(plain.endsWith(cn("log_info") + QStringLiteral("  ") + cn("connect_first")), qPrintable(plain));
    // The value-named one keeps its words, under the kind's new label.
    const QString filled = log->item(before + 1)->text();
    QVERIFY2(filled.endsWith(cn("log_success") + QStringLiteral("  ") + named), qPrintable(filled));
}

QTEST_MAIN(ValueFieldsTest)
#include "tst_valuefields.moc"
