#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "window/drive/calibrationstore.h"

class CalibrationWizard;
class LanguageController;
class Notifier;
class QAction;
class QWidget;
class RobotSession;

// The Robot menu's calibration commands: actionCalibrate opens the guide, and
// actionRestoreCalibration puts back the copy kept for the robot last calibrated on this port
// (set on the robot, saved there, read back).
class CalibrationTools : public QObject
{
    Q_OBJECT
public:
    CalibrationTools(RobotSession &session, Notifier &notifier, const LanguageController &language, QWidget *window,
                     const QString &storeFolder, QObject *parent = nullptr);
    ~CalibrationTools() override;

    QAction *calibrateAction() const { return m_calibrate; }
    QAction *restoreAction() const { return m_restore; }
    CalibrationWizard *wizard() const;
    CalibrationStore &store() { return m_store; }
    // Where the copies are kept from now on.
    void setStoreFolder(const QString &folder) { m_store = CalibrationStore(folder); }

    void calibrate();
    void restore();
    void retranslate();

private:
    RobotSession &m_session;
    Notifier &m_notifier;
    const LanguageController &m_language;
    QWidget *m_window;
    CalibrationStore m_store;
    QAction *m_calibrate;
    QAction *m_restore;
    QPointer<CalibrationWizard> m_wizard;
};
