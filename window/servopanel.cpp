/*
 * Joins the servo controls to a robot session in both directions. A servo's edit goes through its
 * slider, which sets the box, moves the mirror partner and sends the statement; the session's
 * answers are written back into the same controls. Position reads come in two kinds, so a queue
 * holds the kind of each request and gives up one entry per answer or failure. setSession() turns
 * the panel to another robot, and retranslate() gives the actions and the tabs their texts.
 */
#include "window/servopanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QLocale>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include "core/console/statements.h"
#include "engine/robotsession.h"
#include "window/components.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"

namespace {

// Half of mirrorSum, so mirroring does not disturb a reset: the partner of a servo at 1500 gets
// 3000 - 1500 = 1500.
constexpr int resetPosition = 1500;
// A foot moves in 500 ms; its servos are read back once it stands.
constexpr int readBackDelayMs = 600;
// A servo and its mirror partner always sum to this: v on one side is 3000 - v on the other.
constexpr int mirrorSum = 3000;

// Pairs the first half of the servos with the second: servo 1 goes to servoCount / 2 + 1, and that
// one back to 1. The way back holds only for an even servoCount and servos numbered from 1.
int mirrorPartner(int servo)
{
    return servo <= ServoPanel::servoCount / 2 ? servo + ServoPanel::servoCount / 2
                                               : servo - ServoPanel::servoCount / 2;
}

// The owner becomes the action's parent and deletes it. The action has no text until retranslate()
// sets one.
QAction *makeAction(QObject *owner, const char *name)
{
    auto *action = new QAction(owner);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

// Both session pointers start on the same robot; setSession() moves only m_session, so
// m_ownSession still tells whether the panel shows the robot it began with.
ServoPanel::ServoPanel(const Widgets &widgets, RobotSession &session, Notifier &notifier,
                       const LanguageController &language, QObject *parent)
    : QObject(parent), m_widgets(widgets), m_session(&session), m_ownSession(&session), m_notifier(notifier),
      m_language(language)
{
    setObjectName(QStringLiteral("servoPanel"));
    m_readPositions = makeAction(this, "actionReadPositions");
    m_resetServos = makeAction(this, "actionResetServos");
    m_readOffsets = makeAction(this, "actionReadOffsets");
    m_saveOffsets = makeAction(this, "actionSaveOffsets");
    connect(m_readPositions, &QAction::triggered, this, &ServoPanel::readPositions);
    connect(m_resetServos, &QAction::triggered, this, &ServoPanel::resetServos);
    connect(m_readOffsets, &QAction::triggered, this, &ServoPanel::readOffsets);
    connect(m_saveOffsets, &QAction::triggered, this, &ServoPanel::saveOffsets);
    bindButton(m_widgets.readPositionsButton, m_readPositions);
    bindButton(m_widgets.resetButton, m_resetServos);
    bindButton(m_widgets.readOffsetsButton, m_readOffsets);
    bindButton(m_widgets.saveOffsetsButton, m_saveOffsets);

    for (int i = 0; i < servoCount; ++i) {
        // Servos count from 1 and the widget arrays from 0, so the handlers take the servo's
        // number and subtract 1 to find its controls.
        const int servo = i + 1;
        QSlider *slider = m_widgets.sliders[std::size_t(i)];
        connect(slider, &QSlider::valueChanged, this, [this, servo] { sliderMoved(servo); });
        // The keys step by 1 and 10 microseconds (the form's steps are set after the slider is made).
        slider->setSingleStep(1);
        slider->setPageStep(10);
        // The cast is unchecked, so these boxes must really be SpinBox objects. The leg boxes
        // below are tested first and may be plain ones.
        auto *box = static_cast<SpinBox *>(m_widgets.boxes[std::size_t(i)]);
        connect(box, &SpinBox::valueNeedChange, this, [this, servo] { boxEdited(servo); });
        connect(box, &SpinBox::clamped, this, &ServoPanel::clamped);
        QSlider *deviation = m_widgets.deviations[std::size_t(i)];
        connect(deviation, &QSlider::valueChanged, this, [this, servo] { deviationMoved(servo); });
        guardWheel(slider);
        guardWheel(box);
        guardWheel(deviation);
    }
    connect(m_widgets.angleOffset, qOverload<int>(&QSpinBox::valueChanged), this, &ServoPanel::angleOffsetChanged);
    guardWheel(m_widgets.angleOffset);
    for (int leg = 1; leg <= 4; ++leg) {
        for (QDoubleSpinBox *box : m_widgets.legs[std::size_t(leg - 1)]) {
            connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, leg] { legChanged(leg); });
            if (auto *own = qobject_cast<SpinBox *>(box))
                connect(own, &SpinBox::clamped, this, &ServoPanel::clamped);
            guardWheel(box);
        }
    }
    m_readBack = new QTimer(this);
    m_readBack->setSingleShot(true);
    m_readBack->setInterval(readBackDelayMs);
    // The port may have closed during the delay. Nothing is queued then, as no answer would come
    // to take the entry and the next read would be given the wrong kind.
    connect(m_readBack, &QTimer::timeout, this, [this] {
        if (!m_session->isOpen())
            return;
        m_reads.enqueue(Read::Back);
        m_session->readPositions();
    });
    // Tab 0 is the normal mode and tab 1 the coordinate one; isNormalMode() and retranslate() rely
    // on the same order.
    connect(m_widgets.modes, &QTabWidget::currentChanged, this, [this](int index) { emit modeChanged(index == 0); });

    connectSession();
}

// To be called once per session: a second set of connections would handle each answer twice and
// take two entries from the read queue.
void ServoPanel::connectSession()
{
    connect(m_session, &RobotSession::positionsRead, this, &ServoPanel::positionsArrived);
    connect(m_session, &RobotSession::deviationsRead, this, &ServoPanel::deviationsArrived);
    connect(m_session, &RobotSession::deviationsSaved, this, &ServoPanel::deviationsSaved);
    connect(m_session, &RobotSession::readFailed, this, [this](RobotSession::ReadKind kind) {
        // takeRead() runs only for a failed position read, because && stops early; a failed offset
        // read must leave the queue alone. A failed position read uses up its entry even when the
        // toast follows, so later answers still match theirs.
        if (kind == RobotSession::ReadKind::Positions && takeRead() == Read::Back)
            return; // the next foot move reads again
        m_notifier.toast(Notifier::Kind::Info, kind == RobotSession::ReadKind::Positions
                                                   ? message(QStringLiteral("read_angle_no_reply"))
                                                   : message(QStringLiteral("read_offset_no_reply")));
    });
}

void ServoPanel::setSession(RobotSession &session)
{
    if (&session == m_session)
        return;
    // Without this, answers from the previous robot would still change the controls. The previous
    // session must still exist here.
    disconnect(m_session, nullptr, this, nullptr);
    m_session = &session;
    connectSession();
}

QString ServoPanel::message(const QString &key, const QString &value) const
{
    return m_language.message(key, value);
}

// Taken from the sliders, not the boxes, so the values lie within the sliders' ranges.
ServoPose ServoPanel::pose() const
{
    ServoPose values{};
    for (int i = 0; i < servoCount; ++i)
        values[std::size_t(i)] = m_widgets.sliders[std::size_t(i)]->value();
    return values;
}

ServoPose ServoPanel::deviations() const
{
    ServoPose values{};
    for (int i = 0; i < servoCount; ++i)
        values[std::size_t(i)] = m_widgets.deviations[std::size_t(i)]->value();
    return values;
}

QList<QSlider *> ServoPanel::sliders() const
{
    return QList<QSlider *>(m_widgets.sliders.begin(), m_widgets.sliders.end());
}

QList<QDoubleSpinBox *> ServoPanel::boxes() const
{
    return QList<QDoubleSpinBox *>(m_widgets.boxes.begin(), m_widgets.boxes.end());
}

QList<QSlider *> ServoPanel::deviationSliders() const
{
    return QList<QSlider *>(m_widgets.deviations.begin(), m_widgets.deviations.end());
}

QList<QLabel *> ServoPanel::deviationLabels() const
{
    return QList<QLabel *>(m_widgets.deviationLabels.begin(), m_widgets.deviationLabels.end());
}

bool ServoPanel::isNormalMode() const
{
    return m_widgets.modes->currentIndex() == 0;
}

// Drops a statement equal to the one sent just before it. The handlers rely on this: they can send
// after a nested slider rule has already done so, and the robot gets the statement once.
void ServoPanel::sendServo(int servo, int value)
{
    const QString statement = Console::setServo(servo, value);
    if (statement == m_lastStatement)
        return;
    m_session->setServo(servo, value);
    m_lastStatement = statement;
}

// With the mirror on, a move to 1400 sets the partner to 1600. The partner's nested run sets this
// slider to 3000 - 1600 = 1400, which is no change, so no signal follows and the nesting ends.
void ServoPanel::sliderMoved(int servo)
{
    QSlider *slider = m_widgets.sliders[std::size_t(servo - 1)];
    m_widgets.boxes[std::size_t(servo - 1)]->setValue(slider->value());
    // The partner's slider runs this rule again, nested, before the servo's own statement.
    if (m_widgets.mirror->state)
        m_widgets.sliders[std::size_t(mirrorPartner(servo) - 1)]->setValue(mirrorSum - slider->value());
    sendServo(servo, slider->value());
    emit poseChanged(pose());
}

// The last send matters when the slider already stood at the box's value, since no slider signal
// came then. Otherwise the nested rule has sent the same statement and sendServo() drops this one.
void ServoPanel::boxEdited(int servo)
{
    QSlider *slider = m_widgets.sliders[std::size_t(servo - 1)];
    // A changed slider runs its own rule, nested; an unchanged one leaves it to this one.
    slider->setValue(static_cast<int>(m_widgets.boxes[std::size_t(servo - 1)]->value()));
    if (m_widgets.mirror->state)
        m_widgets.sliders[std::size_t(mirrorPartner(servo) - 1)]->setValue(mirrorSum - slider->value());
    sendServo(servo, slider->value());
}

// Signals are not blocked, so each slider that changes also sends its servo to the robot; one that
// already has the value sends nothing.
void ServoPanel::setPose(const ServoPose &values)
{
    // Each slider clamps to its range; the frame keeps its own values.
    for (int i = 0; i < servoCount; ++i)
        m_widgets.sliders[std::size_t(i)]->setValue(values[std::size_t(i)]);
}

void ServoPanel::showPositions(const QList<int> &positions)
{
    // A short list leaves the remaining servos as they are, and values beyond servoCount are
    // ignored.
    const int count = std::min<int>(positions.size(), servoCount);
    for (int i = 0; i < count; ++i) {
        m_widgets.sliders[std::size_t(i)]->setValue(positions.at(i));
        m_widgets.boxes[std::size_t(i)]->setValue(positions.at(i));
    }
}

void ServoPanel::resetServos()
{
    for (int servo = 1; servo <= servoCount; ++servo) {
        QSlider *slider = m_widgets.sliders[std::size_t(servo - 1)];
        slider->setValue(resetPosition);
        // A slider already at the reset position gives no signal, yet the robot's servo may stand
        // elsewhere, so the statement is sent here too.
        sendServo(servo, slider->value());
    }
}

void ServoPanel::deviationMoved(int servo)
{
    const int value = m_widgets.deviations[std::size_t(servo - 1)]->value();
    m_widgets.deviationLabels[std::size_t(servo - 1)]->setText(QString::number(value));
    m_session->setOffset(servo, value);
    emit deviationsChanged(deviations());
}

void ServoPanel::angleOffsetChanged(int value)
{
    if (value == m_lastAngleOffset)
        return;
    m_session->setAngleOffset(value);
    m_lastAngleOffset = value;
}

// A change in either box sends both values, as the move takes the pair. Starting the timer again
// restarts it, so several quick changes lead to one read, after the last of them.
void ServoPanel::legChanged(int leg)
{
    const auto &boxes = m_widgets.legs[std::size_t(leg - 1)];
    m_session->moveLeg(leg, boxes[0]->value(), boxes[1]->value());
    // The sliders and the pose view show what the move made of the servos.
    m_readBack->start();
}

// An answer with no queued request counts as a frame read.
ServoPanel::Read ServoPanel::takeRead()
{
    return m_reads.isEmpty() ? Read::Frame : m_reads.dequeue();
}

// The numbers are shown without decimals, so 2612.6 reads 2613. The message needs two place
// markers: the typed value, then the one it became.
void ServoPanel::clamped(double typed, double value)
{
    m_notifier.toast(
        Notifier::Kind::Info,
        message(QStringLiteral("value_clamped")).arg(QString::number(typed, 'f', 0), QString::number(value, 'f', 0)));
}

// Not a plain query: when the port is closed it also tells the user to connect, so callers just
// return.
bool ServoPanel::requirePort()
{
    if (m_session->isOpen())
        return true;
    m_notifier.toast(Notifier::Kind::Info, message(QStringLiteral("connect_first")));
    return false;
}

void ServoPanel::readPositions()
{
    if (!requirePort())
        return;
    // Queued before the request, so the answer finds its kind waiting.
    m_reads.enqueue(Read::Frame);
    m_session->readPositions();
}

void ServoPanel::readOffsets()
{
    if (requirePort())
        m_session->readDeviations();
}

void ServoPanel::saveOffsets()
{
    if (requirePort())
        m_session->saveDeviations();
}

void ServoPanel::positionsArrived(const QList<int> &values)
{
    // Taken before the length check, so an answer that is too short still uses up its entry.
    const Read read = takeRead();
    if (values.size() < servoCount)
        return;
    if (read == Read::Back) {
        // Shown, not sent: the robot stands there already.
        for (int i = 0; i < servoCount; ++i) {
            // Unblocked, the slider would run sliderMoved(), which sends the servo and, with the
            // mirror on, moves its partner away from the reported position.
            const QSignalBlocker sliderBlocker(m_widgets.sliders[std::size_t(i)]);
            const QSignalBlocker boxBlocker(m_widgets.boxes[std::size_t(i)]);
            m_widgets.sliders[std::size_t(i)]->setValue(values.at(i));
            m_widgets.boxes[std::size_t(i)]->setValue(m_widgets.sliders[std::size_t(i)]->value());
        }
        emit robotAnswered();
        // The blocked sliders did not announce the new pose, so it is announced once here.
        emit poseChanged(pose());
        return;
    }
    // Copied from the answer, because mirroring can change the sliders during the loop: with 1400
    // and 1700 reported for a pair, setting the second to 1700 moves the first to 1300.
    ServoPose positions{};
    for (int i = 0; i < servoCount; ++i) {
        m_widgets.sliders[std::size_t(i)]->setValue(values.at(i));
        m_widgets.boxes[std::size_t(i)]->setValue(values.at(i));
        positions[std::size_t(i)] = values.at(i);
    }
    if (m_session == m_ownSession)
        emit robotAnswered();
    // The frame keeps the positions as the robot reported them, unclamped and unmirrored.
    emit positionsRead(positions);
}

void ServoPanel::deviationsArrived(const QList<int> &values)
{
    // The answer holds one offset per servo and then the angle offset, at index servoCount. A
    // shorter one is dropped whole.
    if (values.size() < servoCount + 1)
        return;
    for (int i = 0; i < servoCount; ++i)
        m_widgets.deviations[std::size_t(i)]->setValue(values.at(i));
    m_widgets.angleOffset->setValue(values.at(servoCount));
    if (m_session == m_ownSession)
        emit robotAnswered();
    m_notifier.toast(Notifier::Kind::Success, message(QStringLiteral("read_offset_ok")));
}

void ServoPanel::deviationsSaved(bool saved)
{
    // The port is looked at only after a failure, to tell a missing connection from a robot that
    // did not save.
    if (saved)
        m_notifier.toast(Notifier::Kind::Success, message(QStringLiteral("download_offset_ok")));
    else if (!m_session->isOpen())
        m_notifier.toast(Notifier::Kind::Info, message(QStringLiteral("connect_first")));
    else
        m_notifier.toast(Notifier::Kind::Error, message(QStringLiteral("download_offset_fail")));
}

// Must run once before the panel is shown and again after each change of language, as the texts
// are set nowhere else here.
void ServoPanel::retranslate()
{
    setActionTexts(m_readPositions, message(QStringLiteral("action_read_positions")),
                   message(QStringLiteral("status_actionReadPositions")));
    setActionTexts(m_resetServos, message(QStringLiteral("action_reset_servos")),
                   message(QStringLiteral("status_actionResetServos")));
    setActionTexts(m_readOffsets, message(QStringLiteral("action_read_offsets")),
                   message(QStringLiteral("status_actionReadOffsets")));
    setActionTexts(m_saveOffsets, message(QStringLiteral("action_save_offsets")),
                   message(QStringLiteral("status_actionSaveOffsets")));
    m_widgets.modes->setTabText(0, message(QStringLiteral("normal")));
    m_widgets.modes->setTabText(1, message(QStringLiteral("coordinate")));
}
