// links: input engine
// Gamepads through SDL's game controller layer, with a pad that exists only in software:
// plugging in and out is announced, sticks and triggers arrive in the drive's directions,
// the buttons the drive uses are told apart, and a pad pulled mid-move leaves no input behind.
#include <QSignalSpy>
#include <QTest>

#include "engine/input/gamepads.h"

class GamepadsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_AUDIODRIVER", "dummy");
        qRegisterMetaType<GamepadState>();
    }

    void plugMoveAndUnplug()
    {
        Gamepads pads;
        QVERIFY2(pads.start(), qPrintable(pads.errorString()));
        QSignalSpy connected(&pads, &Gamepads::connected);
        QSignalSpy disconnected(&pads, &Gamepads::disconnected);
        QSignalSpy states(&pads, &Gamepads::stateChanged);
        QSignalSpy buttons(&pads, &Gamepads::buttonPressed);

        VirtualGamepad pad;
        QVERIFY(pad.attach(QStringLiteral("Test pad")));
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 5000);
        QCOMPARE(connected.first().first().toString(), QStringLiteral("Test pad"));
        QCOMPARE(pads.names(), QStringList{QStringLiteral("Test pad")});

        // Up on the left stick is forward (positive), past the dead zone scaled from 0.
        QVERIFY(pad.setAxis(VirtualGamepad::Axis::LeftY, 1.0));
        QVERIFY(pad.setAxis(VirtualGamepad::Axis::RightX, -0.5));
        QVERIFY(pad.setAxis(VirtualGamepad::Axis::RightTrigger, 1.0));
        QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty() && states.last().first().value<GamepadState>().rightTrigger > 0.99,
                                 5000);
        const GamepadState state = states.last().first().value<GamepadState>();
        QVERIFY(state.leftY > 0.99);
        QCOMPARE(state.leftX, 0.0);
        QVERIFY(state.rightX < -0.35 && state.rightX > -0.45);
        QCOMPARE(state.leftTrigger, 0.0);

        // Inside the dead zone is the centre.
        QVERIFY(pad.setAxis(VirtualGamepad::Axis::RightX, 0.1));
        QTRY_COMPARE_WITH_TIMEOUT(states.last().first().value<GamepadState>().rightX, 0.0, 5000);

        QVERIFY(pad.setButton(Gamepads::Button::RightShoulder, true));
        QTRY_COMPARE_WITH_TIMEOUT(buttons.count(), 1, 5000);
        QVERIFY(pad.setButton(Gamepads::Button::South, true));
        QTRY_COMPARE_WITH_TIMEOUT(buttons.count(), 2, 5000);
        QCOMPARE(buttons.at(0).first().value<Gamepads::Button>(), Gamepads::Button::RightShoulder);
        QCOMPARE(buttons.at(1).first().value<Gamepads::Button>(), Gamepads::Button::South);

        pad.detach();
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 5000);
        QCOMPARE(states.last().first().value<GamepadState>(), GamepadState{});
        QCOMPARE(pads.names(), QStringList());
    }

    void padPluggedBeforeStartIsAnnounced()
    {
        VirtualGamepad pad;
        QVERIFY(pad.attach(QStringLiteral("Early pad")));
        Gamepads pads;
        QSignalSpy connected(&pads, &Gamepads::connected);
        QVERIFY(pads.start());
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 5000);
        // Stopping closes what was open and says so; no timer keeps running.
        QSignalSpy disconnected(&pads, &Gamepads::disconnected);
        pads.stop();
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(!pads.isRunning());
    }
};

QTEST_GUILESS_MAIN(GamepadsTest)
#include "tst_gamepads.moc"
