#pragma once

#include <QAction>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTimer>

#include "core/motion/drivemotion.h"
#include "engine/input/gamepads.h"

class LanguageController;
class Notifier;
class RobotSession;
class QWidget;

// Live drive: while actionDrive is on, the keys and any gamepad say how the robot walks, and
// the walking poses stream to the robot as they change, the gait's phase advancing in real
// time. Releasing every input brings it to a stand; so do leaving drive mode, a lost port and
// closing the window. Nothing polls or ticks while drive mode is off.
class DriveController : public QObject
{
    Q_OBJECT
public:
    // Poses go out this often while walking; an input change goes out at once.
    static constexpr int tickMs = 40;
    // Each press of R or F raises or lowers the body by this much.
    static constexpr double heightStepMm = 5.0;
    // The right stick's full travel tilts the body this far.
    static constexpr double padPitchDegrees = 15.0;

    DriveController(RobotSession &session, Notifier &notifier, const LanguageController &language, QWidget *window,
                    QObject *parent = nullptr);
    ~DriveController() override;

    QAction *driveAction() const { return m_action; }
    bool isDriving() const { return m_driving; }
    Gamepads &gamepads() { return m_pads; }

    // The body pose the inputs add to (the body-pose panel's) and the gait walked.
    void setBase(const Motion::BodyPose &pose);
    void setGait(Motion::Gait gait);
    Motion::Gait gait() const { return m_gait; }

    // What the inputs ask now, the base pose included.
    Motion::DriveCommand command() const;
    // The keys of drive mode with what they do, for the list of shortcuts.
    QList<QPair<QString, QString>> keyList() const;

    void retranslate();

public Q_SLOTS:
    void start();
    // Stands the robot and leaves drive mode.
    void stop();
    // As stop(), and returns once the stand is on its way to the robot: the window is closing.
    void stopAndWait();

Q_SIGNALS:
    void drivingChanged(bool on);
    // A pose handed to the robot, for the take recorder and the preview.
    void poseSent(const ServoPose &pose);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();
    void inputChanged();
    void sendPose(const ServoPose &pose);
    void standStill();
    void padState(const GamepadState &state);
    void padButton(Gamepads::Button button);
    bool walkingInputHeld() const;

    RobotSession &m_session;
    Notifier &m_notifier;
    const LanguageController &m_language;
    QWidget *m_window;
    QAction *m_action;
    Gamepads m_pads;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickNs = 0;
    Motion::DriveMotion m_motion;
    Motion::BodyPose m_base;
    Motion::Gait m_gait = Motion::Gait::Walk;
    QSet<int> m_keys;           // the walking keys held
    double m_keyHeightMm = 0.0; // from R and F
    GamepadState m_pad;
    // Space or the south button: the walk stops until every walking input is let go.
    bool m_stopped = false;
    // A stored group was started from the pad: nothing is streamed until the next input.
    bool m_paused = false;
    bool m_driving = false;
    bool m_haveSent = false;
    ServoPose m_lastSent{};
};
