#pragma once

#include <QWidget>

#include <array>

#include "core/motion/bodypose.h"
#include "core/motion/gait.h"

class LanguageController;
class Notifier;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class RobotSession;

// The body-pose tab of the servo dock: height, pitch, roll and yaw of the body over planted
// feet, each a slider that moves the robot at once, and a button that adds the pose as a
// frame. A value that takes a servo out of its range is refused, naming the servo, and the
// slider goes back. It also chooses the gait of live drive.
class BodyPosePanel : public QWidget
{
    Q_OBJECT
public:
    enum Slider { Height, Pitch, Roll, Yaw };

    BodyPosePanel(RobotSession &session, Notifier &notifier, const LanguageController &language,
                  QWidget *parent = nullptr);

    Motion::BodyPose pose() const { return m_pose; }
    ServoPose values() const { return m_values; }
    QSlider *slider(Slider which) const { return m_sliders[std::size_t(which)]; }
    // While live drive sends the poses, the panel only sets the base the drive adds to.
    void setDriving(bool driving) { m_driving = driving; }

    void retranslate();

Q_SIGNALS:
    // A reachable pose was chosen (and, outside drive mode, sent).
    void bodyPoseChanged(const Motion::BodyPose &pose);
    void poseSent(const ServoPose &values);
    void addFrameRequested(const ServoPose &values);
    void gaitChanged(Motion::Gait gait);

private:
    void sliderChanged();

    RobotSession &m_session;
    Notifier &m_notifier;
    const LanguageController &m_language;
    std::array<QSlider *, 4> m_sliders{};
    std::array<QLabel *, 4> m_captions{};
    std::array<QLabel *, 4> m_valueLabels{};
    QLabel *m_problem = nullptr;
    QPushButton *m_addFrame = nullptr;
    QLabel *m_gaitCaption = nullptr;
    QComboBox *m_gait = nullptr;
    Motion::BodyPose m_pose;
    ServoPose m_values = PoseMath::straightPose();
    bool m_driving = false;
};
