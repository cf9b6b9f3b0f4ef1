/*
 * Builds the driving tools and joins them by signals. Poses sent by the body panel and by the
 * drive controller both go to the take recorder and out again through livePose, while the panel's
 * base pose and gait feed the controller. The remaining methods mostly pass calls on to the tool
 * concerned.
 */
#include "window/drive/drivetools.h"

#include <QAction>
#include <QTabWidget>

#include "window/drive/bodyposepanel.h"
#include "window/drive/calibrationtools.h"
#include "window/drive/drivecontroller.h"
#include "window/drive/takerecorder.h"
#include "window/languagecontroller.h"

DriveTools::DriveTools(const Context &context, QObject *parent) : QObject(parent), m_context(context)
{
    m_body = new BodyPosePanel(*context.session, *context.notifier, *context.language);
    // The tab widget becomes the panel's parent and owns it. The title stays empty until
    // retranslate(), which finds the tab by this index, so tabs in front of it must not come or
    // go.
    m_tab = context.servoTabs->addTab(m_body, QString());
    m_drive = new DriveController(*context.session, *context.notifier, *context.language, context.window, this);
    m_recorder = new TakeRecorder(*context.notifier, *context.language, context.window, context.insertFrames, this);
    m_calibration = new CalibrationTools(*context.session, *context.notifier, *context.language, context.window,
                                         CalibrationStore::defaultFolder(), this);

    connect(m_body, &BodyPosePanel::bodyPoseChanged, m_drive, &DriveController::setBase);
    connect(m_body, &BodyPosePanel::gaitChanged, m_drive, &DriveController::setGait);
    connect(m_body, &BodyPosePanel::addFrameRequested, this, [this](const ServoPose &values) {
        // The callback may be empty; the request is then dropped.
        if (m_context.addFrame)
            m_context.addFrame(values);
    });
    connect(m_drive, &DriveController::drivingChanged, m_body, &BodyPosePanel::setDriving);
    for (auto source : {&BodyPosePanel::poseSent}) {
        connect(m_body, source, m_recorder, &TakeRecorder::record);
        connect(m_body, source, this, &DriveTools::livePose);
    }
    connect(m_drive, &DriveController::poseSent, m_recorder, &TakeRecorder::record);
    connect(m_drive, &DriveController::poseSent, this, &DriveTools::livePose);
}

QAction *DriveTools::driveAction() const
{
    return m_drive->driveAction();
}

QAction *DriveTools::recordTakeAction() const
{
    return m_recorder->recordAction();
}

QAction *DriveTools::calibrateAction() const
{
    return m_calibration->calibrateAction();
}

QAction *DriveTools::restoreCalibrationAction() const
{
    return m_calibration->restoreAction();
}

QList<QPair<QString, QString>> DriveTools::keyList() const
{
    return m_drive->keyList();
}

// While driving, the recorder is already fed by the controller's poses, and slider poses would mix
// into the same take.
void DriveTools::sliderPoseSent(const ServoPose &pose)
{
    if (!m_drive->isDriving())
        m_recorder->record(pose);
}

// Has to run while the session can still write, as the last stand goes out through it.
void DriveTools::close()
{
    m_drive->stopAndWait();
}

void DriveTools::retranslate()
{
    m_context.servoTabs->setTabText(m_tab, m_context.language->message(QStringLiteral("body_tab")));
    m_body->retranslate();
    m_drive->retranslate();
    m_recorder->retranslate();
    m_calibration->retranslate();
}
