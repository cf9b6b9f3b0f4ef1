/*
 * Solves four slider values as one body pose and passes on the servo values that hold it. A slider
 * movement gathers all four values, has Motion::bodyPoseServos() work them out, and then either
 * keeps and announces the result or puts the sliders back. The kept pose and its servo values
 * change together, so they describe the last reachable pose, and the frame button can hand out the
 * values at any time. The constructor sets no captions, so retranslate() has to run before the
 * panel is readable.
 */
#include "window/drive/bodyposepanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "engine/robotsession.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"

namespace {

// Indexed like the Slider enum, so the order must stay height, pitch, roll, yaw.
const char *const sliderNames[] = {"bodyHeightSlider", "bodyPitchSlider", "bodyRollSlider", "bodyYawSlider"};

} // namespace

BodyPosePanel::BodyPosePanel(RobotSession &session, Notifier &notifier, const LanguageController &language,
                             QWidget *parent)
    : QWidget(parent), m_session(session), m_notifier(notifier), m_language(language)
{
    setObjectName(QStringLiteral("bodyPosePanel"));
    auto *grid = new QGridLayout;
    using namespace Motion::BodyLimits;
    // Whole slider steps: the cast drops any fraction of a limit, so a slider cannot ask for more
    // than the limit itself.
    const int limits[] = {int(maxHeightMm), int(maxAngleDegrees), int(maxAngleDegrees), int(maxAngleDegrees)};
    for (int i = 0; i < 4; ++i) {
        auto *caption = new QLabel(this);
        auto *slider = new QSlider(Qt::Horizontal, this);
        auto *value = new QLabel(QStringLiteral("0"), this);
        slider->setObjectName(QLatin1String(sliderNames[i]));
        slider->setRange(-limits[i], limits[i]);
        slider->setValue(0);
        slider->setPageStep(5);
        value->setMinimumWidth(48);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(caption, i, 0);
        grid->addWidget(slider, i, 1);
        grid->addWidget(value, i, 2);
        m_captions[std::size_t(i)] = caption;
        m_sliders[std::size_t(i)] = slider;
        m_valueLabels[std::size_t(i)] = value;
        // sliderChanged() reads all four sliders, so no slider's value may change before this loop
        // has filled m_sliders.
        connect(slider, &QSlider::valueChanged, this, &BodyPosePanel::sliderChanged);
    }
    m_gaitCaption = new QLabel(this);
    m_gait = new QComboBox(this);
    m_gait->setObjectName(QStringLiteral("driveGaitBox"));
    // The gait travels as item data, so the visible text can follow the language without affecting
    // which gait is emitted.
    m_gait->addItem(QString(), int(Motion::Gait::Walk));
    m_gait->addItem(QString(), int(Motion::Gait::Trot));
    grid->addWidget(m_gaitCaption, 4, 0);
    grid->addWidget(m_gait, 4, 1, 1, 2);
    // Connected after the items are added: the first addItem() moves the current index from -1 to
    // 0 and would otherwise already emit gaitChanged().
    connect(m_gait, &QComboBox::currentIndexChanged, this,
            [this] { emit gaitChanged(Motion::Gait(m_gait->currentData().toInt())); });

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("bodyPoseProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
    m_addFrame = new QPushButton(this);
    m_addFrame->setObjectName(QStringLiteral("bodyAddFrameButton"));
    connect(m_addFrame, &QPushButton::clicked, this, [this] { emit addFrameRequested(m_values); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_problem);
    layout->addWidget(m_addFrame);
    layout->addStretch(1);
}

// Any slider leads here, and the pose is always judged as a whole. A refused pose returns early,
// leaving m_pose, m_values and the value labels as they were and emitting no signal.
void BodyPosePanel::sliderChanged()
{
    Motion::BodyPose asked;
    asked.heightMm = m_sliders[Height]->value();
    asked.pitchDegrees = m_sliders[Pitch]->value();
    asked.rollDegrees = m_sliders[Roll]->value();
    asked.yawDegrees = m_sliders[Yaw]->value();
    const Motion::BodyPoseResult result = Motion::bodyPoseServos(asked);
    if (!result.ok()) {
        const QString text =
            m_language.message(QStringLiteral("body_unreachable"), QString::number(*result.unreachableServo));
        m_problem->setText(text);
        m_notifier.note(text);
        // The slider goes back to the last pose the robot can take.
        const double kept[] = {m_pose.heightMm, m_pose.pitchDegrees, m_pose.rollDegrees, m_pose.yawDegrees};
        // All four are reset from m_pose. With height 10 and pitch 5 kept, a refused pitch of 12
        // sets the sliders to 10 and 5 again, and the pitch label still reads 5 because labels
        // change only on success.
        for (int i = 0; i < 4; ++i) {
            // Without the blocker, setValue() would re-enter sliderChanged() while the other
            // sliders are still being reset, and an accepted pose there would clear the message
            // just shown.
            const QSignalBlocker blocker(m_sliders[std::size_t(i)]);
            m_sliders[std::size_t(i)]->setValue(int(kept[i]));
        }
        return;
    }
    m_problem->clear();
    m_pose = asked;
    m_values = result.values;
    for (int i = 0; i < 4; ++i)
        m_valueLabels[std::size_t(i)]->setText(QString::number(m_sliders[std::size_t(i)]->value()));
    // Emitted in drive mode too, since the drive needs the new base; only the streaming below is
    // left out then.
    emit bodyPoseChanged(m_pose);
    if (!m_driving && m_session.isOpen()) {
        m_session.streamPose(QList<int>(m_values.begin(), m_values.end()));
        emit poseSent(m_values);
    }
}

void BodyPosePanel::retranslate()
{
    m_captions[Height]->setText(m_language.message(QStringLiteral("body_height")));
    m_captions[Pitch]->setText(m_language.message(QStringLiteral("body_pitch")));
    m_captions[Roll]->setText(m_language.message(QStringLiteral("body_roll")));
    m_captions[Yaw]->setText(m_language.message(QStringLiteral("body_yaw")));
    m_sliders[Height]->setToolTip(m_language.message(QStringLiteral("tip_bodyHeightSlider")));
    m_sliders[Pitch]->setToolTip(m_language.message(QStringLiteral("tip_bodyPitchSlider")));
    m_sliders[Roll]->setToolTip(m_language.message(QStringLiteral("tip_bodyRollSlider")));
    m_sliders[Yaw]->setToolTip(m_language.message(QStringLiteral("tip_bodyYawSlider")));
    m_gait->setToolTip(m_language.message(QStringLiteral("tip_driveGaitBox")));
    m_addFrame->setToolTip(m_language.message(QStringLiteral("tip_bodyAddFrameButton")));
    m_gaitCaption->setText(m_language.message(QStringLiteral("body_drive_gait")));
    m_gait->setItemText(0, m_language.message(QStringLiteral("body_gait_walk")));
    m_gait->setItemText(1, m_language.message(QStringLiteral("body_gait_trot")));
    m_addFrame->setText(m_language.message(QStringLiteral("body_add_frame")));
    // The message was composed in the previous language and is not kept in a translatable form, so
    // it is dropped.
    if (!m_problem->text().isEmpty())
        m_problem->clear();
}
