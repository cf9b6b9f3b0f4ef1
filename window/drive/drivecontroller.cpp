/*
 * Turns held keys and gamepad state into a walking command and streams the resulting servo poses
 * to the robot. An application-wide event filter and the pad's signals change the input fields,
 * and inputChanged() then ticks at once; the timer ticks in between. A tick builds command() from
 * those fields, advances the motion by the measured time and hands the pose to sendPose(), which
 * drops repeats. start() resets the state an earlier drive left behind, and stop() silences the
 * inputs before it sends the stand.
 */
#include "window/drive/drivecontroller.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "core/console/statements.h"
#include "engine/robotsession.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"

namespace {

constexpr int walkingKeys[] = {Qt::Key_W, Qt::Key_S, Qt::Key_A, Qt::Key_D};

bool isDriveKey(int key)
{
    return std::find(std::begin(walkingKeys), std::end(walkingKeys), key) != std::end(walkingKeys) ||
           key == Qt::Key_R || key == Qt::Key_F || key == Qt::Key_Space;
}

QList<int> listOf(const ServoPose &pose)
{
    return QList<int>(pose.begin(), pose.end());
}

} // namespace

DriveController::DriveController(RobotSession &session, Notifier &notifier, const LanguageController &language,
                                 QWidget *window, QObject *parent)
    : QObject(parent), m_session(session), m_notifier(notifier), m_language(language), m_window(window),
      m_action(new QAction(this))
{
    m_action->setObjectName(QStringLiteral("actionDrive"));
    m_action->setCheckable(true);
    m_action->setIcon(
        QIcon::fromTheme(QStringLiteral("input-gaming"), QIcon(QStringLiteral(":/images/play-online.png"))));
    connect(m_action, &QAction::toggled, this, [this](bool on) {
        if (on)
            start();
        else
            stop();
    });
    m_timer.setInterval(tickMs);
    // Qt's default coarse timer may be off by about 5%, some 2 ms at this interval.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DriveController::tick);
    connect(&m_pads, &Gamepads::stateChanged, this, &DriveController::padState);
    connect(&m_pads, &Gamepads::buttonPressed, this, &DriveController::padButton);
    connect(&m_pads, &Gamepads::connected, this, [this](const QString &name) {
        // In the status bar and the log: a toast would take the keyboard from the window.
        m_notifier.note(m_language.message(QStringLiteral("drive_pad_connected"), name));
    });
    connect(&m_pads, &Gamepads::disconnected, this, [this](const QString &name) {
        if (m_driving)
            m_notifier.note(m_language.message(QStringLiteral("drive_pad_disconnected"), name));
    });
    // Without a port there is nothing to drive: the robot stands where it was left.
    const auto portGone = [this] {
        if (!m_driving)
            return;
        m_notifier.note(m_language.message(QStringLiteral("drive_port_lost")));
        m_haveSent = false;
        stop();
    };
    // If both signals come for one loss, the second finds driving already off and does nothing.
    connect(&m_session, &RobotSession::lost, this, portGone);
    connect(&m_session, &RobotSession::closed, this, portGone);
}

// Sends no stand and emits nothing; stopAndWait() has to come earlier if the robot is to end up
// standing.
DriveController::~DriveController()
{
    if (m_driving)
        qApp->removeEventFilter(this);
}

// The pose is kept even while not driving, so the next start() begins from it. While driving, a
// change counts as input: it goes out at once and ends a pause.
void DriveController::setBase(const Motion::BodyPose &pose)
{
    m_base = pose;
    if (m_driving)
        inputChanged();
}

void DriveController::setGait(Motion::Gait gait)
{
    m_gait = gait;
    if (m_driving)
        inputChanged();
}

bool DriveController::walkingInputHeld() const
{
    // Only inputs that walk or turn count; the triggers and the right stick's Y just shape the
    // body. The comparison is exact, so a stick counts as let go only at 0.0.
    return !m_keys.isEmpty() || m_pad.leftX != 0.0 || m_pad.leftY != 0.0 || m_pad.rightX != 0.0;
}

Motion::DriveCommand DriveController::command() const
{
    using namespace Motion::BodyLimits;
    Motion::DriveCommand c;
    c.gait = m_gait;
    // Base, R/F steps and triggers add up before the clamp. Both triggers pulled equally cancel
    // out.
    c.heightMm = std::clamp(m_base.heightMm + m_keyHeightMm + maxHeightMm * (m_pad.rightTrigger - m_pad.leftTrigger),
                            -maxHeightMm, maxHeightMm);
    // With a base pitch of 5 and the stick at 0.5, this asks for 5 + 15 * 0.5 = 12.5 degrees,
    // before the limit.
    c.pitchDegrees =
        std::clamp(m_base.pitchDegrees + padPitchDegrees * m_pad.rightY, -maxAngleDegrees, maxAngleDegrees);
    c.rollDegrees = m_base.rollDegrees;
    c.yawDegrees = m_base.yawDegrees;
    // A stopped walk still follows the body inputs: height and tilt are already filled in, and
    // forward and turn stay at their defaults.
    if (m_stopped)
        return c;
    const double keyForward = (m_keys.contains(Qt::Key_W) ? 1.0 : 0.0) - (m_keys.contains(Qt::Key_S) ? 1.0 : 0.0);
    const double keyTurn = (m_keys.contains(Qt::Key_A) ? 1.0 : 0.0) - (m_keys.contains(Qt::Key_D) ? 1.0 : 0.0);
    // Keys and sticks add up, so W with the left stick at -0.4 gives 0.6, while W with the stick
    // fully forward is held to 1.0.
    c.forward = std::clamp(keyForward + m_pad.leftY, -1.0, 1.0);
    // Either stick pushed to the right turns to the right.
    c.turn = std::clamp(keyTurn - m_pad.rightX - m_pad.leftX, -1.0, 1.0);
    return c;
}

void DriveController::start()
{
    if (m_driving)
        return;
    if (!m_session.isOpen()) {
        m_notifier.note(m_language.message(QStringLiteral("drive_needs_port")));
        const QSignalBlocker blocker(m_action);
        m_action->setChecked(false);
        return;
    }
    m_driving = true;
    m_keys.clear();
    m_keyHeightMm = 0.0;
    // Cleared before the pads start, so that a state they report from then on is not wiped.
    m_pad = GamepadState{};
    m_stopped = false;
    m_paused = false;
    m_haveSent = false;
    m_motion = Motion::DriveMotion();
    qApp->installEventFilter(this);
    // A failure here is only noted; driving goes on with the keys.
    if (!m_pads.start())
        m_notifier.note(m_language.message(QStringLiteral("drive_no_gamepads"), m_pads.errorString()));
    m_clock.start();
    // The baseline for the first tick, which then advances the gait by next to nothing.
    m_lastTickNs = m_clock.nsecsElapsed();
    m_timer.start();
    {
        const QSignalBlocker blocker(m_action);
        m_action->setChecked(true);
    }
    m_notifier.note(m_language.message(QStringLiteral("drive_started")));
    emit drivingChanged(true);
    tick();
}

void DriveController::standStill()
{
    // The height set with R and F is kept, so the robot stands at the height it walked at.
    m_keys.clear();
    m_pad = GamepadState{};
    Motion::DriveCommand c = command();
    c.forward = c.turn = 0.0;
    // Zero milliseconds hand the motion the halted command without letting time pass.
    m_motion.advance(c, 0);
    m_paused = false;
    if (m_session.isOpen())
        sendPose(m_motion.pose(c));
}

void DriveController::stop()
{
    if (!m_driving)
        return;
    // Timer, filter and pads go quiet first, so no tick or input can send a walking pose after the
    // stand. The signal comes last, when isDriving() already says false.
    m_timer.stop();
    qApp->removeEventFilter(this);
    m_pads.stop();
    standStill();
    m_driving = false;
    {
        const QSignalBlocker blocker(m_action);
        m_action->setChecked(false);
    }
    emit drivingChanged(false);
}

void DriveController::stopAndWait()
{
    if (!m_driving)
        return;
    // Read before stop(), whose stand would set m_haveSent itself.
    const bool streamed = m_haveSent && m_session.isOpen();
    stop();
    // The stand may still wait behind another pose: it is written once more as a plain
    // statement, which still goes out while the session closes (the robot has the pose
    // function: a pose was streamed on this connection).
    if (streamed)
        m_session.write(Console::streamPose(listOf(m_lastSent)));
}

void DriveController::sendPose(const ServoPose &pose)
{
    // A tick that yields the same pose sends nothing, and poseSent stays silent too. The first
    // pose after start() always goes out, since m_haveSent is false then.
    if (m_haveSent && pose == m_lastSent)
        return;
    m_haveSent = true;
    m_lastSent = pose;
    m_session.streamPose(listOf(pose));
    emit poseSent(pose);
}

void DriveController::tick()
{
    if (!m_driving)
        return;
    const qint64 now = m_clock.nsecsElapsed();
    // Measured rather than taken as tickMs, because input changes tick in between: a key pressed
    // 13 ms after the last tick advances the gait by 13 ms.
    const double elapsedMs = double(now - m_lastTickNs) / 1e6;
    // Moved on even while paused; otherwise the first tick after a two-second pause would advance
    // the gait by those two seconds at once.
    m_lastTickNs = now;
    if (m_paused)
        return;
    const Motion::DriveCommand c = command();
    m_motion.advance(c, elapsedMs);
    sendPose(m_motion.pose(c));
}

void DriveController::inputChanged()
{
    if (!m_driving)
        return;
    m_paused = false;
    // The stop ends only once nothing that walks is held. With W still down after the south
    // button, the robot stays halted until W is let go, and the next press walks again.
    if (m_stopped && !walkingInputHeld())
        m_stopped = false;
    // The change goes out now, not at the next tick.
    tick();
    // Restarts the interval, so the next timer tick comes a full tickMs after this one.
    m_timer.start();
}

void DriveController::padState(const GamepadState &state)
{
    m_pad = state;
    inputChanged();
}

void DriveController::padButton(Gamepads::Button button)
{
    switch (button) {
    case Gamepads::Button::South:
        m_stopped = true;
        inputChanged();
        break;
    case Gamepads::Button::LeftShoulder:
    case Gamepads::Button::RightShoulder: {
        const int slot = button == Gamepads::Button::LeftShoulder ? 1 : 2;
        // The group moves the robot on its own: no pose may cross it until the next input.
        m_paused = true;
        m_session.runStored(slot);
        m_notifier.note(m_language.message(QStringLiteral("drive_runs_slot"), QString::number(slot)));
        break;
    }
    }
}

// Sees the events of the whole application while driving. Returning true keeps a drive key from
// the focused widget, so W does not also type a letter there.
bool DriveController::eventFilter(QObject *watched, QEvent *event)
{
    // A key let go in another window never reaches this one: leaving the window lets go of all.
    if (event->type() == QEvent::WindowDeactivate && watched == m_window && !m_keys.isEmpty()) {
        m_keys.clear();
        inputChanged();
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Keys typed into another window (a dialog) are that window's; with modifiers they are
    // shortcuts.
    QWidget *target = qobject_cast<QWidget *>(watched);
    if (!isDriveKey(key->key()) || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !target ||
        target->window() != m_window)
        return QObject::eventFilter(watched, event);
    const bool press = event->type() == QEvent::KeyPress;
    // Repeats of the walking keys and Space are swallowed without effect. A W still held after
    // Space cleared the keys therefore does not start the walk again; it needs a fresh press. R
    // and F do use repeats, so holding them keeps moving the body.
    if (key->isAutoRepeat() && key->key() != Qt::Key_R && key->key() != Qt::Key_F)
        return true;
    switch (key->key()) {
    case Qt::Key_R:
    case Qt::Key_F:
        if (press) {
            const double step = key->key() == Qt::Key_R ? heightStepMm : -heightStepMm;
            // Twice the limit lets the keys cross the whole range from any base within it: from a
            // base at the lowest height, +2 * maxHeightMm still reaches the top.
            m_keyHeightMm = std::clamp(m_keyHeightMm + step, -2 * Motion::BodyLimits::maxHeightMm,
                                       2 * Motion::BodyLimits::maxHeightMm);
            inputChanged();
        }
        break;
    case Qt::Key_Space:
        if (press) {
            m_stopped = true;
            m_keys.clear();
            inputChanged();
        }
        break;
    default:
        if (press)
            m_keys.insert(key->key());
        else
            m_keys.remove(key->key());
        // Runs on release as well, which is how letting go of the last key brings the stand.
        inputChanged();
        break;
    }
    return true;
}

QList<QPair<QString, QString>> DriveController::keyList() const
{
    const auto key = [](int k) { return QKeySequence(k).toString(QKeySequence::NativeText); };
    return {{m_language.message(QStringLiteral("drive_key_forward")), key(Qt::Key_W)},
            {m_language.message(QStringLiteral("drive_key_back")), key(Qt::Key_S)},
            {m_language.message(QStringLiteral("drive_key_left")), key(Qt::Key_A)},
            {m_language.message(QStringLiteral("drive_key_right")), key(Qt::Key_D)},
            {m_language.message(QStringLiteral("drive_key_up")), key(Qt::Key_R)},
            {m_language.message(QStringLiteral("drive_key_down")), key(Qt::Key_F)},
            {m_language.message(QStringLiteral("drive_key_stop")), key(Qt::Key_Space)}};
}

void DriveController::retranslate()
{
    m_action->setText(m_language.message(QStringLiteral("action_drive")));
    m_action->setStatusTip(m_language.message(QStringLiteral("status_actionDrive")));
    m_action->setToolTip(m_action->text());
}
