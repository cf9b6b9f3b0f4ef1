#pragma once

#include <QList>
#include <QVector>
#include <QMap>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

#include "core/document/actioninfo.h"
#include "core/document/playback.h"
#include "core/document/posemath.h"

class QAction;
class QDoubleSpinBox;
class QHideEvent;
class QLabel;
class QSlider;
class QSpinBox;
class QToolButton;
class PoseView;

// A window of its own that previews a group on screen: the pose view, playback of the
// frames at the robot's pace, and the rows that would move a servo out of its range or
// too fast. It holds no link to the robot; everything it tells the rest of the program
// goes out through its signals.
class PreviewWindow : public QWidget
{
    Q_OBJECT
public:
    // With a parent it is still a window of its own, closed with its parent.
    explicit PreviewWindow(QWidget *parent = nullptr);

    GroupPlayback *playback() const { return m_playback; }
    PoseView *poseView() const { return m_view; }
    // "actionPreviewPlay": Space within this window; starts, pauses and resumes.
    QAction *playAction() const { return m_playAction; }

    QMap<int, QString> problemRows() const { return m_problemRows; }
    QVector<PoseMath::FrameProblem> problems() const { return m_problems; }
    QString language() const { return m_language; }
    double speedLimit() const { return m_limits.maxDegreesPerSecond; }

public Q_SLOTS:
    // The group is copied; playing goes on where the position still exists.
    void setFrames(const QList<ActionInfo> &frames);
    // The row play starts from (the table's selection); the first row by default.
    void setStartRow(int row);
    // The servo panel's values: shown while stopped, and where playback begins.
    void setLivePose(const std::array<int, ActionInfo::servoCount> &pose);
    void setDeviations(const std::array<int, ActionInfo::servoCount> &deviations);
    void setLoop(bool loop);
    // "cn" or "en".
    void setLanguage(const QString &code);
    // Degrees per second; a frame moving a servo faster is reported.
    void setSpeedLimit(double degreesPerSecond);
    // 0.25 to 4.
    void setSpeed(double speed);

Q_SIGNALS:
    // The row playing or stepped to, in play order: highlight it in the table.
    void rowPlaying(int row);
    // Every row with a problem and its reasons in the window's language; sent on change.
    void problemRowsChanged(const QMap<int, QString> &problems);
    void playbackStateChanged(GroupPlayback::State state);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void retranslate();
    void updateProblems();
    // After a change of the live pose: only the first frame moves from it.
    void updateFirstRowProblems();
    void problemsUpdated(const QMap<int, QString> &rows);
    void showPose();
    void showPosition(qint64 position);
    void showRow();
    void showState(GroupPlayback::State state);
    void seekToSlider(int value);

    GroupPlayback *m_playback = nullptr;
    PoseView *m_view = nullptr;
    QSlider *m_positionSlider = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_rowLabel = nullptr;
    QLabel *m_problemLabel = nullptr;
    QLabel *m_speedLabel = nullptr;
    QLabel *m_speedLimitLabel = nullptr;
    QDoubleSpinBox *m_speedBox = nullptr;
    QSpinBox *m_speedLimitBox = nullptr;
    QAction *m_playAction = nullptr;
    QAction *m_stopAction = nullptr;
    QAction *m_previousAction = nullptr;
    QAction *m_nextAction = nullptr;

    QString m_language = QStringLiteral("en");
    ServoPose m_livePose = PoseMath::straightPose();
    bool m_loop = false;
    PoseMath::ProblemLimits m_limits;
    QVector<PoseMath::FrameProblem> m_problems;
    QMap<int, QString> m_problemRows;
    // Per row, the servos with a problem, as bits (servo n is bit n - 1).
    std::vector<quint8> m_problemServos;
    // Positions beyond what a slider's int holds are shown in steps of this many ms.
    qint64 m_sliderStep = 1;
};
