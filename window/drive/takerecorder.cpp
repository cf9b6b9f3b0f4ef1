/*
 * Collects the poses sent during a take, each with its time, and turns them into frames when the
 * take ends. The action and direct calls both lead to start() and finish(), and record() adds
 * samples only between the two. finish() lets the user weigh the tolerance against the result in a
 * modal dialog, then hands the reduced frames to the insert callback given at construction.
 */
#include "window/drive/takerecorder.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "window/languagecontroller.h"
#include "window/notifier.h"

TakeRecorder::TakeRecorder(Notifier &notifier, const LanguageController &language, QWidget *dialogParent, Insert insert,
                           QObject *parent)
    : QObject(parent), m_notifier(notifier), m_language(language), m_dialogParent(dialogParent),
      m_insert(std::move(insert)), m_action(new QAction(this))
{
    m_action->setObjectName(QStringLiteral("actionRecordTake"));
    m_action->setCheckable(true);
    m_action->setIcon(QIcon::fromTheme(QStringLiteral("media-record"), QIcon(QStringLiteral(":/images/index.png"))));
    connect(m_action, &QAction::toggled, this, [this](bool on) {
        if (on)
            start();
        else
            finish();
    });
}

void TakeRecorder::start()
{
    // The old samples go and the clock restarts together, so the times of a take count from its
    // own start.
    m_samples.clear();
    m_clock.start();
    m_recording = true;
    // start() may be called directly as well as by the action. Unblocked, checking the action here
    // would emit toggled and run start() a second time.
    const QSignalBlocker blocker(m_action);
    m_action->setChecked(true);
    m_notifier.note(m_language.message(QStringLiteral("take_started")));
}

void TakeRecorder::record(const ServoPose &pose)
{
    if (!m_recording)
        return;
    m_samples << Motion::TakeSample{m_clock.elapsed(), pose};
}

bool TakeRecorder::finish()
{
    if (!m_recording)
        return false;
    // Cleared before the dialog opens: its event loop lets poses keep arriving, and record() must
    // drop them.
    m_recording = false;
    {
        const QSignalBlocker blocker(m_action);
        m_action->setChecked(false);
    }
    // Moves the take out of the member, so samples() is empty from here on and the dialog works on
    // a list that cannot change.
    const QList<Motion::TakeSample> samples = std::exchange(m_samples, {});
    if (samples.isEmpty()) {
        m_notifier.note(m_language.message(QStringLiteral("take_empty")));
        return false;
    }

    QDialog dialog(m_dialogParent);
    dialog.setObjectName(QStringLiteral("takeDialog"));
    dialog.setWindowTitle(m_language.message(QStringLiteral("take_title")));
    auto *tolerance = new QDoubleSpinBox(&dialog);
    tolerance->setObjectName(QStringLiteral("takeToleranceBox"));
    tolerance->setRange(0.0, 45.0);
    tolerance->setDecimals(1);
    tolerance->setSingleStep(0.5);
    tolerance->setValue(Motion::defaultTakeToleranceDegrees);
    tolerance->setSuffix(QStringLiteral(" °"));
    auto *outcome = new QLabel(&dialog);
    outcome->setObjectName(QStringLiteral("takeOutcome"));
    QVector<int> kept;
    const auto reduce = [&] {
        // kept holds indexes into samples, so the two must be passed on together.
        kept = Motion::reduceTake(samples, tolerance->value());
        outcome->setText(m_language.message(QStringLiteral("take_outcome"))
                             .arg(samples.size())
                             .arg(kept.size())
                             .arg(Motion::largestTakeDeviation(samples, kept), 0, 'f', 1));
    };
    // The initial value was set before the connection below, so the first result has to be
    // computed by hand.
    reduce();
    connect(tolerance, &QDoubleSpinBox::valueChanged, &dialog, reduce);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *form = new QFormLayout(&dialog);
    form->addRow(m_language.message(QStringLiteral("take_tolerance")), tolerance);
    form->addRow(outcome);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        m_notifier.note(m_language.message(QStringLiteral("take_discarded")));
        return false;
    }
    // kept belongs to the last tolerance shown, because each change of the box recomputes it.
    m_insert(Motion::takeFrames(samples, kept));
    m_notifier.note(m_language.message(QStringLiteral("take_inserted"), QString::number(kept.size())));
    return true;
}

void TakeRecorder::retranslate()
{
    m_action->setText(m_language.message(QStringLiteral("action_record_take")));
    m_action->setStatusTip(m_language.message(QStringLiteral("status_actionRecordTake")));
    m_action->setToolTip(m_action->text());
}
