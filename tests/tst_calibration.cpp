// The calibration guide against the robot console simulator: it reads the offsets and stands
// the robot straight, nudges move the robot at once, Cancel on any page puts back what the
// robot had, Finish saves on the robot, confirms by reading back and keeps a copy that the
// restore command puts back.
#include <QAbstractButton>
#include <QJsonDocument>
#include <QLineEdit>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/i18n/languageTool.h"
#include "engine/robotsession.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/testwindow.h"
#include "window/drive/calibrationtools.h"
#include "window/drive/calibrationwizard.h"
#include "window/drive/drivetools.h"
#include "window/mainwindow.h"

namespace {

// Nine values in the order set-offsets takes them: index n - 1 belongs to servo n for servos 1 to
// 8, and the ninth stands apart. Both signs and several sizes occur, so a lost sign or a shifted
// entry fails the comparisons.
const QList<int> robotOffsets{5, -3, 0, 2, 0, 0, 7, 0, 1};

// Joins the values with commas behind the command word: {5, -3, 0} becomes "set-offsets 5,-3,0".
QString offsetsCommand(const QList<int> &values)
{
    QStringList numbers;
    for (int v : values)
        numbers << QString::number(v);
    return QStringLiteral("set-offsets ") + numbers.join(QLatin1Char(','));
}

} // namespace

// The tests judge the guide from two sides: the simulator's transcript shows which statements were
// sent, and readOffsets() shows what the robot holds afterwards. init() loads robotOffsets before
// each test, so every expected list below is that list plus the test's own nudges.
class CalibrationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Moves the standard paths to Qt's test locations, so that a run leaves the user's own
        // settings and data alone.
        QStandardPaths::setTestModeEnabled(true);
        Q_INIT_RESOURCE(resource);
        LanguageTool::loadTables();
    }
    void init()
    {
        m_fx.start();
        // A folder of this test's own for the copies.
        m_copies = std::make_unique<QTemporaryDir>();
        QVERIFY(m_copies->isValid());
        // Set before a guide opens, because the tests look for this store's file and read the
        // copies back through it.
        tools().setStoreFolder(m_copies->path());
        QVERIFY(m_fx.sim->command(offsetsCommand(robotOffsets)));
    }
    void cleanup()
    {
        m_fx.verifyDialogs();
        m_fx.reset();
        // Goes after the fixture, whose store was pointed at this folder.
        m_copies.reset();
    }

    void cancelPutsBackTheOffsets_data()
    {
        // The nudges are made on page 1 and the walk to the wanted page only goes forward, so a
        // row that nudges needs a page of 1 or more.
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("nudge");
        QTest::newRow("first page") << 0 << false;
        QTest::newRow("a leg's page after nudges") << 1 << true;
        QTest::newRow("symmetry page") << 5 << true;
        QTest::newRow("last page") << 6 << true;
    }

    void cancelPutsBackTheOffsets()
    {
        QFETCH(int, page);
        QFETCH(bool, nudge);
        CalibrationWizard *wizard = openWizard();
        QCOMPARE(wizard->offsetsBefore(), robotOffsets);
        // Straight: every servo at 1500.
        for (int servo = 1; servo <= 8; ++servo)
            QTRY_VERIFY_WITH_TIMEOUT(
                m_fx.sim->transcript().contains(QStringLiteral("qzbot.set_servo(%1,1500,300)").arg(servo)), 5000);
        if (nudge) {
            wizard->next(); // the front left leg: servos 7 and 8
            QCOMPARE(wizard->currentId(), 1);
            // The step buttons are named by servo and step. Servo 7 starts at 7, so +10 and then
            // -1 give 16, and the robot is sent that absolute value, not the steps.
            wizard->findChild<QPushButton *>(QStringLiteral("offsetStep7_10"))->click();
            wizard->findChild<QPushButton *>(QStringLiteral("offsetStep7_-1"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(m_fx.sim->transcript().contains(QStringLiteral("qzbot.set_offset(7,16)")), 5000);
            wizard->offsetBox(8)->setValue(-4); // typed
            QTRY_VERIFY_WITH_TIMEOUT(m_fx.sim->transcript().contains(QStringLiteral("qzbot.set_offset(8,-4)")), 5000);
            QCOMPARE(readOffsets(), (QList<int>{5, -3, 0, 2, 0, 0, 16, -4, 1}));
        }
        while (wizard->currentId() < page)
            wizard->next();
        // Drops the statements of the straightening and the nudges, so that the checks below see
        // just what Cancel and the later read send.
        m_fx.sim->clearTranscript();
        wizard->button(QWizard::CancelButton)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!tools().wizard(), 5000);
        QCOMPARE(readOffsets(), robotOffsets);
        // Joined into one text because contains() on the list compares whole lines, while here a
        // set_offset with any arguments must be found.
        if (!nudge)
            QVERIFY(!m_fx.sim->transcript().join(QLatin1Char('\n')).contains(QLatin1String("set_offset")));
        // Nothing was saved, on the robot or here.
        QVERIFY(!m_fx.sim->transcript().contains(QStringLiteral("qzbot.save_offset()")));
        QVERIFY(!QFile::exists(tools().store().fileName()));
    }

    void finishSavesConfirmsAndKeepsACopy()
    {
        CalibrationWizard *wizard = openWizard();
        for (int i = 0; i < 3; ++i)
            wizard->next(); // the front right leg: servos 3 and 4
        // Servo 3 goes from 0 to 1 and servo 4 from 2 to -8: entries 2 and 3 of the list below,
        // with the other seven unchanged.
        wizard->findChild<QPushButton *>(QStringLiteral("offsetStep3_1"))->click();
        wizard->findChild<QPushButton *>(QStringLiteral("offsetStep4_-10"))->click();
        const QList<int> calibrated{5, -3, 1, -8, 0, 0, 7, 0, 1};
        wizard->next();
        wizard->next();
        // The mirror partners as they stand now: servo 7 against 3 is 7 + 1 microseconds apart.
        auto *symmetry = wizard->findChild<QTableWidget *>(QStringLiteral("symmetryTable"));
        // The difference is the sum of the two offsets at 0.09 degrees per microsecond: 8 * 0.09 =
        // 0.72, shown with one decimal.
        QCOMPARE(symmetry->item(0, 3)->text(), QStringLiteral("0.7°"));
        wizard->next();
        QCOMPARE(wizard->currentId(), 6);
        wizard->findChild<QLineEdit *>(QStringLiteral("robotNameEdit"))->setText(QStringLiteral("Table robot"));
        // Connected before the click, so that the signal cannot slip by.
        QSignalSpy saved(wizard, &CalibrationWizard::saved);
        wizard->button(QWizard::FinishButton)->click();
        QVERIFY(saved.wait(10000));
        QCOMPARE(saved.first().first().toString(), QStringLiteral("Table robot"));
        QTRY_VERIFY_WITH_TIMEOUT(!tools().wizard(), 5000);
        // Saved on the robot, confirmed by a read that came after the save.
        const QStringList transcript = m_fx.sim->transcript();
        const int save = int(transcript.lastIndexOf(QStringLiteral("qzbot.save_offset()")));
        // lastIndexOf() gives -1 when nothing was saved, and then any read at all would pass the
        // order check that follows.
        QVERIFY(save >= 0);
        QVERIFY(transcript.lastIndexOf(QStringLiteral("qzbot.read_all_offset()")) > save);
        QCOMPARE(
            QJsonDocument::fromJson(m_fx.sim->robotFile(QStringLiteral("offsets.cfg"))).toVariant().toList().size(), 9);
        QCOMPARE(readOffsets(), calibrated);
        // The copy is kept under the robot's name, and the port remembers that name; the restore
        // and the next guide build on both.
        QCOMPARE(tools().store().offsetsOf(QStringLiteral("Table robot")), std::optional<QList<int>>(calibrated));
        QCOMPARE(tools().store().robotOnPort(m_fx.window->session().portName()), QStringLiteral("Table robot"));

        // Another calibration reached the robot; the restore puts the copy back and saves it.
        QVERIFY(m_fx.sim->command(offsetsCommand({0, 0, 0, 0, 0, 0, 0, 0, 0})));
        // Without this the save made by Finish would satisfy the wait below at once.
        m_fx.sim->clearTranscript();
        m_fx.window->driveTools().restoreCalibrationAction()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.sim->transcript().contains(QStringLiteral("qzbot.save_offset()")), 5000);
        QCOMPARE(readOffsets(), calibrated);
        // The next guide on this port proposes the same name.
        CalibrationWizard *again = openWizard();
        QCOMPARE(again->findChild<QLineEdit *>(QStringLiteral("robotNameEdit"))->text(), QStringLiteral("Table robot"));
        again->reject();
    }

    void languageSwitchRetranslatesTheOpenGuide()
    {
        CalibrationWizard *wizard = openWizard();
        // The label already shows the finished read when the language changes, so its text has to
        // be translated anew and not just the next time it is set.
        auto *status = wizard->findChild<QLabel *>(QStringLiteral("calibrationReadStatus"));
        for (const char *code : {"cn", "en"}) {
            auto *box = m_fx.window->findChild<QComboBox *>(QStringLiteral("lanComboBox"));
            // Entry 0 is Chinese and entry 1 English; the loop ends on English.
            box->setCurrentIndex(QLatin1String(code) == QLatin1String("cn") ? 0 : 1);
            QCOMPARE(m_fx.window->language(), QLatin1String(code));
            QCOMPARE(wizard->windowTitle(), m_fx.window->message(QStringLiteral("calibration_title")));
            QCOMPARE(status->text(), m_fx.window->message(QStringLiteral("calibration_read_done")));
        }
        wizard->reject();
    }

    void partnersCompareAsMirrored_data()
    {
        // Mirrored servos stand alike when their offsets cancel: 20 and -20 give 0, 10 and 10 give
        // 20 * 0.09 = 1.8, and 0 and -30 give 2.7 without a sign.
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<double>("degrees");
        QTest::newRow("both straight") << 0 << 0 << 0.0;
        QTest::newRow("mirrored offsets stand alike") << 20 << -20 << 0.0;
        QTest::newRow("equal offsets turn opposite ways") << 10 << 10 << 1.8;
        QTest::newRow("one side only") << 0 << -30 << 2.7;
    }

    void partnersCompareAsMirrored()
    {
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(double, degrees);
        QList<int> offsets(9, 0);
        // Servo 7 is entry 6 and servo 3 is entry 2; partnerDifference() takes the servo numbers,
        // counted from 1.
        offsets[6] = left;
        offsets[2] = right;
        QVERIFY(std::abs(CalibrationWizard::partnerDifference(offsets, 7, 3) - degrees) < 1e-9);
    }

private:
    CalibrationTools &tools() { return *m_fx.window->driveTools().calibration(); }

    // Triggers the action and returns once the guide has read the offsets, so callers can nudge
    // and compare straight away. Gives nullptr when no guide came up.
    CalibrationWizard *openWizard()
    {
        m_fx.window->driveTools().calibrateAction()->trigger();
        CalibrationWizard *wizard = tools().wizard();
        if (!wizard)
            return nullptr;
        // On failure the macro leaves its function with a bare return, which a function returning
        // a pointer cannot hold; the void lambda takes it instead.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(wizard->hasRead(), 5000); }();
        return wizard;
    }

    // What the robot holds now, as it reports it.
    QList<int> readOffsets()
    {
        // The spy stands before the request goes out. A timeout gives an empty list, which equals
        // none of the nine-value lists it is compared with.
        QSignalSpy read(&m_fx.window->session(), &RobotSession::deviationsRead);
        m_fx.window->session().readDeviations();
        if (!read.wait(5000))
            return {};
        return read.last().first().value<QList<int>>();
    }

    ConnectedWindow m_fx;
    std::unique_ptr<QTemporaryDir> m_copies;
};

QTEST_MAIN(CalibrationTest)
#include "tst_calibration.moc"
