#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

// Gamepads as the drive reads them, through SDL's game controller layer, which maps any
// known pad to one layout of sticks, triggers and buttons. SDL runs only between start() and
// stop(): while nothing is driven, no timer polls and SDL is not initialised.
struct GamepadState
{
    // Sticks -1..1, x to the right and y upwards (forward); triggers 0..1.
    double leftX = 0.0;
    double leftY = 0.0;
    double rightX = 0.0;
    double rightY = 0.0;
    double leftTrigger = 0.0;
    double rightTrigger = 0.0;

    bool operator==(const GamepadState &o) const
    {
        return leftX == o.leftX && leftY == o.leftY && rightX == o.rightX && rightY == o.rightY &&
               leftTrigger == o.leftTrigger && rightTrigger == o.rightTrigger;
    }
    bool operator!=(const GamepadState &o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(GamepadState)

class Gamepads : public QObject
{
    Q_OBJECT
public:
    enum class Button { South, LeftShoulder, RightShoulder };
    Q_ENUM(Button)

    static constexpr int pollMs = 10;
    // Stick positions nearer the centre than this count as the centre.
    static constexpr double deadZone = 0.15;

    explicit Gamepads(QObject *parent = nullptr);
    ~Gamepads() override;

    // Initialises SDL's game controllers and polls them every pollMs; false when SDL refused
    // (the reason in errorString()). Pads already plugged in are announced as connected.
    bool start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    QString errorString() const { return m_error; }
    QStringList names() const;

    // One poll now (the timer does it every pollMs).
    void poll();

Q_SIGNALS:
    void connected(const QString &name);
    void disconnected(const QString &name);
    // The sticks and triggers of the pad that moved last.
    void stateChanged(const GamepadState &state);
    void buttonPressed(Gamepads::Button button);

private:
    struct Pads;
    std::unique_ptr<Pads> m_pads;
    QTimer m_timer;
    QString m_error;
    GamepadState m_last;
};

// A pad that exists only in software, for trying the drive without hardware: SDL sees it as
// a game controller like any other. Needs SDL's game controllers running (Gamepads::start()).
class VirtualGamepad
{
public:
    enum class Axis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };

    VirtualGamepad() = default;
    ~VirtualGamepad();
    VirtualGamepad(const VirtualGamepad &) = delete;
    VirtualGamepad &operator=(const VirtualGamepad &) = delete;

    // Plugs the pad in under name; false when SDL refused.
    bool attach(const QString &name);
    // Unplugs it.
    void detach();
    bool isAttached() const { return m_joystick != nullptr; }
    // value -1..1 in Gamepads' directions (y upwards; triggers 0..1).
    bool setAxis(Axis axis, double value);
    bool setButton(Gamepads::Button button, bool down);

private:
    void *m_joystick = nullptr;
    int m_instance = -1;
    QByteArray m_name;
};
