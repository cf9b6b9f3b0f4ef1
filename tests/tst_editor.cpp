/*
 * Tests editing of the frame table, and saving and opening it, through the main window itself: a
 * test fills the time field and sliders, clicks buttons or cells, then compares the document, the
 * table, the marked row and the total. Before each test function, and each row of its data, init()
 * builds a new window, dialog script and temporary folder; cleanup() tears them down and then
 * reports dialog failures and answers left unused. Dialog answers are queued before the click that
 * asks for them. tableProblem() is the shared check that the table still mirrors the document
 * after an edit.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>
#include <QUndoStack>

#include <array>
#include <memory>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/document/actiondocument.h"
#include "core/document/framedocument.h"
#include "core/i18n/languageTool.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/frametable.h"
#include "tests/support/permissions.h"
#include "tests/support/testwindow.h"
#include "window/components.h"

namespace {

// Compared with the filter recorded for the save, open and append dialogs, so the three are held
// to the same text.
const QString robFilter = QStringLiteral("rob Files (*.rob)");

// Eight different values, so two swapped servos or a shifted index fail a comparison. Tests set
// the sliders to this pose to tell a frame taken from the sliders apart from the frames made by
// addFrames().
const Servos sliderPose{1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900};

// Asks the table's model, not the view. For (-1, -1) the result is expected to be an invalid
// index, which is what setCurrentCell() relies on to clear the current cell.
QModelIndex cellIndex(const MainWindow &w, int row, int column)
{
    return formWidget<QTableView>(w, "tableWidget")->model()->index(row, column);
}

// Reads the display text of a cell, which can differ from the stored number: a duration typed as
// 0012 is shown as 0012 while the document holds 12.
QString cellText(const MainWindow &w, int row, int column)
{
    return cellIndex(w, row, column).data().toString();
}

// Makes a cell current the way QTableWidget::setCurrentCell does; (-1, -1) clears it.
void setCurrentCell(MainWindow &w, int row, int column)
{
    // Goes straight to the view and bypasses the frame editor's setCurrentRow(), so tests can put
    // the view in a state of their choice, including one with no current row.
    formWidget<QTableView>(w, "tableWidget")->setCurrentIndex(cellIndex(w, row, column));
}

// Where the table and the document disagree, or a cell breaks its rules; empty when none.
QString tableProblem(const MainWindow &w)
{
    // Returns the first disagreement as text rather than a bool, so that
    // QCOMPARE(tableProblem(w()), QString()) prints what is wrong and in which row when it fails.
    // Rows in these messages count from 0, servos from 1.
    const QAbstractItemModel *t = formWidget<QTableView>(w, "tableWidget")->model();
    const QList<ActionInfo> &frames = w.document().frames();
    // This has to come before the loop: the loop indexes the frames by table row, and a table with
    // more rows than the document has frames would read past the end of the list.
    if (t->rowCount() != frames.size())
        return QStringLiteral("%1 rows for %2 frames").arg(t->rowCount()).arg(frames.size());
    // Column 0 holds the marker, 1 the row number, 2 the duration and 3 to 10 the eight servos,
    // which makes 11. A new column shifts the fixed indexes used here and in the tests below.
    if (t->columnCount() != 11)
        return QStringLiteral("%1 columns").arg(t->columnCount());
    const int centred = Qt::AlignCenter;
    for (int row = 0; row < t->rowCount(); ++row) {
        const ActionInfo &frame = frames.at(row);
        const QModelIndex marker = t->index(row, 0);
        // The icon decides which rules apply. A cell without one must be blank and selectable; a
        // cell with one must also have no text, but be enabled and nothing else, and aligned to
        // the right. How many rows are marked is not checked here; tests use markedRows() for
        // that.
        if (marker.data(Qt::DecorationRole).value<QIcon>().isNull()) {
            if (!marker.data().toString().isEmpty() || !(marker.flags() & Qt::ItemIsSelectable))
                return QStringLiteral("row %1: marker cell not empty").arg(row);
        } else if (!marker.data().toString().isEmpty() || marker.flags() != Qt::ItemIsEnabled ||
                   marker.data(Qt::TextAlignmentRole).toInt() != int(Qt::AlignRight | Qt::AlignVCenter)) {
            return QStringLiteral("row %1: marker cell rules").arg(row);
        }
        const QModelIndex number = t->index(row, 1);
        // Numbers start at 1 and must be contiguous, so a row that was inserted, removed or moved
        // without renumbering the rest shows up here. The flags are compared for equality: a
        // number cell may be neither selectable nor editable.
        if (number.data().toString() != QString::number(row + 1) || number.flags() != Qt::ItemIsEnabled ||
            number.data(Qt::TextAlignmentRole).toInt() != centred)
            return QStringLiteral("row %1 numbered '%2'").arg(row).arg(number.data().toString());
        // Compared as numbers because the cell may keep leading zeros: 0012 in the cell agrees
        // with a duration of 12. Servo cells below are compared as text, so there a leading zero
        // is a fault.
        if (t->index(row, 2).data().toString().toLongLong() != frame.duration)
            return QStringLiteral("row %1 shows duration '%2'").arg(row).arg(t->index(row, 2).data().toString());
        if (!(t->index(row, 2).flags() & Qt::ItemIsEditable))
            return QStringLiteral("row %1: duration not editable").arg(row);
        for (int i = 0; i < ActionInfo::servoCount; ++i) {
            // Servo i sits in column 3 + i, so the last one, i = 7, is read from column 10.
            const QModelIndex cell = t->index(row, 3 + i);
            // Servo values are typed into their cells as well (within range, see tst_motiontools).
            if (cell.data().toString() != QString::number(frame.servoPos[std::size_t(i)]) ||
                !(cell.flags() & Qt::ItemIsEditable) || cell.data(Qt::TextAlignmentRole).toInt() != centred)
                return QStringLiteral("row %1 servo %2 shows '%3'").arg(row).arg(i + 1).arg(cell.data().toString());
        }
    }
    return QString();
}

// Shown, of the success kind and with exactly this text: all three are required, so a warning or a
// toast from another step does not pass. The label is tested for null before its text is read.
bool successToastShown(const MainWindow &w, const QString &text)
{
    return w.notifier().toastTip()->isShow && w.notifier().toastTip()->kind == QLatin1String("success") &&
           w.notifier().toastTip()->tipLabel && w.notifier().toastTip()->tipLabel->text() == text;
}

} // namespace

// True when file permissions do not stop this process (a privileged user): a file made
// read-only can still be opened for writing.
bool permissionsDoNotBind()
{
    // Finds out by trying instead of asking for the user's identity, so it also covers processes
    // that hold the right to ignore permissions without being the administrator. The probe lives
    // in its own temporary folder, which goes away on return.
    QTemporaryDir dir;
    const QString probe = dir.filePath(QStringLiteral("probe"));
    QFile made(probe);
    // A probe that cannot be made proves nothing about permissions, so the process is taken for an
    // ordinary one.
    if (!made.open(QIODevice::WriteOnly))
        return false;
    made.close();
    QFile::setPermissions(probe, QFile::ReadOwner);
    QFile again(probe);
    return again.open(QIODevice::WriteOnly);
}

// The three members are the state of one test. They are replaced by init() and emptied by
// cleanup(), so nothing carries over from one test or data row to the next.
class TestEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<ExpectedDialogs> dialogs;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QTemporaryDir> dir;

    // Dereferences without a check: usable from the end of init() until cleanup() resets the
    // window.
    MainWindow &w() { return *window; }
    QString path(const QString &name) const { return dir->filePath(name); }
    // Despite its name it checks nothing. It calls the toast's timeOutSignal() ahead of a step, so
    // that a later look at isShow concerns that step and not a toast left from the setup.
    void expectNoToast() { w().notifier().toastTip()->timeOutSignal(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt needs this explicit registration when a resource collection is linked in from a
        // static library; otherwise the linker may drop it and its files are not found at run
        // time.
        Q_INIT_RESOURCE(resource);
        LanguageTool::loadTables();
        // Opened and saved files go to the recent files; not the user's.
        QStandardPaths::setTestModeEnabled(true);
    }

    // The dialog script is made before the window, and cleanup() destroys the window first, so the
    // script is in place for the whole life of the window.
    void init()
    {
        dialogs = std::make_unique<ExpectedDialogs>();
        window = std::make_unique<MainWindow>();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void cleanup()
    {
        // The results are copied out before the objects holding them are destroyed, and checked at
        // the very end. QVERIFY2 and QCOMPARE return from the function when they fail, so checking
        // here would skip the teardown and leave locked folders behind.
        const QStringList failures = dialogs->failures();
        const int pending = dialogs->pending();
        window.reset();
        dialogs.reset();
        if (dir) {
            // Read-only folders made by a test must be removable again.
            QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // One level is enough: the entries that failedSaveKeepsWhatWasThere() locks, the
            // folder ro and the file locked.rob, lie directly in the test folder. The folder
            // itself is unlocked first, since its entries cannot be reached or removed otherwise.
            const auto entries = QDir(dir->path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
            for (const QFileInfo &entry : entries)
                QFile::setPermissions(entry.filePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        dir.reset();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // An answer that was queued but never asked for fails the test too. That is how a dialog
        // that should have appeared and did not is noticed without a check in each test.
        QCOMPARE(pending, 0);
    }

    // Add puts the frame at the end, with the duration from the field and the servos from the
    // sliders, and makes it the marked, current and selected row. The two durations give 700 + 300
    // = 1000 ms, shown as 1.000s.
    void addAppendsFromSlidersAndField()
    {
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(),
                 QStringLiteral("0.000s")); // the total names its unit
        setSliders(w(), sliderPose);
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("700"));
        formWidget<QPushButton>(w(), "Button_AddAction")->click();
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("300"));
        formWidget<QPushButton>(w(), "Button_AddAction")->click();
        QCOMPARE(w().document().frames(), (QList<ActionInfo>{frameOf(700, sliderPose), frameOf(300, sliderPose)}));
        QCOMPARE(tableProblem(w()), QString());
        QCOMPARE(markedRows(w()), QList<int>{1});
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), 1);
        QCOMPARE(selectedRows(w()), QList<int>{1});
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), QStringLiteral("1.000s"));
    }

    // Here the servo values come from the argument and not from the sliders, while the duration is
    // still read from the time field. That is why a field holding x, at the end, must keep the
    // frame from being added.
    void appendFrameTakesGivenValues()
    {
        addFrames(w(), {100});
        const Servos read{2300, 900, 500, 1900, 2500, 1100, 700, 2100};
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("0450"));
        w().frameEditor().appendFrame(read);
        QCOMPARE(w().document().frames().size(), 2);
        QCOMPARE(w().document().frames().at(1), frameOf(450, read));
        QCOMPARE(cellText(w(), 1, 2), QStringLiteral("0450"));
        QCOMPARE(tableProblem(w()), QString());
        QCOMPARE(markedRows(w()), QList<int>{1});
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), 1);
        // 100 + 450 ms: the total uses the stored number, not the text 0450 in the cell.
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), QStringLiteral("0.550s"));

        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("x"));
        w().frameEditor().appendFrame(read);
        QCOMPARE(w().document().frames().size(), 2);
    }

    // The typed text survives only as long as the row is not rewritten. Moving the row up swaps it
    // with its neighbour and writes it again from the document, which knows just the number 12, so
    // the zeros disappear.
    void leadingZerosShownAsTypedStoredAsNumber()
    {
        addFrames(w(), {100});
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("0012"));
        formWidget<QPushButton>(w(), "Button_AddAction")->click();
        QCOMPARE(w().document().frames().at(1).duration, qint64(12));
        QCOMPARE(cellText(w(), 1, 2), QStringLiteral("0012"));
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), QStringLiteral("0.112s"));
        // A row rewrite shows the stored number.
        formWidget<QPushButton>(w(), "Button_MoveUpAction")->click();
        QCOMPARE(cellText(w(), 0, 2), QStringLiteral("12"));
        QCOMPARE(tableProblem(w()), QString());
    }

    void fieldThatIsNotAWholeNumberChangesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("letters") << QStringLiteral("abc");
        QTest::newRow("decimal") << QStringLiteral("1.5");
        // Twenty digits, while the largest 64-bit signed value, 9223372036854775807, has nineteen.
        // The text looks like a whole number but cannot be converted to one.
        QTest::newRow("too many digits") << QStringLiteral("99999999999999999999");
    }

    void fieldThatIsNotAWholeNumberChangesNothing()
    {
        QFETCH(QString, text);
        addFrames(w(), {100, 200});
        // A current row is set so that update has a frame to work on. Without it, update would
        // change nothing anyway, and the test could not tell that the field was the cause.
        setCurrentCell(w(), 0, 3);
        const QList<ActionInfo> before = w().document().frames();
        const QString total = formWidget<QLabel>(w(), "label_TotalTime")->text();
        setSliders(w(), sliderPose);
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(text);
        formWidget<QPushButton>(w(), "Button_AddAction")->click();
        formWidget<QPushButton>(w(), "Button_InsertAction")->click();
        formWidget<QPushButton>(w(), "Button_UpdateAction")->click();
        QCOMPARE(w().document().frames(), before);
        QCOMPARE(tableProblem(w()), QString());
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), total);
    }

    // The new frame goes in above the current row and takes over its index, so marked equals
    // current. With row 1 current in 100, 200, 300 the result is 100, 800, 200, 300 with row 1
    // marked. Without a current row the frame goes to the top, and row 0 is marked.
    void insert_data()
    {
        QTest::addColumn<QList<qint64>>("before");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<qint64>>("after"); // 800 is the new frame
        QTest::addColumn<int>("marked");

        QTest::newRow("empty table") << QList<qint64>{} << -1 << QList<qint64>{800} << 0;
        QTest::newRow("no current row") << QList<qint64>{100, 200, 300} << -1 << QList<qint64>{800, 100, 200, 300} << 0;
        QTest::newRow("first") << QList<qint64>{100, 200, 300} << 0 << QList<qint64>{800, 100, 200, 300} << 0;
        QTest::newRow("middle") << QList<qint64>{100, 200, 300} << 1 << QList<qint64>{100, 800, 200, 300} << 1;
        QTest::newRow("last") << QList<qint64>{100, 200, 300} << 2 << QList<qint64>{100, 200, 800, 300} << 2;
    }

    void insert()
    {
        QFETCH(QList<qint64>, before);
        QFETCH(int, current);
        QFETCH(QList<qint64>, after);
        QFETCH(int, marked);
        addFrames(w(), before);
        // Row and column must both be -1 to clear the current cell; the column is otherwise
        // arbitrary. The next line confirms that the table really is in the wanted state before
        // the button is pressed.
        setCurrentCell(w(), current, current < 0 ? -1 : 4);
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), current);
        setSliders(w(), sliderPose);
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("800"));
        formWidget<QPushButton>(w(), "Button_InsertAction")->click();

        QCOMPARE(durations(w()), after);
        // addFrames() gives each frame the pose servosFor() derives from its duration, so a frame
        // can be recognised after it has moved and a duration separated from its servos is
        // noticed. 800 is in none of the starting lists and so identifies the frame made from the
        // sliders.
        for (int i = 0; i < after.size(); ++i)
            QCOMPARE(w().document().frames().at(i).servoPos, after.at(i) == 800 ? sliderPose : servosFor(after.at(i)));
        QCOMPARE(tableProblem(w()), QString());
        QCOMPARE(markedRows(w()), QList<int>{marked});
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), marked);
        QCOMPARE(selectedRows(w()), QList<int>{marked});
        qint64 total = 0;
        for (qint64 d : after)
            total += d;
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), totalDurationText(w().document().frames()));
        // The total is worked out a second time without the program's own formatter, so an error
        // inside totalDurationText() cannot hide. For 100 + 200 + 800 + 300 = 1400 this gives 1
        // and 400, hence 1.400s; the padding to three digits turns a remainder of 5 into 005.
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(),
                 QStringLiteral("%1.%2s").arg(total / 1000).arg(total % 1000, 3, 10, QLatin1Char('0')));
    }

    // After a removal the frame that moves up into the gap is marked, so the index stays the same.
    // Removing the last of three rows leaves no row 2, and the mark falls back to row 1. An
    // emptied table has no marked row, and without a current row nothing is removed.
    void remove_data()
    {
        QTest::addColumn<QList<qint64>>("before");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<QList<int>>("marked");

        QTest::newRow("no current row") << QList<qint64>{100, 200, 300} << -1 << QList<qint64>{100, 200, 300}
                                        << QList<int>{};
        QTest::newRow("first") << QList<qint64>{100, 200, 300} << 0 << QList<qint64>{200, 300} << QList<int>{0};
        QTest::newRow("middle") << QList<qint64>{100, 200, 300} << 1 << QList<qint64>{100, 300} << QList<int>{1};
        QTest::newRow("last") << QList<qint64>{100, 200, 300} << 2 << QList<qint64>{100, 200} << QList<int>{1};
        QTest::newRow("only row") << QList<qint64>{100} << 0 << QList<qint64>{} << QList<int>{};
    }

    void remove()
    {
        QFETCH(QList<qint64>, before);
        QFETCH(int, current);
        QFETCH(QList<qint64>, after);
        QFETCH(QList<int>, marked);
        addFrames(w(), before);
        setCurrentCell(w(), current, current < 0 ? -1 : 5);
        formWidget<QPushButton>(w(), "Button_DelectAction")->click();

        QCOMPARE(durations(w()), after);
        for (int i = 0; i < after.size(); ++i)
            QCOMPARE(w().document().frames().at(i).servoPos, servosFor(after.at(i)));
        QCOMPARE(tableProblem(w()), QString());
        QCOMPARE(markedRows(w()), marked);
        // The list is empty when no row is left or none was current, and first() must not be
        // called on an empty list.
        if (!marked.isEmpty()) {
            QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), marked.first());
            QCOMPARE(selectedRows(w()), marked);
        }
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), totalDurationText(w().document().frames()));
        if (after.isEmpty())
            QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), QStringLiteral("0.000s"));
    }

    // The mark travels with the frame that moves: row 1 moved up is row 0 afterwards, and row 1
    // moved down is row 2. At the top and bottom edges the order and the mark stay as they are. In
    // the marked column -1 stands for no marked row.
    void move_data()
    {
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<int>("marked");

        const QList<qint64> same{100, 200, 300};
        // The marker follows the current row: with none, no row is marked.
        QTest::newRow("up, no current row") << true << -1 << same << -1;
        QTest::newRow("up, first") << true << 0 << same << 0;
        QTest::newRow("up, middle") << true << 1 << QList<qint64>{200, 100, 300} << 0;
        QTest::newRow("up, last") << true << 2 << QList<qint64>{100, 300, 200} << 1;
        QTest::newRow("down, no current row") << false << -1 << same << -1;
        QTest::newRow("down, first") << false << 0 << QList<qint64>{200, 100, 300} << 1;
        QTest::newRow("down, middle") << false << 1 << QList<qint64>{100, 300, 200} << 2;
        QTest::newRow("down, last") << false << 2 << same << 2;
    }

    void move()
    {
        QFETCH(bool, up);
        QFETCH(int, current);
        QFETCH(QList<qint64>, after);
        QFETCH(int, marked);
        addFrames(w(), {100, 200, 300});
        // addFrames() may leave a current row behind, so the case without one has to clear it
        // explicitly rather than just skip setting it.
        if (current >= 0)
            w().frameEditor().setCurrentRow(current);
        else
            setCurrentCell(w(), -1, -1);
        const QString total = formWidget<QLabel>(w(), "label_TotalTime")->text();
        (up ? formWidget<QPushButton>(w(), "Button_MoveUpAction")
            : formWidget<QPushButton>(w(), "Button_MoveDownAction"))
            ->click();

        QCOMPARE(durations(w()), after);
        for (int i = 0; i < after.size(); ++i)
            QCOMPARE(w().document().frames().at(i).servoPos, servosFor(after.at(i)));
        QCOMPARE(tableProblem(w()), QString());
        QCOMPARE(markedRows(w()), marked < 0 ? QList<int>{} : QList<int>{marked});
        if (current >= 0) {
            QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), marked);
            QCOMPARE(selectedRows(w()), QList<int>{marked});
        }
        // Compared with the text from before the click, since changing the order of frames cannot
        // change their sum.
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), total);
    }

    // Update replaces duration and servos of the current frame in place: no row is added, and the
    // mark and the current row stay on row 1. The total becomes 100 + 800 + 300 = 1200 ms.
    void updateRewritesCurrentFrame()
    {
        addFrames(w(), {100, 200, 300});
        w().frameEditor().setCurrentRow(1);
        setSliders(w(), sliderPose);
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("800"));
        formWidget<QPushButton>(w(), "Button_UpdateAction")->click();
        QCOMPARE(w().document().frames(),
                 (QList<ActionInfo>{frameOf(100, servosFor(100)), frameOf(800, sliderPose), frameOf(300, servosFor(300))}));
        QCOMPARE(tableProblem(w()), QString());
        QCOMPARE(markedRows(w()), QList<int>{1});
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), 1);
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), QStringLiteral("1.200s"));

        // Without a current row nothing changes.
        setCurrentCell(w(), -1, -1);
        const QList<ActionInfo> before = w().document().frames();
        // The field holds a valid number, so the missing current row is the one thing that can
        // keep the update from happening.
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("50"));
        formWidget<QPushButton>(w(), "Button_UpdateAction")->click();
        QCOMPARE(w().document().frames(), before);
        QCOMPARE(tableProblem(w()), QString());
    }

    // Emptying is followed by adding a frame again, because a remembered marker row or count that
    // was not reset would show only at the next insertion, as a missing or second marker.
    void deleteAllEmptiesTable()
    {
        addFrames(w(), {100, 200});
        formWidget<QPushButton>(w(), "Button_DelectAllAction")->click();
        QVERIFY(w().document().frames().isEmpty());
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->model()->rowCount(), 0);
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), QStringLiteral("0.000s"));
        // The table works as before afterwards.
        addFrames(w(), {5});
        QCOMPARE(tableProblem(w()), QString());
        QCOMPARE(markedRows(w()), QList<int>{0});
    }

    void totals_data()
    {
        QTest::addColumn<QList<qint64>>("frames");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1000 and 1500") << QList<qint64>{1000, 1500} << QStringLiteral("2.500s");
        QTest::newRow("1 ms") << QList<qint64>{1} << QStringLiteral("0.001s");
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. A total
        // computed in doubles would round it to ...992 and could not end in 994; the expected text
        // requires whole-number arithmetic throughout.
        QTest::newRow("large") << QList<qint64>{9007199254740993LL, 1} << QStringLiteral("9007199254740.994s");
    }

    void totals()
    {
        QFETCH(QList<qint64>, frames);
        QFETCH(QString, expected);
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), QStringLiteral("0.000s"));
        addFrames(w(), frames);
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), expected);
        // Delete needs a current row. The loop then relies on each removal leaving a current row
        // while frames remain; if that failed, the document would never become empty and the loop
        // would not end.
        setCurrentCell(w(), 0, 1);
        while (!w().document().frames().isEmpty())
            formWidget<QPushButton>(w(), "Button_DelectAction")->click();
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), QStringLiteral("0.000s"));
    }

    // The table has three rows, so 0 to 2 are valid and 3 is the first index past the end.
    void markerStepOutsideTableOnlyClearsMarker_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("-1") << -1;
        QTest::newRow("row count") << 3;
        QTest::newRow("far") << 1000;
    }

    // A row outside the table takes the marker away but leaves the current row and the selection
    // on row 1, so the two are not the same state. The last step makes sure that the marker can
    // come back afterwards, on exactly one row.
    void markerStepOutsideTableOnlyClearsMarker()
    {
        QFETCH(int, row);
        addFrames(w(), {100, 200, 300});
        w().frameEditor().setCurrentRow(1);
        w().frameEditor().setCurrentRow(row);
        QCOMPARE(markedRows(w()), QList<int>{});
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), 1);
        QCOMPARE(selectedRows(w()), QList<int>{1});
        QCOMPARE(tableProblem(w()), QString());
        w().frameEditor().setCurrentRow(2);
        QCOMPARE(markedRows(w()), QList<int>{2});
    }

    void markerFollowsRowsAcrossEdits()
    {
        // The marker row is remembered, so rows inserted or removed above it must not
        // leave a second marker behind.
        addFrames(w(), {100, 200, 300, 400});
        w().frameEditor().setCurrentRow(3);
        setCurrentCell(w(), -1, -1);
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("10"));
        formWidget<QPushButton>(w(), "Button_InsertAction")->click(); // at the top
        QCOMPARE(markedRows(w()), QList<int>{0});
        // The table now holds 10, 100, 200, 300, 400, so row 4 is its last row. Deleting row 1
        // takes out 100 and leaves four rows; a marker position of 4 kept from before would then
        // lie outside the table.
        w().frameEditor().setCurrentRow(4);
        setCurrentCell(w(), 1, 3);
        formWidget<QPushButton>(w(), "Button_DelectAction")->click();
        QCOMPARE(markedRows(w()), QList<int>{1});
        QCOMPARE(durations(w()), (QList<qint64>{10, 200, 300, 400}));
        QCOMPARE(tableProblem(w()), QString());
    }

    // While an online run is on, the buttons that change, move, open or save frames must do
    // nothing, but add and delete all stay usable. Forcing the state replaces a real run, so no
    // robot is needed.
    void refusedDuringOnlineRun()
    {
        addFrames(w(), {100, 200, 300});
        w().frameEditor().setCurrentRow(1);
        forceOnlineRun(w());
        const QList<ActionInfo> before = w().document().frames();
        setSliders(w(), sliderPose);
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("800"));
        // The row is current and the field valid, so each of these clicks would act if no run were
        // on. No answer is queued for the open, append and save buttons: they have to refuse
        // before they ask for a file, which the empty list of seen dialogs confirms.
        for (QPushButton *button :
             {formWidget<QPushButton>(w(), "Button_InsertAction"), formWidget<QPushButton>(w(), "Button_UpdateAction"),
              formWidget<QPushButton>(w(), "Button_DelectAction"), formWidget<QPushButton>(w(), "Button_MoveUpAction"),
              formWidget<QPushButton>(w(), "Button_MoveDownAction"),
              formWidget<QPushButton>(w(), "Button_OpenActionGroup"),
              formWidget<QPushButton>(w(), "Button_TandemActionGroup"),
              formWidget<QPushButton>(w(), "Button_SaveActionGroup")})
            button->click();
        QCOMPARE(w().document().frames(), before);
        QCOMPARE(markedRows(w()), QList<int>{1});
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), 1);
        QVERIFY(dialogs->seen().isEmpty());

        // Add and delete all still work.
        formWidget<QPushButton>(w(), "Button_AddAction")->click();
        QCOMPARE(w().document().frames().size(), 4);
        QCOMPARE(w().document().frames().last(), frameOf(800, sliderPose));
        QCOMPARE(markedRows(w()), QList<int>{3});
        formWidget<QPushButton>(w(), "Button_DelectAllAction")->click();
        QVERIFY(w().document().frames().isEmpty());
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), QStringLiteral("0.000s"));
        QCOMPARE(tableProblem(w()), QString());
    }

    // Runs through the ways in which the program itself writes cells and checks that none of those
    // writes is taken for a duration typed by the user. 42 is inserted to give 100, 42, 200, 300,
    // rewritten by update, moved down and up again, and deleted; the appended file then adds 5,
    // leaving 100, 200, 300, 5.
    void programWritesNeverReachDurations()
    {
        addFrames(w(), {100, 200, 300});
        w().frameEditor().setCurrentRow(1);
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("0042"));
        formWidget<QPushButton>(w(), "Button_InsertAction")->click();
        formWidget<QPushButton>(w(), "Button_UpdateAction")->click();
        formWidget<QPushButton>(w(), "Button_MoveDownAction")->click();
        formWidget<QPushButton>(w(), "Button_MoveUpAction")->click();
        formWidget<QPushButton>(w(), "Button_DelectAction")->click();
        writeBytes(path(QStringLiteral("a.rob")), ActionDocument::write({frameOf(5, sliderPose)}).toUtf8());
        dialogs->expectOpenFile(path(QStringLiteral("a.rob")));
        formWidget<QPushButton>(w(), "Button_TandemActionGroup")->click();
        QCOMPARE(durations(w()), (QList<qint64>{100, 200, 300, 5}));
        QCOMPARE(tableProblem(w()), QString());
    }

    // Durations typed into a cell may run from 1 to 3000000, both included. The cases take each
    // bound and the value just beyond it.
    void durationEditThroughDelegate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("typed"); // typed key by key, or put into the editor at once
        QTest::addColumn<bool>("committed");

        QTest::newRow("2000") << QStringLiteral("2000") << true << true;
        QTest::newRow("upper bound") << QStringLiteral("3000000") << true << true;
        QTest::newRow("lower bound") << QStringLiteral("1") << true << true;
        QTest::newRow("0") << QStringLiteral("0") << true << false;
        QTest::newRow("3000001") << QStringLiteral("3000001") << false << false;
        QTest::newRow("empty") << QString() << false << false;
    }

    void durationEditThroughDelegate()
    {
        QFETCH(QString, text);
        QFETCH(bool, typed);
        QFETCH(bool, committed);
        addFrames(w(), {100, 200, 300});
        w().show();
        // The editor needs keyboard focus to receive keys and to react to losing it, so the window
        // is shown, activated and waited for first.
        QApplication::setActiveWindow(&w());
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        // Counts the document's change signals: exactly one for an accepted edit, so that it is
        // not applied twice, and none for a refused one, even if the value ended up the same.
        QSignalSpy changes(&w().document(), &FrameDocument::changed);

        const QModelIndex cell = cellIndex(w(), 1, 2);
        formWidget<QTableView>(w(), "tableWidget")->setCurrentIndex(cell);
        formWidget<QTableView>(w(), "tableWidget")->edit(cell);
        // An open cell editor is a child of the table's viewport. Finding it there also proves
        // that the duration cell can be edited.
        auto *editor = formWidget<QTableView>(w(), "tableWidget")->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        if (typed) {
            // The editor opens with the old duration in it; selecting it makes the typed digits
            // replace 200 instead of being added to it.
            editor->selectAll();
            QTest::keyClicks(editor, text);
        } else {
            // QLineEdit::setText() does not consult a validator, so this puts text into the editor
            // that typing might not get past. The refusal must then happen when the edit is
            // committed.
            editor->setText(text);
        }
        // Shows that the text is really in the editor before Return is pressed. For 0 this means
        // the digit can be typed and the refusal comes afterwards.
        QCOMPARE(editor->text(), text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Qt's standard delegates handle Return through a queued call that commits and closes the
        // editor, so nothing has reached the document until the event loop has run.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        if (committed) {
            QCOMPARE(changes.count(), 1);
            QCOMPARE(w().document().frames().at(1).duration, text.toLongLong());
            QCOMPARE(cellText(w(), 1, 2), text);
            QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), totalDurationText(w().document().frames()));
        } else {
            // Leaving the editor does not commit it either.
            formWidget<QTableView>(w(), "tableWidget")->setFocus();
            QCoreApplication::processEvents();
            QCOMPARE(changes.count(), 0);
            QCOMPARE(w().document().frames().at(1).duration, qint64(200));
            QCOMPARE(cellText(w(), 1, 2), QStringLiteral("200"));
            QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), QStringLiteral("0.600s"));
        }
        // The edited row lies between two others, which must not have taken the value.
        QCOMPARE(durations(w()).first(), qint64(100));
        QCOMPARE(durations(w()).last(), qint64(300));
    }

    void durationEditCommittedByMovingToAnotherRow_data()
    {
        QTest::addColumn<bool>("byProgress");
        QTest::newRow("click on another row") << false;
        QTest::newRow("online run marks another row") << true;
    }

    // Types 2000 into row 0 and leaves it without Return, by a click on row 2 or by the marker
    // step of a run. A commit written to the row that is current by then would put 2000 into row
    // 2, giving 100, 200, 2000 instead of the expected 2000, 200, 300.
    void durationEditCommittedByMovingToAnotherRow()
    {
        // Moving to another row commits the open editor; when the marker step moves the
        // current row, the commit arrives after the current row has changed, and the
        // edited frame must still take the value.
        QFETCH(bool, byProgress);
        addFrames(w(), {100, 200, 300});
        w().show();
        QApplication::setActiveWindow(&w());
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        const QModelIndex cell = cellIndex(w(), 0, 2);
        formWidget<QTableView>(w(), "tableWidget")->setCurrentIndex(cell);
        formWidget<QTableView>(w(), "tableWidget")->edit(cell);
        auto *editor = formWidget<QTableView>(w(), "tableWidget")->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("2000"));
        if (byProgress) {
            // The run is forced only after the text has been typed, so the edit is already open
            // when it starts. The value must still be accepted, although a run refuses the editing
            // buttons.
            forceOnlineRun(w());
            w().frameEditor().setCurrentRow(2);
        } else {
            // visualRect() answers in viewport coordinates, so the click is sent to the viewport.
            // Sent to the table itself, the point would be off by the size of the headers.
            const QRect target = formWidget<QTableView>(w(), "tableWidget")->visualRect(cellIndex(w(), 2, 5));
            QTest::mouseClick(formWidget<QTableView>(w(), "tableWidget")->viewport(), Qt::LeftButton, {},
                              target.center());
        }
        QCoreApplication::processEvents();
        QCOMPARE(cellText(w(), 0, 2), QStringLiteral("2000"));
        QCOMPARE(durations(w()), (QList<qint64>{2000, 200, 300}));
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), QStringLiteral("2.500s"));
        QCOMPARE(markedRows(w()), QList<int>{2});
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), 2);
    }

    // A click in any of these columns marks the row, but only column 0 also copies the frame into
    // the sliders. The rows clicked include the one already marked, where the current row does not
    // change and the click alone has to trigger the loading.
    void clickMarksRowAndMarkerColumnLoadsSliders_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("loads");
        QTest::newRow("marker column of another row") << 0 << 0 << true;
        QTest::newRow("marker column of the marked row") << 2 << 0 << true;
        QTest::newRow("number column") << 1 << 1 << false;
        QTest::newRow("servo column") << 0 << 7 << false;
    }

    void clickMarksRowAndMarkerColumnLoadsSliders()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(bool, loads);
        addFrames(w(), {100, 200, 300});
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        // Gives the sliders a pose none of the frames has, so it is plain afterwards whether the
        // click loaded a frame or left them alone.
        setSliders(w(), sliderPose);
        const QRect rect = formWidget<QTableView>(w(), "tableWidget")->visualRect(cellIndex(w(), row, column));
        QTest::mouseClick(formWidget<QTableView>(w(), "tableWidget")->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(markedRows(w()), QList<int>{row});
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), row);
        QCOMPARE(selectedRows(w()), QList<int>{row});
        Servos sliders{};
        for (int i = 0; i < ActionInfo::servoCount; ++i)
            sliders[std::size_t(i)] = w().servoPanel().sliders().at(i)->value();
        QCOMPARE(sliders, loads ? servosFor(w().document().frames().at(row).duration) : sliderPose);
        QCOMPARE(tableProblem(w()), QString());
    }

    // The values lie below and above what the sliders can show, so loading moves them to their
    // ends. The document must keep 100 and 9000: writing the sliders' positions back would change
    // a frame that was merely looked at.
    void loadingFrameClampsSlidersButKeepsFrame()
    {
        const Servos wide{100, 100, 100, 100, 9000, 9000, 9000, 9000};
        w().frameEditor().appendFrame(wide);
        w().frameEditor().loadFrame(0);
        QCOMPARE(w().servoPanel().sliders().at(0)->value(), w().servoPanel().sliders().at(0)->minimum());
        QCOMPARE(w().servoPanel().sliders().at(7)->value(), w().servoPanel().sliders().at(7)->maximum());
        QCOMPARE(w().document().frames().at(0).servoPos, wide);
    }

    void documentOfTheTable()
    {
        formWidget<QPushButton>(w(), "Button_AddAction")->click(); // the form's 1000 ms and every slider at 1500
        const QString text = w().document().documentText();
        // The fixed length ties down the layout of the written text. The comparison below cannot
        // do that, because both of its sides come from the same writer and would change together.
        QCOMPARE(text.size(), 289);
        // Also requires that a default ActionInfo matches the form's starting values, since the
        // frame was added without touching them.
        QCOMPARE(text, ActionDocument::write({ActionInfo()}));
        addFrames(w(), {20, 30});
        QCOMPARE(w().document().documentText(), ActionDocument::write(w().document().frames()));
    }

    void saveThenOpenGivesSameFrames()
    {
        addFrames(w(), {100, 200});
        setSliders(w(), sliderPose);
        // The largest duration a cell accepts takes part in the round trip; with 100 and 200 the
        // total after opening is 3000300 ms, shown as 3000.300s.
        formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("3000000"));
        formWidget<QPushButton>(w(), "Button_AddAction")->click();
        const QList<ActionInfo> saved = w().document().frames();
        const QString file = path(QStringLiteral("group.rob"));

        dialogs->expect(DialogRequest::SaveFile, {QMessageBox::NoButton, file, {}},
                        w().message(QStringLiteral("choose_path_save")));
        formWidget<QPushButton>(w(), "Button_SaveActionGroup")->click();
        QCOMPARE(dialogs->seen().last().filter, robFilter);
        // The file must be the document's text in UTF-8, byte for byte, with nothing added before
        // or after it.
        QCOMPARE(readBytes(file), w().document().documentText().toUtf8());
        QVERIFY(successToastShown(w(), w().message(QStringLiteral("save_file_success"))));
        // The first save names the file under the table at once.
        QCOMPARE(formWidget<QLabel>(w(), "filePathLabel")->text(), file);

        // The table gets other contents, so equality with the saved frames after opening can come
        // only from the file and not from frames that were still there.
        formWidget<QPushButton>(w(), "Button_DelectAllAction")->click();
        addFrames(w(), {7});
        expectNoToast();
        // Changed since the save: the open asks first.
        dialogs->expectSaveChanges(QMessageBox::Discard);
        dialogs->expect(DialogRequest::OpenFile, {QMessageBox::NoButton, file, {}}, QString(""));
        formWidget<QPushButton>(w(), "Button_OpenActionGroup")->click();
        QCOMPARE(dialogs->seen().last().filter, robFilter);
        QCOMPARE(w().document().frames(), saved);
        QCOMPARE(tableProblem(w()), QString());
        QCOMPARE(markedRows(w()), QList<int>{0});
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), 0);
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), QStringLiteral("3000.300s"));
        QCOMPARE(formWidget<QLabel>(w(), "filePathLabel")->text(), file);
        QVERIFY(successToastShown(w(), w().message(QStringLiteral("open_file"))));

        // Save As moves the name along with the file.
        const QString copy = path(QStringLiteral("copy.rob"));
        // No question about unsaved changes is queued: Save As just writes the current frames. It
        // must also make the copy the current file, so that later saves go there and not to
        // group.rob.
        dialogs->expectSaveFile(copy);
        w().documentSession().saveAsAction()->trigger();
        QCOMPARE(readBytes(copy), readBytes(file));
        QCOMPARE(formWidget<QLabel>(w(), "filePathLabel")->text(), copy);
        QCOMPARE(w().documentSession().currentFile(), copy);
    }

    void saveReplacesExistingFile()
    {
        const QString file = path(QStringLiteral("old.rob"));
        // Far longer than the text of one frame, about 289 characters. If the old file were
        // overwritten without being cut, its tail of x would remain and the comparison would fail.
        writeBytes(file, QByteArray(5000, 'x'));
        addFrames(w(), {100});
        dialogs->expectSaveFile(file);
        formWidget<QPushButton>(w(), "Button_SaveActionGroup")->click();
        QCOMPARE(readBytes(file), w().document().documentText().toUtf8());
    }

    void saveWithEmptyTableAsksForFrames()
    {
        dialogs->expectInformation(w().message(QStringLiteral("save_file")),
                                   w().message(QStringLiteral("add_action_first")));
        formWidget<QPushButton>(w(), "Button_SaveActionGroup")->click();
        // One dialog in total: the hint about adding frames comes instead of the file dialog and
        // not before it.
        QCOMPARE(dialogs->seen().size(), 1);
    }

    // An empty path stands for a cancelled file dialog. The answers are queued in the order of the
    // clicks: open asks about the unsaved frame and then for a file, while append and save ask for
    // a file at once. Afterwards there must be no path label, no toast and no file in the test
    // folder.
    void cancelledDialogsChangeNothing()
    {
        addFrames(w(), {100});
        const QList<ActionInfo> before = w().document().frames();
        expectNoToast();
        dialogs->expectSaveChanges(QMessageBox::Discard);
        dialogs->expectOpenFile(QString());
        dialogs->expectOpenFile(QString());
        dialogs->expectSaveFile(QString());
        formWidget<QPushButton>(w(), "Button_OpenActionGroup")->click();
        formWidget<QPushButton>(w(), "Button_TandemActionGroup")->click();
        formWidget<QPushButton>(w(), "Button_SaveActionGroup")->click();
        QCOMPARE(w().document().frames(), before);
        QCOMPARE(formWidget<QLabel>(w(), "filePathLabel")->text(), QString());
        QVERIFY(!w().notifier().toastTip()->isShow);
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList());
    }

    // Appending adds the frames of the file at the end but moves the mark and the current row to
    // the first row, here away from row 2. It does not ask about unsaved changes, as no frame is
    // lost. The total is 600 + 40 + 50 = 690 ms.
    void appendKeepsFirstRowMarked()
    {
        addFrames(w(), {100, 200, 300});
        w().frameEditor().setCurrentRow(2);
        const QString file = path(QStringLiteral("two.rob"));
        writeBytes(file, ActionDocument::write({frameOf(40, sliderPose), frameOf(50, servosFor(50))}).toUtf8());
        dialogs->expect(DialogRequest::OpenFile, {QMessageBox::NoButton, file, {}},
                        w().message(QStringLiteral("choose_path_open")));
        formWidget<QPushButton>(w(), "Button_TandemActionGroup")->click();
        QCOMPARE(dialogs->seen().last().filter, robFilter);
        QCOMPARE(durations(w()), (QList<qint64>{100, 200, 300, 40, 50}));
        QCOMPARE(w().document().frames().at(3).servoPos, sliderPose);
        QCOMPARE(tableProblem(w()), QString()); // also numbers 1 to 5
        QCOMPARE(markedRows(w()), QList<int>{0});
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), 0);
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), QStringLiteral("0.690s"));
        QCOMPARE(formWidget<QLabel>(w(), "filePathLabel")->text(), file);
        QVERIFY(successToastShown(w(), w().message(QStringLiteral("integrate_file"))));
    }

    void openEmptyActionsKeepsTable_data()
    {
        QTest::addColumn<bool>("append");
        QTest::newRow("open") << false;
        QTest::newRow("append") << true;
    }

    void openEmptyActionsKeepsTable()
    {
        // A file with an empty action list says so and changes neither the table, nor the
        // path label, nor the undo steps.
        QFETCH(bool, append);
        const QString good = path(QStringLiteral("good.rob"));
        writeBytes(good, ActionDocument::write({frameOf(100, servosFor(100)), frameOf(200, servosFor(200))}).toUtf8());
        dialogs->expectOpenFile(good);
        formWidget<QPushButton>(w(), "Button_OpenActionGroup")->click();
        // Row 1 is chosen because a successful open or append would mark row 0, so the mark tells
        // whether the refused file touched the table.
        w().frameEditor().setCurrentRow(1);
        const QList<ActionInfo> before = w().document().frames();
        // The count is compared afterwards, so that even an undo step that changes nothing is
        // noticed. The document is unmodified at this point, which is why open does not ask about
        // saving.
        const int steps = w().documentSession().undoStack().count();
        const QString file = path(QStringLiteral("empty.rob"));
        writeBytes(file, ActionDocument::write({}).toUtf8());
        expectNoToast();
        dialogs->expectOpenFile(file);
        dialogs->expect(DialogRequest::Warning, {QMessageBox::Yes, {}, {}},
                        w().message(QStringLiteral("open_file_fail")),
                        w().message(QStringLiteral("open_file_fail_tip"),
                                    file + QLatin1Char('\n') + w().message(QStringLiteral("file_no_frames"))));
        (append ? formWidget<QPushButton>(w(), "Button_TandemActionGroup")
                : formWidget<QPushButton>(w(), "Button_OpenActionGroup"))
            ->click();
        QCOMPARE(w().document().frames(), before);
        QCOMPARE(tableProblem(w()), QString());
        QCOMPARE(markedRows(w()), QList<int>{1});
        QCOMPARE(formWidget<QLabel>(w(), "filePathLabel")->text(), good);
        QCOMPARE(w().documentSession().undoStack().count(), steps);
        QVERIFY(!w().documentSession().isModified());
        QVERIFY(!w().notifier().toastTip()->isShow);
    }

    // Each row names a file to make, the key of the message it must produce and, for a bad frame,
    // its number counted from 1. Open and append alternate over the cases, as both must refuse
    // with the same text.
    void badFileLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<QString>("name");     // file in the test folder
        // its content; null: no such file; "<dir>": a folder; "<huge>": 129 MiB (sparse);
        // "<fifo>": a named pipe no one writes to
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reasonKey");
        QTest::addColumn<QString>("reasonValue");
        QTest::addColumn<bool>("append");

        // A valid frame put in front of a broken one: the message must then name frame 2 or 3,
        // which shows that the position is counted and not fixed at 1.
        const QByteArray good = R"({"Duration": 1, "Servos": [1500,1500,1500,1500,1500,1500,1500,1500]})";
        QTest::newRow("missing file") << "none.rob" << QByteArray() << "file_unreadable"
                                      << "" << false;
        QTest::newRow("folder") << "folder.rob" << QByteArray("<dir>") << "file_unreadable"
                                << "" << true;
        // Beyond the limit of action documents: refused with its size, without reading it.
        QTest::newRow("beyond the limit") << "huge.rob" << QByteArray("<huge>") << "group_too_large"
                                          << "" << false;
#ifdef Q_OS_UNIX
        // Read, it would wait for a writer for ever.
        QTest::newRow("a FIFO") << "pipe.rob" << QByteArray("<fifo>") << "file_unreadable"
                                << "" << true;
#endif
        QTest::newRow("not json") << "a.rob" << QByteArray("Duration 1000") << "file_not_json"
                                  << "" << false;
        // An empty QByteArray made from "" is not null, so the test writes a file of no bytes. The
        // default-constructed one in the first case is null and means that no file is made.
        QTest::newRow("empty file") << "a.rob" << QByteArray("") << "file_not_json"
                                    << "" << true;
        QTest::newRow("no Actions") << "a.rob" << QByteArray(R"({"Frames": []})") << "file_no_actions"
                                    << "" << false;
        QTest::newRow("Actions not an array") << "a.rob" << QByteArray(R"({"Actions": 3})") << "file_no_actions"
                                              << "" << true;
        QTest::newRow("second frame lacks Servos")
            << "a.rob" << QByteArray(R"({"Actions": [)") + good + R"(, {"Duration": 5}]})"
            << "file_bad_frame"
            << "2" << false;
        QTest::newRow("third frame has seven servos")
            << "a.rob"
            << QByteArray(R"({"Actions": [)") + good + ", " + good + R"(, {"Duration": 5, "Servos": [1,1,1,1,1,1,1]}]})"
            << "file_bad_frame"
            << "3" << true;
        QTest::newRow("first frame duration not integer")
            << "a.rob" << QByteArray(R"({"Actions": [{"Duration": 1.5, "Servos": [1,1,1,1,1,1,1,1]}]})")
            << "file_bad_frame"
            << "1" << false;
        // 4294967296 is 2^32, which becomes 0 when cut to 32 bits. The file has to be refused
        // rather than read with a servo at 0.
        QTest::newRow("servo beyond int") << "a.rob"
                                          << QByteArray(R"({"Actions": [{"Duration": 1, "Servos": )"
                                                        R"([1,1,1,1,1,1,1,4294967296]}]})")
                                          << "file_bad_frame"
                                          << "1" << true;
    }

    // Opens a good file, then tries the bad one, and requires that the frames, marker, current
    // row, total and path label are as they were and that no success toast appears. The warning's
    // text is compared in full, including the reason.
    void badFileLeavesEverythingAsItWas()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reasonKey);
        QFETCH(QString, reasonValue);
        QFETCH(bool, append);

        // A good file first, so that the path label has something to keep.
        const QString good = path(QStringLiteral("good.rob"));
        writeBytes(good, ActionDocument::write({frameOf(100, servosFor(100)), frameOf(200, servosFor(200))}).toUtf8());
        dialogs->expectOpenFile(good);
        formWidget<QPushButton>(w(), "Button_OpenActionGroup")->click();
        w().frameEditor().setCurrentRow(1);
        const QList<ActionInfo> before = w().document().frames();
        const QString total = formWidget<QLabel>(w(), "label_TotalTime")->text();

        const QString bad = path(name);
        if (bytes == "<dir>") {
            QVERIFY(QDir(dir->path()).mkdir(name));
        } else if (bytes == "<huge>") {
            QFile huge(bad);
            // Growing the file by resize() sets its length without writing data, so the case costs
            // next to no time or disk space where the file system supports sparse files.
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(129) * 1024 * 1024));
        } else if (bytes == "<fifo>") {
            QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {bad}), 0);
        } else if (!bytes.isNull()) {
            writeBytes(bad, bytes);
        }
        QString reason = reasonValue;
        // The pipe has to be handled before the branch that probes the file: opening a pipe for
        // reading waits until somebody opens it for writing, and the test itself would hang.
        if (bytes == "<fifo>") {
            reason = w().message(QStringLiteral("cli_not_regular_file"));
        } else if (reasonKey == QLatin1String("file_unreadable")) {
            // The reason is the system's own error text, which differs between systems and
            // languages. Opening the same path here and failing the same way supplies the text to
            // expect.
            QFile probe(bad);
            QVERIFY(!probe.open(QIODevice::ReadOnly));
            reason = probe.errorString();
            QVERIFY(!reason.isEmpty());
        }
        expectNoToast();
        dialogs->expectOpenFile(bad);
        // This message takes three values: the size in MiB, the size in bytes and the limit in
        // MiB. 129 * 1024 * 1024 = 135266304, one MiB above the limit of 128.
        const QString why = reasonKey == QLatin1String("group_too_large")
                                ? w().message(reasonKey).arg(QStringLiteral("129.0"), QStringLiteral("135266304"),
                                                             QStringLiteral("128.0"))
                                : w().message(reasonKey, reason);
        dialogs->expect(DialogRequest::Warning, {QMessageBox::Yes, {}, {}},
                        w().message(QStringLiteral("open_file_fail")),
                        w().message(QStringLiteral("open_file_fail_tip"), bad + QLatin1Char('\n') + why));
        (append ? formWidget<QPushButton>(w(), "Button_TandemActionGroup")
                : formWidget<QPushButton>(w(), "Button_OpenActionGroup"))
            ->click();

        QCOMPARE(w().document().frames(), before);
        QCOMPARE(tableProblem(w()), QString());
        QCOMPARE(markedRows(w()), QList<int>{1});
        QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), 1);
        QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), total);
        QCOMPARE(formWidget<QLabel>(w(), "filePathLabel")->text(), good);
        QVERIFY(!w().notifier().toastTip()->isShow);
    }

    void failedSaveKeepsWhatWasThere_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder as path") << "folder";
        QTest::newRow("missing folder") << "missing folder";
        QTest::newRow("read-only folder") << "read-only folder";
        QTest::newRow("existing file in read-only folder") << "existing file";
        QTest::newRow("read-only existing file") << "read-only file";
    }

    // Sets up a target that cannot be written, saves to it, and requires a warning with a reason,
    // no success toast, the old content intact and no stray file beside it. For a process that
    // permissions do not stop, /proc takes the place of the read-only cases.
    void failedSaveKeepsWhatWasThere()
    {
        QFETCH(QString, kind);
        const bool needsPermissions = kind.startsWith(QLatin1String("read-only")) || kind == "existing file";
        // Permissions do not stop a privileged user; the process file system does, whoever
        // writes: no file can be made in /proc, and its files are not for writing.
        const bool privileged = needsPermissions && permissionsDoNotBind();
        // Skips just the cases that depend on permissions, and just where they have no effect and
        // /proc is absent; the folder and missing folder cases run everywhere.
        if (privileged && !QFileInfo::exists(QStringLiteral("/proc/version")))
            QSKIP("permissions do not stop this process and there is no /proc to stand in for them");

        QByteArray old("old content");
        QString target;
        if (privileged) {
            if (kind == "read-only folder") {
                // The process number keeps the name apart from that of another test running at the
                // same time.
                target = QStringLiteral("/proc/strider-%1.rob").arg(QCoreApplication::applicationPid());
            } else {
                // A link to a file of /proc: the save goes to the file it names, beside it.
                target = path(QStringLiteral("locked.rob"));
                QVERIFY(QFile::link(QStringLiteral("/proc/version"), target));
                // The content to be preserved is then that of the linked file, as readBytes() goes
                // through the link both here and after the failed save.
                old = readBytes(target);
            }
        } else if (kind == "folder") {
            target = path(QStringLiteral("folder.rob"));
            QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder.rob")));
            // A file inside the folder makes it possible to see afterwards that the folder was not
            // replaced or emptied by the save.
            writeBytes(target + QStringLiteral("/inside"), old);
        } else if (kind == "missing folder") {
            target = path(QStringLiteral("no/such/folder/x.rob"));
        } else if (kind == "read-only file") {
            target = path(QStringLiteral("locked.rob"));
            writeBytes(target, old);
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner));
        } else {
            QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("ro")));
            target = path(QStringLiteral("ro/x.rob"));
            // The file has to be written before the folder is locked on the next line. The folder
            // keeps its read and execute rights, so the file can still be listed and read back;
            // only creating, renaming and removing entries is prevented.
            if (kind == "existing file")
                writeBytes(target, old);
            QVERIFY(QFile::setPermissions(path(QStringLiteral("ro")), QFile::ReadOwner | QFile::ExeOwner));
        }

        addFrames(w(), {100, 200});
        expectNoToast();
        dialogs->expectSaveFile(target);
        dialogs->expect(DialogRequest::Warning, {QMessageBox::Yes, {}, {}},
                        w().message(QStringLiteral("save_file_fail")));
        formWidget<QPushButton>(w(), "Button_SaveActionGroup")->click();

        // The file dialog and one warning: a failed save is reported once and does not ask for
        // another path by itself.
        QCOMPARE(dialogs->seen().size(), 2);
        const QString text = dialogs->seen().last().text;
        // The same message with nothing after the path. A longer text in the warning proves that
        // some reason follows, without tying the test to the wording of the system.
        const QString withoutReason = w().message(QStringLiteral("save_file_fail_tip"), target + QLatin1Char('\n'));
        QVERIFY2(text.contains(target + QLatin1Char('\n')) && text.size() > withoutReason.size(), qPrintable(text));
        QVERIFY(!w().notifier().toastTip()->isShow);

        if (kind == "folder") {
            QVERIFY(QFileInfo(target).isDir());
            QCOMPARE(readBytes(target + QStringLiteral("/inside")), old);
        } else if (kind == "existing file" || kind == "read-only file") {
            QCOMPARE(readBytes(target), old);
        } else {
            QVERIFY(!QFileInfo::exists(target));
        }
        // Nothing else, such as a temporary file, was left beside it.
        const QFileInfo info(target);
        // In the missing folder case there is no directory to list, and the failed save must not
        // have made the target either, as checked above.
        if (info.dir().exists()) {
            const QStringList left = info.dir().entryList(QDir::Files | QDir::Hidden);
            for (const QString &entry : left) {
                // In /proc the test cannot account for the other entries, so only names that start
                // with the target's own are looked at, where a temporary file named after it would
                // show.
                if (privileged && !entry.startsWith(info.fileName()))
                    continue; // the process file system's own files
                QVERIFY2(entry == info.fileName() || entry == QLatin1String("inside"), qPrintable(entry));
            }
        }
    }
};

// In a program built with Qt Widgets this creates a QApplication, which the windows need, and runs
// the private slots as tests. The class is declared in a source file, so its generated moc code
// has to be included below it.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
