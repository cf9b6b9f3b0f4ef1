#pragma once

#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>

#include <array>

#include "core/document/actioninfo.h"
#include "core/document/posemath.h"

class LanguageController;
class Notifier;
class QAbstractButton;
class QAction;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class RobotSession;
class SwitchButton;

// The servo panel: the eight sliders and their boxes, the deviation sliders, the steering
// offset, the mirror switch and the coordinate mode's leg boxes. Every change the user
// makes is written to the robot at once as one statement; the panel also reads positions
// and deviations back and resets the servos.
class ServoPanel : public QObject
{
    Q_OBJECT
public:
    static constexpr int servoCount = ActionInfo::servoCount;

    // The controls of the panel, servo 1 first.
    struct Widgets
    {
        std::array<QSlider *, servoCount> sliders{};
        std::array<QDoubleSpinBox *, servoCount> boxes{};
        std::array<QSlider *, servoCount> deviations{};
        std::array<QLabel *, servoCount> deviationLabels{};
        QSpinBox *angleOffset = nullptr;
        SwitchButton *mirror = nullptr;
        // The coordinate mode's X and Z boxes of the legs, in the robot's leg order: front
        // left, back left, front right, back right.
        std::array<std::array<QDoubleSpinBox *, 2>, 4> legs{};
        QTabWidget *modes = nullptr; // normal mode first, then coordinate mode
        QAbstractButton *resetButton = nullptr;
        QAbstractButton *readOffsetsButton = nullptr;
        QAbstractButton *saveOffsetsButton = nullptr;
        QAbstractButton *readPositionsButton = nullptr;
    };

    ServoPanel(const Widgets &widgets, RobotSession &session, Notifier &notifier, const LanguageController &language,
               QObject *parent = nullptr);

    // The sliders' values.
    ServoPose pose() const;
    ServoPose deviations() const;
    QList<QSlider *> sliders() const;
    QList<QDoubleSpinBox *> boxes() const;
    QList<QSlider *> deviationSliders() const;
    QList<QLabel *> deviationLabels() const;
    bool isNormalMode() const;

    // The statement the panel sent last: a change that would repeat it sends nothing.
    QString lastStatement() const { return m_lastStatement; }
    void setLastStatement(const QString &statement) { m_lastStatement = statement; }
    // The steering offset last sent.
    int lastAngleOffset() const { return m_lastAngleOffset; }

    QAction *readPositionsAction() const { return m_readPositions; }
    QAction *resetServosAction() const { return m_resetServos; }
    QAction *readOffsetsAction() const { return m_readOffsets; }
    QAction *saveOffsetsAction() const { return m_saveOffsets; }

    // From now on the sliders pose this robot (the current one of several).
    void setSession(RobotSession &session);

public Q_SLOTS:
    // Moves the sliders (and so the robot) to the values; the sliders clamp to their ranges.
    void setPose(const ServoPose &pose);
    // Positions the robot reported: into the sliders and their boxes.
    void showPositions(const QList<int> &positions);
    void resetServos();
    void readPositions();
    void readOffsets();
    void saveOffsets();
    void retranslate();

Q_SIGNALS:
    void poseChanged(const ServoPose &pose);
    void deviationsChanged(const ServoPose &deviations);
    // The robot's positions were read on request: they are in the sliders now.
    void positionsRead(const ServoPose &positions);
    // Normal mode (true) or coordinate mode. In both, frames take the sliders' values: in
    // coordinate mode those the robot reports after a foot move.
    void modeChanged(bool normalMode);
    // The robot answered a request: it is there.
    void robotAnswered();

private:
    void connectSession();
    void sliderMoved(int servo);
    void boxEdited(int servo);
    void deviationMoved(int servo);
    void angleOffsetChanged(int value);
    void legChanged(int leg);
    void sendServo(int servo, int value);
    void positionsArrived(const QList<int> &values);
    void deviationsArrived(const QList<int> &values);
    void deviationsSaved(bool saved);
    bool requirePort();
    void clamped(double typed, double value);
    // What a positions read was for: a new frame (Read Positions) or showing what a foot
    // move made of the servos. The session answers in the order asked.
    enum class Read { Frame, Back };
    Read takeRead();
    QString message(const QString &key, const QString &value = QString()) const;

    Widgets m_widgets;
    RobotSession *m_session;          // the robot posed: the current one
    RobotSession *const m_ownSession; // the window's own, whose port panel hears answers
    Notifier &m_notifier;
    const LanguageController &m_language;
    QString m_lastStatement;
    int m_lastAngleOffset = 0;
    QAction *m_readPositions = nullptr;
    QAction *m_resetServos = nullptr;
    QAction *m_readOffsets = nullptr;
    QAction *m_saveOffsets = nullptr;
    QTimer *m_readBack = nullptr;
    QQueue<Read> m_reads;
};
