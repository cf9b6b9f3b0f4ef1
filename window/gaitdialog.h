#pragma once

#include <QDialog>
#include <QString>

#include <functional>

#include "core/document/posemath.h"
#include "core/motion/gait.h"
#include "core/physics/robotmodel.h"

class GroupPlayback;
class PoseView;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

// The gait generator's dialog ("gaitDialog"): the gait and its parameters, a preview that
// plays the frames while they are chosen, and the problem that keeps OK from being taken.
class GaitDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Base { Sliders, Straight };

    // sliderPose: the servo panel's values, the base pose "current sliders".
    GaitDialog(const ServoPose &sliderPose, std::function<QString(const QString &key)> message, const QString &language,
               QWidget *parent = nullptr);

    // The parameters as set in the fields, the base pose and the panel's ranges included.
    Motion::GaitParameters parameters() const;
    // The gait of the present parameters: its frames, or the problem that refuses it.
    const Motion::GaitResult &gait() const { return m_gait; }
    // The problem in words; empty when there is none.
    QString problemText() const;
    GroupPlayback *playback() const { return m_playback; }
    // With the tempo of the group's music the cycle can be given in beats ("cycleBeatsBox"),
    // which sets the cycle time; 0 hides it.
    void setTempo(double bpm);

    // Where the frames will go, in words.
    void setPlacement(const QString &text);
    // Refused, and the dialog stays open, while the parameters give no gait.
    void accept() override;

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString message(const QString &key) const;
    QString parameterName(Motion::Parameter parameter) const;
    void gaitChanged();
    void regenerate();
    void showPose();
    void simulateGait();

    ServoPose m_sliderPose;
    std::function<QString(const QString &)> m_message;
    Motion::GaitResult m_gait;

    QComboBox *m_gaitBox = nullptr;
    QComboBox *m_directionBox = nullptr;
    QDoubleSpinBox *m_strideBox = nullptr;
    QDoubleSpinBox *m_liftBox = nullptr;
    QDoubleSpinBox *m_dutyBox = nullptr;
    QSpinBox *m_cycleBox = nullptr;
    QSpinBox *m_framesBox = nullptr;
    QSpinBox *m_cyclesBox = nullptr;
    QDoubleSpinBox *m_cycleBeatsBox = nullptr;
    QLabel *m_cycleBeatsLabel = nullptr;
    double m_tempo = 0;
    QComboBox *m_baseBox = nullptr;
    PoseView *m_view = nullptr;
    GroupPlayback *m_playback = nullptr;
    QLabel *m_summaryLabel = nullptr;
    // What the gait does on the robot's model: its speed and turn rate, or its fall.
    QLabel *m_simulationLabel = nullptr;
    RobotModel m_model;
    QString m_language;
    QLabel *m_problemLabel = nullptr;
    QLabel *m_placementLabel = nullptr;
    QLabel *m_baseNoteLabel = nullptr; // why the sliders are not the base
    QDialogButtonBox *m_buttons = nullptr;
};
