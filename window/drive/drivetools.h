#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

#include "core/document/posemath.h"

class BodyPosePanel;
class CalibrationTools;
class DriveController;
class LanguageController;
class Notifier;
class QAction;
class QTabWidget;
class QWidget;
class RobotSession;
class TakeRecorder;
struct ActionInfo;

// Live control of the robot: the body-pose tab, live drive and the take recorder, wired to
// each other. The window gives it the servo dock's tabs and how frames go into the document.
class DriveTools : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        RobotSession *session = nullptr;
        Notifier *notifier = nullptr;
        const LanguageController *language = nullptr;
        QWidget *window = nullptr;
        QTabWidget *servoTabs = nullptr;
        // One frame added at the end, as the add button does.
        std::function<void(const ServoPose &)> addFrame;
        // Frames inserted after the current row as one undo step.
        std::function<void(const QList<ActionInfo> &)> insertFrames;
    };

    explicit DriveTools(const Context &context, QObject *parent = nullptr);

    BodyPosePanel *bodyPosePanel() const { return m_body; }
    DriveController *drive() const { return m_drive; }
    TakeRecorder *recorder() const { return m_recorder; }
    CalibrationTools *calibration() const { return m_calibration; }
    QAction *calibrateAction() const;
    QAction *restoreCalibrationAction() const;
    QAction *driveAction() const;
    QAction *recordTakeAction() const;
    QList<QPair<QString, QString>> keyList() const;

    // The window closes or the user closes the port: the robot stands while it still can.
    void close();
    void retranslate();

public Q_SLOTS:
    // A pose the servo sliders sent: part of a take being recorded.
    void sliderPoseSent(const ServoPose &pose);

Q_SIGNALS:
    // Any live pose sent (drive or body pose), for the preview.
    void livePose(const ServoPose &pose);

private:
    Context m_context;
    BodyPosePanel *m_body = nullptr;
    DriveController *m_drive = nullptr;
    TakeRecorder *m_recorder = nullptr;
    CalibrationTools *m_calibration = nullptr;
    int m_tab = -1;
};
