/*
 * Offers calibration as two menu actions that share one store of copies and need an open session.
 * One action opens a single non-modal wizard, which writes to the store by reference; the other
 * looks up the robot by the session's port and sends its stored offsets back. Results and refusals
 * reach the user through the notifier.
 */
#include "window/drive/calibrationtools.h"

#include <QAction>

#include "engine/robotsession.h"
#include "window/drive/calibrationwizard.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"

CalibrationTools::CalibrationTools(RobotSession &session, Notifier &notifier, const LanguageController &language,
                                   QWidget *window, const QString &storeFolder, QObject *parent)
    : QObject(parent), m_session(session), m_notifier(notifier), m_language(language), m_window(window),
      m_store(storeFolder), m_calibrate(new QAction(this)), m_restore(new QAction(this))
{
    m_calibrate->setObjectName(QStringLiteral("actionCalibrate"));
    m_restore->setObjectName(QStringLiteral("actionRestoreCalibration"));
    connect(m_calibrate, &QAction::triggered, this, &CalibrationTools::calibrate);
    connect(m_restore, &QAction::triggered, this, &CalibrationTools::restore);
}

// The wizard is a child of the window, not of this object, and holds a reference to m_store, so it
// must go before m_store does. If it has closed already, the QPointer is null and the delete does
// nothing.
CalibrationTools::~CalibrationTools()
{
    delete m_wizard;
}

CalibrationWizard *CalibrationTools::wizard() const
{
    return m_wizard.data();
}

void CalibrationTools::calibrate()
{
    if (!m_session.isOpen()) {
        m_notifier.toast(Notifier::Kind::Info, m_language.message(QStringLiteral("connect_first")));
        return;
    }
    // At most one wizard exists, because two would adjust the same offsets independently.
    if (m_wizard) {
        m_wizard->raise();
        return;
    }
    m_wizard = new CalibrationWizard(m_session, m_language, m_store, m_window);
    // Finishing or cancelling deletes the dialog, which clears the QPointer, so the next call
    // builds a new wizard that reads the robot afresh.
    m_wizard->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_wizard, &CalibrationWizard::saved, this, [this](const QString &name) {
        m_notifier.toast(Notifier::Kind::Success, m_language.message(QStringLiteral("calibration_saved"), name));
    });
    m_wizard->show();
}

void CalibrationTools::restore()
{
    if (!m_session.isOpen()) {
        m_notifier.toast(Notifier::Kind::Info, m_language.message(QStringLiteral("connect_first")));
        return;
    }
    const QString name = m_store.robotOnPort(m_session.portName());
    // Both a port without a known robot and a robot without nine valid numbers end in the same "no
    // copy" message.
    const std::optional<QList<int>> offsets = name.isEmpty() ? std::nullopt : m_store.offsetsOf(name);
    if (!offsets) {
        m_notifier.toast(Notifier::Kind::Info, m_language.message(QStringLiteral("calibration_no_copy")));
        return;
    }
    // Servos count from 1 and the list from 0: servo 1 takes entry 0, servo 8 takes entry 7, and
    // entry 8 is the angle offset. All nine are set before the save, so that the save covers them
    // all.
    for (int servo = 1; servo <= 8; ++servo)
        m_session.setOffset(servo, offsets->at(servo - 1));
    m_session.setAngleOffset(offsets->at(8));
    m_session.saveDeviations();
    // The servo panel shows what the robot holds now.
    m_session.readDeviations();
    m_notifier.note(m_language.message(QStringLiteral("calibration_restored"), name));
}

void CalibrationTools::retranslate()
{
    m_calibrate->setText(m_language.message(QStringLiteral("action_calibrate")));
    m_calibrate->setStatusTip(m_language.message(QStringLiteral("status_actionCalibrate")));
    // Copies the text, so it has to follow setText().
    m_calibrate->setToolTip(m_calibrate->text());
    m_restore->setText(m_language.message(QStringLiteral("action_restore_calibration")));
    m_restore->setStatusTip(m_language.message(QStringLiteral("status_actionRestoreCalibration")));
    m_restore->setToolTip(m_restore->text());
}
