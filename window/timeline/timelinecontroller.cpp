/*
 * Ties a music track to the frame group: it shows the track on a timeline dock, turns drags there
 * into undoable edits, and plays the music along with the preview or a robot's run. The track's
 * state lives in m_link, with m_analysis holding what was decoded from the file; changes to it are
 * written to the group's .show file and then pushed to the fields and the view. Decoding runs on a
 * worker thread, and m_loadGeneration discards results that were overtaken. Preview and robot runs
 * share one playhead and one timer, so handlers check which of them is playing.
 */
#include "window/timeline/timelinecontroller.h"

#include <QAction>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMainWindow>
#include <QSpinBox>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

#include "core/audio/beatmath.h"
#include "core/document/safefile.h"
#include "engine/audio/musicplayer.h"
#include "engine/audio/musicsync.h"
#include "core/document/framedocument.h"
#include "engine/robotfleet.h"
#include "engine/robotsession.h"
#include "window/components.h"
#include "window/documentsession.h"
#include "window/framecommands.h"
#include "window/frameeditor.h"
#include "window/frametablemodel.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"
#include "window/posepreview.h"
#include "window/poseview.h"
#include "window/previewwindow.h"
#include "window/timeline/timelineview.h"

namespace {

// How often the playhead moves and the preview's music is compared with the preview.
constexpr int followIntervalMs = 30;
// Preview and music further apart than this are brought together again.
constexpr qint64 previewSlackMs = 40;
// One hour either way; the offset box and setOffset() share this limit.
constexpr int longestOffsetMs = 3600 * 1000;

// The dock asks for little room: its tool bar folds into a menu where it does not fit, and
// the lanes take whatever height the layout gives.
class TimelinePanel : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return QSize(320, 200); }
    QSize minimumSizeHint() const override { return QSize(160, 140); }
};

// Beats as the .show file keeps them (a tenth of a millisecond), so that what is used is
// what is stored.
std::vector<double> keptBeats(std::vector<double> beats)
{
    // Beats are in seconds: 1.23456 becomes 12345.6, rounds to 12346 and is kept as 1.2346.
    for (double &beat : beats)
        beat = std::round(beat * 10000.0) / 10000.0;
    return beats;
}

double keptTempo(double tempo)
{
    // Three decimals are kept: 127.99968 becomes 128.
    return std::round(tempo * 1000.0) / 1000.0;
}

QAction *makeAction(QObject *parent, const char *name)
{
    auto *action = new QAction(parent);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

TimelineController::TimelineController(const Context &context, QObject *parent) : QObject(parent), m_context(context)
{
    setObjectName(QStringLiteral("timelineController"));
    m_player = new MusicPlayer(this);
    m_sync = new MusicSync(*m_player, this);
    m_follow = new QTimer(this);
    m_follow->setInterval(followIntervalMs);
    connect(m_follow, &QTimer::timeout, this, &TimelineController::followPlayback);

    m_openAudio = makeAction(this, "actionOpenAudio");
    m_removeAudio = makeAction(this, "actionRemoveAudio");
    m_zoomIn = makeAction(this, "actionZoomIn");
    m_zoomOut = makeAction(this, "actionZoomOut");
    m_zoomFit = makeAction(this, "actionZoomFit");
    m_snap = makeAction(this, "actionSnapToBeats");
    m_fit = makeAction(this, "actionFitToTempo");
    // Needs the actions above for its tool bar, and creates m_view, which the connections below
    // need.
    buildDock();

    connect(m_openAudio, &QAction::triggered, this, [this] {
        // The patterns are joined on here so that translations need not carry them. They are given
        // in both cases for file systems and dialogs that tell case apart. An empty path means
        // that nothing was chosen.
        const QString path = m_context.notifier->openFileName(
            QStringLiteral("audio"), message(QStringLiteral("action_open_audio")),
            message(QStringLiteral("audio_filter")) +
                QStringLiteral(" (*.wav *.flac *.ogg *.mp3 *.WAV *.FLAC *.OGG *.MP3)"));
        if (!path.isEmpty())
            openAudioFile(path);
    });
    connect(m_removeAudio, &QAction::triggered, this, &TimelineController::removeAudio);
    connect(m_zoomIn, &QAction::triggered, m_view, &TimelineView::zoomIn);
    connect(m_zoomOut, &QAction::triggered, m_view, &TimelineView::zoomOut);
    connect(m_zoomFit, &QAction::triggered, m_view, &TimelineView::zoomFit);
    connect(m_snap, &QAction::triggered, this, &TimelineController::snapSelectedToBeats);
    connect(m_fit, &QAction::triggered, this, &TimelineController::fitSelectedToTempo);

    // Edits from the view are undo steps like any other.
    connect(m_view, &TimelineView::keyDragged, this,
            [this](int row, std::int64_t duration, int next, std::int64_t nextDuration) {
                FrameDocument &document = *m_context.document;
                if (m_context.frames->refusesEdits() || !document.isRow(row))
                    return;
                QList<int> rows{row};
                // A dragged key sets this frame's duration and, if there is a following row, that
                // one's as well. Both go into a single command, so one undo takes the whole drag
                // back. After the last row, next is no row and one frame changes.
                QList<ActionInfo> frames{document.frame(row)};
                frames[0].duration = duration;
                if (document.isRow(next)) {
                    rows << next;
                    frames << document.frame(next);
                    frames[1].duration = nextDuration;
                }
                QStringList texts;
                for (const ActionInfo &frame : frames)
                    texts << QString::number(frame.duration);
                auto *command = new ReplaceRowsCommand(document, FrameCommand::Kind::Duration, rows, frames, texts);
                command->setRows(row, -1);
                m_context.frames->pushEdit(command);
            });
    connect(m_view, &TimelineView::pointDragged, this, [this](int row, int servo, int value) {
        FrameDocument &document = *m_context.document;
        if (m_context.frames->refusesEdits() || !document.isRow(row))
            return;
        ActionInfo frame = document.frame(row);
        // Servos count from 1 and the array from 0: servo 3 is at index 2.
        frame.servoPos[std::size_t(servo - 1)] = value;
        auto *command = new ReplaceRowsCommand(document, FrameCommand::Kind::ServoValue, {row}, {frame},
                                               {document.durationText(row)});
        command->setRows(row, -1);
        m_context.frames->pushEdit(command);
    });
    connect(m_view, &TimelineView::soundShifted, this, &TimelineController::setOffset);
    // Clicks follow the usual rules of a table. Ctrl toggles the row and makes it current without
    // touching the other rows. Shift selects from the current row to the clicked one, in either
    // direction: with row 5 current, a click on row 2 selects 2 to 5. The current row stays put
    // then, so a further Shift click starts from the same row.
    connect(m_view, &TimelineView::rowClicked, this, [this](int row, Qt::KeyboardModifiers modifiers) {
        QTableView *table = m_context.frames->table();
        QItemSelectionModel *selection = table->selectionModel();
        const QModelIndex index = table->model()->index(row, 0);
        if (modifiers & Qt::ControlModifier) {
            selection->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        } else if ((modifiers & Qt::ShiftModifier) && selection->currentIndex().isValid()) {
            const int from = selection->currentIndex().row();
            const QItemSelection range(table->model()->index(std::min(from, row), 0),
                                       table->model()->index(std::max(from, row), 0));
            selection->select(range, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            m_context.frames->showRow(row);
        }
    });
    connect(m_view, &TimelineView::cursorMoved, this, [this](qint64 ms) {
        // While something plays, the playhead belongs to it, and moving the cursor leaves it
        // alone.
        if (!m_playingPreview && !m_sync->isRunning())
            m_view->setPlayhead(ms);
    });
    // Table and timeline work on the same selection model, so a selection made in one needs no
    // copying to the other.
    m_view->setSelectionModel(m_context.frames->table()->selectionModel());
    // A row made current in the table comes into sight on the timeline.
    connect(m_context.frames->table()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // During play the view follows the playhead, and a change of row must not scroll
                // it away.
                if (!current.isValid() || !m_context.document->isRow(current.row()) || m_sync->isRunning() ||
                    m_playingPreview)
                    return;
                const QPoint key = m_view->keyPoint(current.row());
                // A key well inside the viewport causes no scrolling. Otherwise the scroll
                // position is half a viewport before the frame's end: for an end at 5000 ms, 800
                // pixels of width and 10 ms per pixel it is 5000 - 400 * 10 = 1000 ms.
                if (key.x() < 40 || key.x() > m_view->viewport()->width() - 10)
                    m_view->scrollToMs(double(FrameTimeline(m_context.document->frames()).end(current.row())) -
                                       m_view->viewport()->width() / 2.0 * m_view->msPerPixel());
            });
    connect(m_context.document, &FrameDocument::changed, this, &TimelineController::updateActions);
    connect(m_context.frames->table()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TimelineController::updateActions);

    // The group's file: its .show comes and goes with it.
    connect(m_context.documents, &DocumentSession::fileChanged, this, &TimelineController::groupFileChanged);
    connect(m_context.documents, &DocumentSession::savedTo, this, &TimelineController::groupSaved);

    // Play in the preview: the music plays along from the same moment.
    PreviewWindow *preview = m_context.preview->previewWindow();
    m_view->addAction(preview->playAction());
    GroupPlayback *playback = preview->playback();
    connect(playback, &GroupPlayback::stateChanged, this,
            [this](GroupPlayback::State state) { previewStateChanged(int(state)); });
    connect(playback, &GroupPlayback::positionChanged, this, [this](qint64 position) {
        if (m_playingPreview)
            m_view->setPlayhead(position);
    });

    // The robot's runs: the music starts with the first frame and keeps time with the reports.
    // Runs started on many robots at once start back to back; the music follows one of them.
    followRuns(m_context.session);
    if (RobotFleet *fleet = m_context.fleet) {
        // Robots already in the fleet are connected here, those that join later through
        // robotAdded.
        for (const QString &port : fleet->ports())
            followRuns(fleet->session(port));
        connect(fleet, &RobotFleet::robotAdded, this,
                [this, fleet](const QString &port) { followRuns(fleet->session(port)); });
        connect(fleet, &RobotFleet::runsStarted, this, [this, fleet](const QStringList &ports) {
            // A run that already has music keeps its lead.
            if (m_sync->isRunning() || ports.isEmpty())
                return;
            m_lead = fleet->session(ports.first());
            for (const QString &port : ports) {
                // The window's own robot leads if it is among those started; otherwise the first
                // port does.
                if (fleet->session(port) == m_context.session)
                    m_lead = m_context.session;
            }
        });
        connect(fleet, &RobotFleet::taskFinished, this, [this] {
            // Clears a lead whose run never started the music. If the music is still running, the
            // stopped handler below does it.
            if (!m_sync->isRunning())
                m_lead = nullptr;
        });
    }
    connect(m_sync, &MusicSync::started, this, [this] {
        // The timer moves the playhead between the robot's reports, which arrive just once in a
        // while.
        m_view->setFollowPlayhead(true);
        m_follow->start();
    });
    connect(m_sync, &MusicSync::stopped, this, [this] {
        // With no lead set, lead() falls back to the window's own session for the next run.
        m_lead = nullptr;
        m_follow->stop();
        m_view->setFollowPlayhead(false);
        showStatus();
    });
    connect(m_sync, &MusicSync::driftMeasured, this, [this](int, qint64 drift) {
        // Replaces the track's text while the run lasts; showStatus() brings it back when the
        // music stops.
        m_status->setText(message(QStringLiteral("music_drift_status"), QString::number(drift)));
    });
    connect(m_sync, &MusicSync::corrected, this, [this](int row, qint64 drift) {
        // Rows count from 0 in the code and from 1 in the message.
        m_context.notifier->note(
            message(QStringLiteral("music_drift_log")).arg(QString::number(drift), QString::number(row + 1)));
    });
    updateActions();
    updateFields();
}

void TimelineController::followRuns(RobotSession *session)
{
    // Connecting a session twice would hand each of its reports on twice.
    if (!session || m_followed.contains(session))
        return;
    // Null entries are dropped here so that they do not pile up in the list.
    m_followed.removeAll(nullptr);
    m_followed << session;
    // Every followed session stays connected, and the handlers ask for the lead when a signal
    // arrives. The lead can thus change without any reconnecting.
    connect(session, &RobotSession::runProgress, this, [this, session](int row) {
        if (session == lead())
            frameReported(row);
    });
    connect(session, &RobotSession::storedRunProgress, this, [this, session](int, int row) {
        if (session == lead())
            frameReported(row);
    });
    connect(session, &RobotSession::runRestarted, this, [this, session] {
        if (session == lead())
            m_sync->restarted();
    });
    // Both kinds of run, live and stored, end the music in the same way.
    const auto ended = [this, session] {
        if (session == lead())
            m_sync->ended();
    };
    connect(session, &RobotSession::runEnded, this, ended);
    connect(session, &RobotSession::storedRunEnded, this, ended);
}

RobotSession *TimelineController::lead() const
{
    return m_lead ? m_lead.data() : m_context.session;
}

void TimelineController::frameReported(int row)
{
    if (!hasTrack() || m_playingPreview)
        return;
    // While the music is not running, a report first hands over the document's frames and the
    // offset. Later reports of the run leave the frames as they were taken, so edits made
    // meanwhile do not reach the music's timing.
    if (!m_sync->isRunning()) {
        m_sync->setFrames(m_context.document->frames());
        m_sync->setOffset(m_link.offsetMs);
        m_driftWarned = false;
    }
    // The music goes by where the robot is now: the report waited in the window's queue.
    const qint64 age = QDeadlineTimer::current().deadline() - lead()->lastReportHeardAt();
    // The age is the time now less the time the report was heard, so both must come from the same
    // clock. A report heard at 10000 ms and handled at 10025 ms has an age of 25.
    m_sync->frameReported(row, age);
    // Asked again, because the report just passed on may have started the music.
    if (m_sync->isRunning())
        m_view->setPlayhead(m_sync->groupPosition());
}

TimelineController::~TimelineController()
{
    ++m_loadGeneration;
    // An analysis still running must not report to a controller that is gone.
    for (QThread *thread : findChildren<QThread *>()) {
        // A QThread must not be destroyed while it runs, so this blocks until the decoding is
        // done. startAnalysis() makes the threads children of the controller, which is how they
        // are found here.
        thread->wait();
        delete thread;
    }
}

QString TimelineController::message(const QString &key, const QString &value) const
{
    return m_context.language->message(key, value);
}

void TimelineController::buildDock()
{
    m_dock = new QDockWidget(m_context.window);
    // QMainWindow saves and restores its docks by object name, so a changed name loses the stored
    // place.
    m_dock->setObjectName(QStringLiteral("timelineView"));
    m_dock->toggleViewAction()->setObjectName(QStringLiteral("actionShowTimeline"));
    m_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                        QDockWidget::DockWidgetFloatable);
    auto *panel = new TimelinePanel(m_dock);
    panel->setObjectName(QStringLiteral("timelinePanel"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_toolBar = new QToolBar(panel);
    m_toolBar->setObjectName(QStringLiteral("timelineToolBar"));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->addActions({m_zoomIn, m_zoomOut, m_zoomFit});
    m_toolBar->addSeparator();
    m_toolBar->addActions({m_openAudio, m_removeAudio});
    // The track's fields on a row of their own: one row of everything does not fit the
    // dock's width beside the frame table.
    m_musicBar = new QToolBar(panel);
    m_musicBar->setObjectName(QStringLiteral("timelineMusicBar"));
    m_offsetLabel = new QLabel(m_musicBar);
    m_offsetBox = new QSpinBox(m_musicBar);
    m_offsetBox->setObjectName(QStringLiteral("timelineOffset"));
    m_offsetBox->setRange(-longestOffsetMs, longestOffsetMs);
    m_offsetBox->setSuffix(QStringLiteral(" ms"));
    // Without keyboard tracking a typed number counts once it is finished. Each change writes the
    // .show file, and half-typed values would be written too.
    m_offsetBox->setKeyboardTracking(false);
    m_tempoLabel = new QLabel(m_musicBar);
    m_tempoBox = new QDoubleSpinBox(m_musicBar);
    m_tempoBox->setObjectName(QStringLiteral("timelineTempo"));
    m_tempoBox->setRange(20, 400);
    m_tempoBox->setDecimals(2);
    m_tempoBox->setSuffix(QStringLiteral(" BPM"));
    m_tempoBox->setKeyboardTracking(false);
    m_firstBeatLabel = new QLabel(m_musicBar);
    m_firstBeatBox = new QDoubleSpinBox(m_musicBar);
    m_firstBeatBox->setObjectName(QStringLiteral("timelineFirstBeat"));
    // The first beat is in seconds, up to an hour into the track, while the offset box is in
    // milliseconds.
    m_firstBeatBox->setRange(0, 3600);
    m_firstBeatBox->setDecimals(3);
    m_firstBeatBox->setSuffix(QStringLiteral(" s"));
    m_firstBeatBox->setKeyboardTracking(false);
    m_byHandBox = new QCheckBox(m_musicBar);
    m_byHandBox->setObjectName(QStringLiteral("timelineTempoByHand"));
    for (QWidget *widget : std::initializer_list<QWidget *>{m_offsetLabel, m_offsetBox, m_tempoLabel, m_tempoBox,
                                                            m_firstBeatLabel, m_firstBeatBox, m_byHandBox})
        m_musicBar->addWidget(widget);
    m_status = new QLabel(m_toolBar);
    m_status->setObjectName(QStringLiteral("timelineStatus"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_toolBar->addSeparator();
    m_toolBar->addWidget(m_status);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_musicBar);
    m_view = new TimelineView(*m_context.document, panel);
    layout->addWidget(m_view, 1);
    m_dock->setWidget(panel);

    // Zoom keys act where the timeline has the focus; the wheel with Ctrl anywhere over it.
    m_zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    m_zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    m_zoomFit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    for (QAction *action : {m_zoomIn, m_zoomOut, m_zoomFit}) {
        // This context makes the shortcut count while the focus is in the widget that holds the
        // action or in one of its children. The actions are therefore added to the dock itself and
        // not just to the tool bar.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_dock->addAction(action);
    }
    for (QAction *action : {m_zoomIn, m_zoomOut, m_zoomFit, m_openAudio, m_removeAudio, m_snap, m_fit})
        keepShortcutToolTip(action);
    keepShortcutToolTip(m_dock->toggleViewAction());

    // updateFields() also sets this box. The flag keeps such changes from being taken for the
    // user's and written back.
    connect(m_offsetBox, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int value) {
        if (!m_updatingFields)
            setOffset(value);
    });
    const auto tempoEdited = [this] {
        if (m_updatingFields)
            return;
        // Tempo and first beat are the user's only while the box for setting them by hand is
        // ticked; they are always passed on together.
        if (m_byHandBox->isChecked())
            setTempoByHand(m_tempoBox->value(), m_firstBeatBox->value());
    };
    connect(m_tempoBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, tempoEdited);
    connect(m_firstBeatBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, tempoEdited);
    connect(m_byHandBox, &QCheckBox::toggled, this, [this](bool byHand) {
        if (m_updatingFields)
            return;
        // A tempo of 0 tells setTempoByHand() to go back to the beats found in the track.
        setTempoByHand(byHand ? m_tempoBox->value() : 0.0, m_firstBeatBox->value());
    });
}

// ---- the track ----

QString TimelineController::audioPath() const
{
    return m_audioPath;
}

std::vector<double> TimelineController::beats() const
{
    return m_link.beats;
}

void TimelineController::openAudioFile(const QString &path)
{
    // Made absolute because analysed() compares paths to tell a reopened track from a new one.
    startAnalysis(QFileInfo(path).absoluteFilePath());
}

void TimelineController::startAnalysis(const QString &path)
{
    // Each start takes a new number, and a result counts only if its number is still the latest.
    // If A is opened as 5 and B as 6, A's result finds 5 against 6 and is dropped, whichever
    // finishes first.
    const int generation = ++m_loadGeneration;
    m_status->setText(message(QStringLiteral("audio_reading"), QFileInfo(path).fileName()));
    // Shared by the worker and the finished handler, so it lives as long as either needs it. The
    // worker writes it, and the window's thread reads it only after the thread has finished.
    auto result = std::make_shared<AudioFile::Analysis>();
    // Decoding a song takes a moment: never on the window's thread.
    QThread *thread = QThread::create([result, path] { *result = AudioFile::analyse(path); });
    thread->setObjectName(QStringLiteral("audioAnalysis"));
    thread->setParent(this);
    // With the controller as the connection's context, the handler runs on the controller's thread
    // and may touch widgets.
    connect(thread, &QThread::finished, this, [this, thread, result, generation] {
        thread->deleteLater();
        if (generation == m_loadGeneration)
            analysed(result);
    });
    thread->start();
}

void TimelineController::analysed(std::shared_ptr<AudioFile::Analysis> analysis)
{
    // True when the file is the present track's, as after loadShow(). The stored offset, beats and
    // tempo are then kept instead of being replaced by what the analysis found.
    const bool reopened = analysis->path == m_audioPath && hasTrack();
    if (!analysis->ok) {
        const QString text =
            message(QStringLiteral("audio_unreadable"), analysis->path + QStringLiteral(": ") + analysis->error);
        m_context.notifier->toast(Notifier::Kind::Error, text);
        // A new file that cannot be read leaves the former track in place, so its status returns.
        // If it was the present track that failed, the error stays in sight.
        if (!reopened)
            showStatus();
        else
            m_status->setText(text);
        emit audioFailed(analysis->path, analysis->error);
        return;
    }
    m_analysis = analysis;
    if (!reopened) {
        // A new track: its beats as found, from its start.
        m_audioPath = analysis->path;
        m_link = ShowLink();
        // A group without a file has no folder to relate the path to. The full path is kept until
        // groupSaved() stores it again.
        m_link.audio = m_groupPath.isEmpty() ? m_audioPath : ShowFile::storedAudioPath(m_groupPath, m_audioPath);
        m_link.beats = keptBeats(analysis->beats.beats);
        m_link.tempo = keptTempo(analysis->beats.tempo);
        m_link.firstBeat = m_link.beats.empty() ? 0.0 : m_link.beats.front();
        writeShow();
    } else if (m_link.beats.empty() && !m_link.tempoByHand) {
        // The .show file had neither beats nor a tempo set by hand, so the found ones fill in.
        // They are not written at once, but go out with the next change that writes the file.
        m_link.beats = keptBeats(analysis->beats.beats);
        m_link.tempo = keptTempo(analysis->beats.tempo);
    }
    // The length is handed over in milliseconds: 183.5 s becomes 183500.
    m_player->setSource(m_audioPath, qint64(analysis->audio.durationSeconds() * 1000));
    updateFields();
    updateView();
    updateActions();
    showStatus();
    // A reopened track keeps the zoom the user has.
    if (!reopened)
        m_view->zoomFit();
    emit trackChanged();
}

void TimelineController::removeAudio()
{
    // An analysis still under way must not bring a track back after the removal.
    ++m_loadGeneration;
    m_link = ShowLink();
    m_analysis.reset();
    m_audioPath.clear();
    m_player->setSource(QString(), 0);
    // The track is cleared by now, so this deletes the .show file instead of writing it. Called
    // any earlier, it would store the old link again.
    writeShow();
    updateFields();
    updateView();
    updateActions();
    showStatus();
    emit trackChanged();
}

void TimelineController::setOffset(std::int64_t offsetMs)
{
    offsetMs = std::clamp<std::int64_t>(offsetMs, -longestOffsetMs, longestOffsetMs);
    // Without a track or a real change nothing is written, but the box is still set back to the
    // offset that holds. A clamped or refused value would otherwise stay visible.
    if (!hasTrack() || offsetMs == m_link.offsetMs) {
        updateFields();
        return;
    }
    m_link.offsetMs = offsetMs;
    // Music that is already playing along with a robot takes the new offset too.
    m_sync->setOffset(offsetMs);
    writeShow();
    updateFields();
    updateView();
}

void TimelineController::setTempoByHand(double bpm, double firstBeatSeconds)
{
    if (!hasTrack())
        return;
    // A positive tempo replaces the beats by a regular grid from the first beat on. Zero or less
    // returns to the beats of the analysis.
    if (bpm > 0) {
        m_link.tempoByHand = true;
        m_link.tempo = bpm;
        m_link.firstBeat = std::max(0.0, firstBeatSeconds);
        // The grid reaches to the end of the audio if its length is known. Otherwise it goes one
        // beat past the last known beat, which at 120 BPM is 0.5 s, or to 600 s if there are no
        // beats.
        const double until = m_analysis ? m_analysis->audio.durationSeconds()
                                        : (m_link.beats.empty() ? 600.0 : m_link.beats.back() + 60.0 / bpm);
        m_link.beats = keptBeats(BeatMath::regularBeats(bpm, m_link.firstBeat, until));
    } else {
        m_link.tempoByHand = false;
        // Without an analysis there is nothing to return to: the flag is cleared, and beats and
        // tempo stay as they are.
        if (m_analysis) {
            m_link.beats = keptBeats(m_analysis->beats.beats);
            m_link.tempo = keptTempo(m_analysis->beats.tempo);
            m_link.firstBeat = m_link.beats.empty() ? 0.0 : m_link.beats.front();
        }
    }
    writeShow();
    updateFields();
    updateView();
    updateActions();
}

int TimelineController::cycleMsForBeats(double beats) const
{
    // Written as negations so that NaN is turned away as well; 0 means that there is no cycle to
    // give.
    if (!(m_link.tempo > 0) || !(beats > 0))
        return 0;
    // At 120 BPM, 4 beats make 4 * 60000 / 120 = 2000 ms.
    return int(std::lround(beats * 60000.0 / m_link.tempo));
}

// ---- the group's file ----

void TimelineController::groupFileChanged(const QString &path)
{
    // If groupSaved() has already taken this path, the track in memory is the current one and must
    // not be loaded again.
    if (path == m_groupPath)
        return;
    if (path.isEmpty()) {
        // A new group (or frames from no file) has no music of its own.
        m_groupPath.clear();
        // The same clearing as in removeAudio(), but without writeShow(): the former group keeps
        // its .show file.
        ++m_loadGeneration;
        m_link = ShowLink();
        m_analysis.reset();
        m_audioPath.clear();
        m_player->setSource(QString(), 0);
        updateFields();
        updateView();
        updateActions();
        showStatus();
        emit trackChanged();
        return;
    }
    loadShow(path);
}

void TimelineController::groupSaved(const QString &path)
{
    // The group saved under a name: its music goes with it, relative to its new folder.
    m_groupPath = path;
    if (hasTrack())
        m_link.audio = ShowFile::storedAudioPath(m_groupPath, m_audioPath);
    // Called without a track as well. A group without music that is saved over one with music
    // thereby removes the .show file left there.
    writeShow();
}

void TimelineController::writeShow()
{
    // A group not saved yet has no place for a .show file. Its link stays in memory, and
    // groupSaved() writes it.
    if (m_groupPath.isEmpty())
        return;
    const QString showPath = ShowFile::pathFor(m_groupPath);
    if (!hasTrack()) {
        // No track means no .show file. One that does not exist is no error; one that cannot be
        // removed is reported, as it would bring the music back at the next load.
        if (QFileInfo::exists(showPath) && !QFile::remove(showPath))
            m_context.notifier->toast(Notifier::Kind::Error, message(QStringLiteral("show_write_fail"), showPath));
        return;
    }
    QString error;
    if (!SafeFile::write(showPath, ShowFile::write(m_link), &error))
        m_context.notifier->toast(Notifier::Kind::Error,
                                  message(QStringLiteral("show_write_fail"), showPath + QStringLiteral(": ") + error));
}

void TimelineController::loadShow(const QString &groupPath)
{
    m_groupPath = groupPath;
    // The former group's track is dropped before anything is read, so whichever step fails below,
    // none of its music remains. The new number also discards an analysis begun for that group.
    ++m_loadGeneration;
    m_link = ShowLink();
    m_analysis.reset();
    m_audioPath.clear();
    m_player->setSource(QString(), 0);
    const QString showPath = ShowFile::pathFor(groupPath);
    QFile file(showPath);
    // A group without a .show file simply has no music, and no message is shown.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            m_context.notifier->toast(
                Notifier::Kind::Error,
                message(QStringLiteral("show_unreadable"), showPath + QStringLiteral(": ") + file.errorString()));
        } else {
            // Reads 64 MiB at most, so an oversized file cannot fill the memory.
            const ShowFile::ReadResult read = ShowFile::read(file.read(1024 * 1024 * 64));
            if (!read.ok) {
                m_context.notifier->toast(
                    Notifier::Kind::Error,
                    message(QStringLiteral("show_unreadable"), showPath + QStringLiteral(": ") + read.error));
            } else {
                m_link = read.link;
                m_audioPath = ShowFile::resolveAudioPath(groupPath, m_link.audio);
                // If the audio file is missing, the link is kept all the same: its beats and tempo
                // still serve the timeline and the tools.
                if (!QFileInfo(m_audioPath).isFile())
                    m_context.notifier->toast(Notifier::Kind::Error,
                                              message(QStringLiteral("audio_missing"), m_audioPath));
                else
                    startAnalysis(m_audioPath);
            }
        }
    }
    // Shows what the .show file holds right away. The waveform's peaks follow when the analysis
    // arrives, and trackChanged is then emitted a second time.
    updateFields();
    updateView();
    updateActions();
    showStatus();
    emit trackChanged();
}

// ---- the tools ----

QList<int> TimelineController::selectedRows() const
{
    return m_context.frames->selectedRows();
}

// Expects one duration for each row of the document, in row order, as the index below is not
// checked. Only rows whose duration differs go into the command, and they form one undo step.
void TimelineController::pushDurations(const std::vector<std::int64_t> &durations)
{
    FrameDocument &document = *m_context.document;
    QList<int> rows;
    QList<ActionInfo> frames;
    QStringList texts;
    for (int row = 0; row < document.count(); ++row) {
        if (durations[std::size_t(row)] == document.frame(row).duration)
            continue;
        ActionInfo frame = document.frame(row);
        frame.duration = durations[std::size_t(row)];
        rows << row;
        frames << frame;
        texts << QString::number(frame.duration);
    }
    // Without this an edit that changes nothing would still take up an undo step.
    if (rows.isEmpty())
        return;
    auto *command = new ReplaceRowsCommand(document, FrameCommand::Kind::SetDurations, rows, frames, texts);
    command->setRows(rows.first(), -1);
    m_context.frames->pushEdit(command);
}

bool TimelineController::snapSelectedToBeats()
{
    const QList<int> rows = selectedRows();
    if (m_context.frames->refusesEdits() || rows.isEmpty() || m_link.beats.empty())
        return false;
    const FrameDocument &document = *m_context.document;
    BeatMath::Durations durations;
    // The durations of all frames are needed, not just the selected ones: where a frame ends
    // depends on those before it.
    for (const ActionInfo &frame : document.frames())
        durations.push_back(frame.duration);
    const BeatMath::Durations snapped = BeatMath::snapToBeats(durations, std::vector<int>(rows.begin(), rows.end()),
                                                              BeatMath::beatsInGroup(m_link.beats, m_link.offsetMs));
    // False tells the caller that nothing was changed, here as in the refusals above.
    if (snapped == durations)
        return false;
    pushDurations(snapped);
    return true;
}

bool TimelineController::fitSelectedToTempo()
{
    const QList<int> rows = selectedRows();
    if (m_context.frames->refusesEdits() || rows.isEmpty() || !(m_link.tempo > 0))
        return false;
    const FrameDocument &document = *m_context.document;
    BeatMath::Durations durations;
    for (const ActionInfo &frame : document.frames())
        durations.push_back(frame.duration);
    // Only the first and last selected rows are passed, so gaps within the selection are not made
    // known. The last argument is the length of a beat in milliseconds: 500 at 120 BPM.
    const BeatMath::Durations scaled =
        BeatMath::scaleToWholeBeats(durations, rows.first(), rows.last(), 60000.0 / m_link.tempo);
    if (scaled == durations)
        return false;
    pushDurations(scaled);
    return true;
}

// ---- play ----

void TimelineController::previewStateChanged(int state)
{
    GroupPlayback *playback = m_context.preview->previewWindow()->playback();
    switch (GroupPlayback::State(state)) {
    case GroupPlayback::Playing:
        // The flag stays set through a pause, so playing on continues where it stopped and does
        // not jump to the cursor again.
        if (!m_playingPreview) {
            m_playingPreview = true;
            // Play starts at the timeline's cursor.
            if (m_view->cursor() > 0 && m_view->cursor() < playback->timeline().total())
                playback->seek(m_view->cursor());
        }
        // The offset is where the track begins in the group's time. With an offset of 500 and the
        // preview at 2000 ms, the music plays from 1500. A position before the track's start gives
        // a negative number.
        if (hasTrack() && m_analysis)
            m_player->play(playback->position() - m_link.offsetMs);
        m_view->setFollowPlayhead(true);
        m_follow->start();
        break;
    case GroupPlayback::Paused:
        // The timer goes on during a pause, but followPlayback() does nothing unless the preview
        // is playing.
        m_player->pause();
        break;
    case GroupPlayback::Stopped:
        m_playingPreview = false;
        m_player->stop();
        m_follow->stop();
        m_view->setFollowPlayhead(false);
        // The playhead returns to the cursor, where the next play starts.
        m_view->setPlayhead(m_view->cursor());
        break;
    }
}

// Runs on each tick of the timer. During a robot's run it just moves the playhead to the position
// the music sync gives. In the preview it compares the music with the frames: with an offset of
// 500, music at 1550 and the preview at 2000, the gap is 1550 + 500 - 2000 = 50 ms. That is above
// the slack of 40, so the music starts again from 1500.
void TimelineController::followPlayback()
{
    if (m_sync->isRunning()) {
        m_view->setPlayhead(m_sync->groupPosition());
        return;
    }
    GroupPlayback *playback = m_context.preview->previewWindow()->playback();
    if (!m_playingPreview || playback->state() != GroupPlayback::Playing)
        return;
    // The preview plays at its own pace; at the robot's own the music follows it.
    if (m_player->isPlaying() && playback->speed() == 1.0 &&
        std::abs(m_player->position() + m_link.offsetMs - playback->position()) > previewSlackMs)
        m_player->play(playback->position() - m_link.offsetMs);
}

// ---- what is shown ----

void TimelineController::updateView()
{
    TimelineSound sound;
    sound.present = hasTrack();
    // Peaks need the decoded file, while the beats come from the link and can be drawn without it.
    if (m_analysis)
        sound.peaks = m_analysis->peaks;
    sound.beats = m_link.beats;
    sound.offsetMs = m_link.offsetMs;
    m_view->setSound(sound);
}

void TimelineController::updateFields()
{
    // Setting the boxes emits their change signals. With the flag up the handlers ignore them;
    // otherwise a value rounded to the box's decimals would come back as an edit and replace the
    // exact one.
    m_updatingFields = true;
    m_offsetBox->setValue(int(m_link.offsetMs));
    // Without a known tempo the box shows 120, a usable start for setting it by hand. The link
    // itself is left unchanged.
    m_tempoBox->setValue(m_link.tempo > 0 ? m_link.tempo : 120.0);
    m_firstBeatBox->setValue(m_link.firstBeat);
    m_byHandBox->setChecked(m_link.tempoByHand);
    m_updatingFields = false;
    const bool track = hasTrack();
    m_offsetBox->setEnabled(track);
    m_byHandBox->setEnabled(track);
    // Found values are shown but locked; ticking the box for setting by hand opens both fields.
    m_tempoBox->setEnabled(track && m_link.tempoByHand);
    m_firstBeatBox->setEnabled(track && m_link.tempoByHand);
}

void TimelineController::updateActions()
{
    const bool frames = !m_context.document->isEmpty();
    m_removeAudio->setEnabled(hasTrack());
    // Snapping needs the beats and fitting just the tempo. The selection is not looked at here:
    // both tools return false when no row is selected.
    m_snap->setEnabled(frames && !m_link.beats.empty());
    m_fit->setEnabled(frames && m_link.tempo > 0);
}

void TimelineController::showStatus()
{
    if (!hasTrack()) {
        m_status->setText(message(QStringLiteral("audio_none")));
        return;
    }
    // The disk is asked only while there is no analysis, since a decoded track can be named
    // without it.
    if (!m_analysis && !QFileInfo(m_audioPath).isFile()) {
        m_status->setText(message(QStringLiteral("audio_missing"), m_audioPath));
        return;
    }
    m_status->setText(
        QStringLiteral("%1 · %2 BPM").arg(QFileInfo(m_audioPath).fileName(), QString::number(m_link.tempo, 'f', 1)));
}

void TimelineController::retranslate()
{
    m_dock->setWindowTitle(message(QStringLiteral("panel_timeline")));
    setActionTexts(m_openAudio, message(QStringLiteral("action_open_audio")), message(QStringLiteral("status_actionOpenAudio")));
    setActionTexts(m_removeAudio, message(QStringLiteral("action_remove_audio")), message(QStringLiteral("status_actionRemoveAudio")));
    setActionTexts(m_zoomIn, message(QStringLiteral("action_zoom_in")), message(QStringLiteral("status_actionZoomIn")));
    setActionTexts(m_zoomOut, message(QStringLiteral("action_zoom_out")), message(QStringLiteral("status_actionZoomOut")));
    setActionTexts(m_zoomFit, message(QStringLiteral("action_zoom_fit")), message(QStringLiteral("status_actionZoomFit")));
    setActionTexts(m_snap, message(QStringLiteral("action_snap_to_beats")), message(QStringLiteral("status_actionSnapToBeats")));
    setActionTexts(m_fit, message(QStringLiteral("action_fit_to_tempo")), message(QStringLiteral("status_actionFitToTempo")));
    m_dock->toggleViewAction()->setStatusTip(message(QStringLiteral("status_actionShowTimeline")));
    m_offsetLabel->setText(message(QStringLiteral("timeline_offset")));
    m_tempoLabel->setText(message(QStringLiteral("timeline_tempo")));
    m_firstBeatLabel->setText(message(QStringLiteral("timeline_first_beat")));
    m_byHandBox->setText(message(QStringLiteral("timeline_by_hand")));
    m_offsetBox->setToolTip(message(QStringLiteral("tip_timelineOffset")));
    m_tempoBox->setToolTip(message(QStringLiteral("tip_timelineTempo")));
    m_firstBeatBox->setToolTip(message(QStringLiteral("tip_timelineFirstBeat")));
    m_byHandBox->setToolTip(message(QStringLiteral("tip_timelineTempoByHand")));
    m_view->setToolTip(message(QStringLiteral("tip_timelineWidget")));
    // During a run the status line shows the drift, which a change of language must not overwrite.
    if (!m_sync->isRunning())
        showStatus();
}
