/*
 * Builds a dock that simulates the document's frames on a robot model and plays the samples back.
 * simulate() runs the physics on a worker thread, workerDone() takes over the result, and show()
 * hands it to the view and starts playback. The slider holds the playback position: both tick()
 * and the user move it, and its valueChanged signal draws the sample. m_result and
 * m_simulatedFrames form a pair, a cache that simulationOf() and confirmSend() also consult; those
 * two simulate on the calling thread when it does not match.
 */
#include "window/physics/physicspreview.h"

#include <QAction>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QVBoxLayout>

#include "core/physics/reportwords.h"
#include "core/document/framedocument.h"
#include "window/dialogs.h"
#include "window/components.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"
#include "window/physics/modelchoice.h"
#include "window/physics/physicsview.h"
#include "window/usersettings.h"

namespace {

const QString kWarnKey = QStringLiteral("physics/warnBeforeSendingFalls");

// Samples kept for drawing and scrubbing: 50 a second.
constexpr int sampleIntervalMs = 20;

} // namespace

PhysicsPreview::PhysicsPreview(FrameDocument &document, Notifier &notifier, LanguageController &language,
                               QWidget *window, QObject *parent)
    : QObject(parent), m_document(document), m_notifier(notifier), m_language(language), m_window(window)
{
    m_dock = new QDockWidget(window);
    m_dock->setObjectName(QStringLiteral("physicsDock"));
    m_dock->toggleViewAction()->setObjectName(QStringLiteral("actionShowPhysicsView"));
    auto *panel = new QWidget(m_dock);
    panel->setObjectName(QStringLiteral("physicsPanel"));
    m_view = new PhysicsView(panel);
    m_view->setObjectName(QStringLiteral("physicsView"));
    m_playButton = new QPushButton(panel);
    m_playButton->setObjectName(QStringLiteral("physicsPlayButton"));
    m_slider = new QSlider(Qt::Horizontal, panel);
    m_slider->setObjectName(QStringLiteral("physicsSlider"));
    m_slider->setRange(0, 0);
    m_report = new QLabel(panel);
    m_report->setObjectName(QStringLiteral("physicsReport"));
    m_report->setWordWrap(true);
    m_report->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *controls = new QHBoxLayout;
    controls->addWidget(m_playButton);
    controls->addWidget(m_slider, 1);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_view, 1);
    layout->addLayout(controls);
    layout->addWidget(m_report);
    m_dock->setWidget(panel);

    m_simulate = new QAction(this);
    m_simulate->setObjectName(QStringLiteral("actionSimulate"));
    m_simulate->setShortcut(QKeySequence(Qt::Key_F6));
    connect(m_simulate, &QAction::triggered, this, &PhysicsPreview::simulate);
    m_chooseModel = new QAction(this);
    m_chooseModel->setObjectName(QStringLiteral("actionRobotModel"));
    connect(m_chooseModel, &QAction::triggered, this, &PhysicsPreview::chooseModel);
    m_warn = new QAction(this);
    m_warn->setObjectName(QStringLiteral("actionWarnFalls"));
    m_warn->setCheckable(true);
    // The warning is on until the user turns it off. The state is set before the connection below,
    // so reading it does not write it back.
    m_warn->setChecked(userSettings().value(kWarnKey, true).toBool());
    connect(m_warn, &QAction::toggled, this, [](bool on) { userSettings().setValue(kWarnKey, on); });
    // The window's actions are found by name below it.
    window->addAction(m_simulate);

    connect(m_playButton, &QPushButton::clicked, this, &PhysicsPreview::togglePlay);
    connect(m_slider, &QSlider::valueChanged, this, &PhysicsPreview::showSample);
    // Taking hold of the slider ends playback, or the next tick would pull it from under the
    // user's hand; retranslate() then puts the play text back on the button.
    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        m_timer.stop();
        retranslate();
    });
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &PhysicsPreview::tick);
    connect(&m_document, &FrameDocument::changed, this, [this] {
        // The group shown is no longer the document's: say so until it is simulated again.
        if (m_shown && m_simulatedFrames != m_document.frames())
            updateReport();
    });

    const ModelChoice::Chosen chosen = ModelChoice::load();
    m_model = chosen.model;
    m_modelPath = chosen.path;
    retranslate();
}

PhysicsPreview::~PhysicsPreview()
{
    // The worker reads and writes members of this object, so it must have ended before they are
    // destroyed.
    stopWorker();
}

// Returns the error, or nothing on success; an empty path asks for the installed model or the
// defaults. A refused file leaves the model, its path and the cached result as they were.
std::optional<QString> PhysicsPreview::useModelFile(const QString &path)
{
    const RobotModelRead read = path.isEmpty() ? RobotModelFile::installedOrDefaults() : RobotModelFile::read(path);
    if (!read.model)
        return read.error;
    m_model = *read.model;
    m_modelPath = path.isEmpty() ? RobotModelFile::installedPath() : path;
    // The cache is compared by frames alone, so a result made with the former model has to be
    // dropped here or it would pass as current.
    m_result.reset();
    m_simulatedFrames.clear();
    return std::nullopt;
}

// Simulates only when the frames differ from the cached ones. The reference points into m_result,
// which a later simulation overwrites and useModelFile() clears.
const Physics::Result &PhysicsPreview::simulationOf(const QList<ActionInfo> &frames)
{
    if (!m_result || frames != m_simulatedFrames) {
        Physics::Options options;
        options.sampleIntervalMs = sampleIntervalMs;
        m_result = Physics::simulate(frames, m_model, options);
        m_simulatedFrames = frames;
        // The view still holds the earlier simulation, so the report must not describe the new
        // result as the one shown.
        m_shown = false;
    }
    return *m_result;
}

// True means the sending may go on: the warning is off, there are no frames, no fall was
// simulated, or the user answered Yes. Closing the question in another way counts as a refusal.
bool PhysicsPreview::confirmSend(const QString &title)
{
    if (!m_warn->isChecked() || m_document.frames().isEmpty())
        return true;
    const QList<ActionInfo> &frames = m_document.frames();
    Physics::Report report;
    if (m_result && m_simulatedFrames == frames) {
        report = m_result->report;
    } else {
        // This result is used for its report alone and stays out of m_result, because its options
        // differ from those the view's samples are made with.
        Physics::Options options;
        options.sampleIntervalMs = 0;
        options.limitMs = 30 * 1000;
        report = Physics::simulate(frames, m_model, options).report;
    }
    if (!report.fell)
        return true;
    const QString text =
        m_language.message(QStringLiteral("sim_send_falls")).arg(Physics::reportWords(report, m_language.language()));
    return m_notifier.question(title, text) == QMessageBox::Yes;
}

void PhysicsPreview::simulate()
{
    m_dock->show();
    m_dock->raise();
    const QList<ActionInfo> frames = m_document.frames();
    // Unchanged frames need no new run: the cached result is shown again and plays from its start.
    if (m_result && frames == m_simulatedFrames) {
        show(*m_result);
        return;
    }
    // The former worker must be over before the members below are overwritten, since it reads them
    // without a lock.
    stopWorker();
    m_timer.stop();
    // The thread works on copies of its own, so the document can be edited and the model changed
    // while it runs.
    m_workerFrames = frames;
    m_workerModel = m_model;
    m_stopWorker = false;
    m_worker = QThread::create([this] {
        Physics::Options options;
        options.sampleIntervalMs = sampleIntervalMs;
        options.stop = [this] { return m_stopWorker.load(); };
        m_workerResult = std::make_unique<Physics::Result>(Physics::simulate(m_workerFrames, m_workerModel, options));
    });
    m_worker->setObjectName(QStringLiteral("physics simulation"));
    // A worker stopped and replaced may still have its end queued: only the current one counts.
    connect(m_worker, &QThread::finished, this, [this, worker = m_worker] {
        if (worker == m_worker)
            workerDone();
    });
    m_report->setText(m_language.message(QStringLiteral("sim_running")));
    m_worker->start();
}

// Blocks until the thread has ended and discards its result. It does nothing without a worker, so
// it can be called at any time from the thread that owns this object.
void PhysicsPreview::stopWorker()
{
    if (!m_worker)
        return;
    // Set before the wait, so that the simulation can see the request and end early instead of
    // being waited for in full.
    m_stopWorker = true;
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    m_workerResult.reset();
}

void PhysicsPreview::workerDone()
{
    // Joined before its result is read.
    m_worker->wait();
    // Deleted later rather than at once, because this runs in answer to the thread's own finished
    // signal.
    m_worker->deleteLater();
    m_worker = nullptr;
    if (!m_workerResult || m_stopWorker)
        return;
    m_result = std::move(*m_workerResult);
    m_workerResult.reset();
    // These are the frames the run started from, not the document's present ones: if the document
    // was edited meanwhile, the report adds that it is outdated.
    m_simulatedFrames = m_workerFrames;
    show(*m_result);
}

void PhysicsPreview::show(const Physics::Result &result)
{
    m_view->setSimulation(result, m_model);
    m_shown = true;
    {
        // With signals on, changing the range could draw a sample halfway through. With them
        // blocked nothing is drawn at all, hence the direct setSampleIndex(0) below. For 151
        // samples the range is 0 to 150; for none it stays 0 to 0.
        const QSignalBlocker block(m_slider);
        m_slider->setRange(0, std::max(0, int(result.samples.size()) - 1));
        m_slider->setValue(0);
    }
    m_view->setSampleIndex(0);
    if (!result.samples.isEmpty()) {
        m_playFromMs = 0;
        m_clock.start();
        m_timer.start();
    }
    retranslate();
    emit simulated();
}

void PhysicsPreview::togglePlay()
{
    if (m_timer.isActive()) {
        m_timer.stop();
    } else if (m_view->hasSimulation()) {
        // From the end, play starts again.
        if (m_slider->value() >= m_slider->maximum())
            m_slider->setValue(0);
        // Playback time counts from the time of the sample under the slider, so play resumes where
        // the user left it.
        m_playFromMs = m_view->simulation().samples.at(m_slider->value()).ms;
        m_clock.start();
        m_timer.start();
    }
    retranslate();
}

// The position comes from the clock, not from counting ticks, so a late tick skips samples instead
// of slowing playback. With samples at 400, 420, 440, 460 and 480 ms, a start at 400 and 65 ms
// elapsed give 465, and the slider moves to the one at 460.
void PhysicsPreview::tick()
{
    const QVector<Physics::Sample> &samples = m_view->simulation().samples;
    if (samples.isEmpty()) {
        m_timer.stop();
        return;
    }
    const std::int64_t at = m_playFromMs + m_clock.elapsed();
    int index = m_slider->value();
    while (index + 1 < samples.size() && samples.at(index + 1).ms <= at)
        ++index;
    m_slider->setValue(index);
    // At the last sample the timer stops first, as retranslate() reads it to choose the button's
    // text.
    if (index + 1 >= samples.size()) {
        m_timer.stop();
        retranslate();
    }
}

void PhysicsPreview::showSample(int index)
{
    m_view->setSampleIndex(index);
}

// Without a shown result the label says that nothing was simulated yet; with one it gives the
// report, plus a further line when the document's frames have changed since.
void PhysicsPreview::updateReport()
{
    if (!m_shown || !m_result) {
        m_report->setText(m_language.message(QStringLiteral("sim_not_yet")));
        return;
    }
    QString text = Physics::reportWords(m_result->report, m_language.language());
    if (m_simulatedFrames != m_document.frames())
        text += QLatin1Char('\n') + m_language.message(QStringLiteral("sim_outdated"));
    m_report->setText(text);
}

void PhysicsPreview::chooseModel()
{
    const QString start = m_modelPath.isEmpty() ? QString() : m_modelPath;
    const QString path = Dialogs::openFileName(m_window, m_language.message(QStringLiteral("sim_choose_model")),
                                               m_language.message(QStringLiteral("sim_model_filter")), start);
    if (path.isEmpty())
        return;
    if (const std::optional<QString> error = useModelFile(path)) {
        Dialogs::warning(m_window, m_language.message(QStringLiteral("sim_choose_model")),
                         m_language.message(QStringLiteral("sim_model_refused")).arg(path, *error));
        return;
    }
    // Stored only once the file has been accepted, so a refused one does not replace the
    // remembered choice.
    ModelChoice::setChosenPath(path);
    // useModelFile() has cleared the result but not m_shown, so a simulation on display is run
    // afresh with the new model.
    if (m_shown)
        simulate();
}

// Besides a change of language, this is called whenever playback starts or stops, because the play
// button's text depends on the timer. The timer must therefore be in its new state before the
// call.
void PhysicsPreview::retranslate()
{
    m_dock->setWindowTitle(m_language.message(QStringLiteral("sim_dock_title")));
    setActionTexts(m_simulate, m_language.message(QStringLiteral("action_simulate")),
                   m_language.message(QStringLiteral("status_actionSimulate")));
    setActionTexts(m_chooseModel, m_language.message(QStringLiteral("action_robot_model")),
                   m_language.message(QStringLiteral("status_actionRobotModel")));
    setActionTexts(m_warn, m_language.message(QStringLiteral("action_warn_falls")),
                   m_language.message(QStringLiteral("status_actionWarnFalls")));
    m_dock->toggleViewAction()->setStatusTip(m_language.message(QStringLiteral("status_actionShowPhysicsView")));
    m_playButton->setText(m_timer.isActive() ? m_language.message(QStringLiteral("sim_pause"))
                                             : m_language.message(QStringLiteral("sim_play")));
    m_view->setEmptyText(m_language.message(QStringLiteral("sim_empty")));
    m_slider->setToolTip(m_language.message(QStringLiteral("sim_slider_tip")));
    m_playButton->setToolTip(m_language.message(QStringLiteral("sim_play_tip")));
    updateReport();
}
