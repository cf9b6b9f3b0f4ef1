#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/audio/showfile.h"
#include "engine/audio/audiofile.h"

class DocumentSession;
class FrameDocument;
class FrameEditor;
class LanguageController;
class MotionTools;
class MusicPlayer;
class MusicSync;
class Notifier;
class PosePreview;
class QAction;
class QCheckBox;
class QDockWidget;
class QDoubleSpinBox;
class QLabel;
class QMainWindow;
class QSpinBox;
class QThread;
class QTimer;
class QToolBar;
class RobotFleet;
class RobotSession;
class TimelineView;

// The timeline dock and the group's music: the view under the frame table, its zoom, the
// audio track (opened, analysed off the window's thread, linked beside the group in its
// .show file), the beat tools, play in the preview with the music, and the music kept in
// time with the robot's online and stored runs. Every change of the frames is an undo step
// pushed through the frame editor.
class TimelineController : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        QMainWindow *window = nullptr;
        FrameDocument *document = nullptr;
        FrameEditor *frames = nullptr;
        DocumentSession *documents = nullptr;
        PosePreview *preview = nullptr;
        RobotSession *session = nullptr;
        // The robots driven together; a run started on many of them starts the music too.
        RobotFleet *fleet = nullptr;
        Notifier *notifier = nullptr;
        const LanguageController *language = nullptr;
    };

    explicit TimelineController(const Context &context, QObject *parent = nullptr);
    ~TimelineController() override;

    QDockWidget *dock() const { return m_dock; }
    TimelineView *view() const { return m_view; }
    MusicPlayer &player() const { return *m_player; }
    MusicSync &sync() const { return *m_sync; }

    QAction *openAudioAction() const { return m_openAudio; }
    QAction *removeAudioAction() const { return m_removeAudio; }
    QAction *zoomInAction() const { return m_zoomIn; }
    QAction *zoomOutAction() const { return m_zoomOut; }
    QAction *zoomFitAction() const { return m_zoomFit; }
    QAction *snapToBeatsAction() const { return m_snap; }
    QAction *fitToTempoAction() const { return m_fit; }
    // The tools of the Edit menu's Motion submenu.
    QList<QAction *> motionActions() const { return {m_snap, m_fit}; }

    // The track as it stands: the link (empty audio when none), and whether its file was read.
    bool hasTrack() const { return !m_link.audio.isEmpty(); }
    bool trackReadable() const { return m_analysis != nullptr; }
    // The file the link names, absolute (for a group with no file yet: as opened).
    QString audioPath() const;
    const ShowLink &link() const { return m_link; }
    // The beats in use (by hand or found), in seconds of the sound.
    std::vector<double> beats() const;
    double tempo() const { return m_link.tempo; }
    std::int64_t offsetMs() const { return m_link.offsetMs; }

    // Opens the sound file; the track follows once it is read: trackChanged() or, with the
    // file named and the reason, audioFailed().
    void openAudioFile(const QString &path);
    void removeAudio();
    void setOffset(std::int64_t offsetMs);
    // Tempo by hand: the beats follow bpm from the first beat (seconds); bpm 0 goes back to
    // the beats found in the sound.
    void setTempoByHand(double bpm, double firstBeatSeconds);

    // The tools, as the actions run them; false when nothing changed.
    bool snapSelectedToBeats();
    bool fitSelectedToTempo();

    // A gait's cycle time for beats beats of the tempo; 0 without a tempo.
    int cycleMsForBeats(double beats) const;

    void retranslate();

Q_SIGNALS:
    void trackChanged();
    void audioFailed(const QString &path, const QString &reason);

private:
    QString message(const QString &key, const QString &value = QString()) const;
    void buildDock();
    void updateActions();
    void updateView();
    void updateFields();
    void showStatus();
    void analysed(std::shared_ptr<AudioFile::Analysis> analysis);
    void startAnalysis(const QString &path);
    // The .show beside the group: read when another group's file comes, written whenever
    // the link or the group's file changes.
    void groupFileChanged(const QString &path);
    void groupSaved(const QString &path);
    void writeShow();
    void loadShow(const QString &groupPath);
    void pushDurations(const std::vector<std::int64_t> &durations);
    void previewStateChanged(int state);
    void followPlayback();
    // Hears session's runs; only the lead's reach the music.
    void followRuns(RobotSession *session);
    RobotSession *lead() const;
    void frameReported(int row);
    QList<int> selectedRows() const;

    Context m_context;
    QDockWidget *m_dock = nullptr;
    TimelineView *m_view = nullptr;
    QToolBar *m_toolBar = nullptr;
    QToolBar *m_musicBar = nullptr;
    QSpinBox *m_offsetBox = nullptr;
    QDoubleSpinBox *m_tempoBox = nullptr;
    QDoubleSpinBox *m_firstBeatBox = nullptr;
    QCheckBox *m_byHandBox = nullptr;
    QLabel *m_offsetLabel = nullptr;
    QLabel *m_tempoLabel = nullptr;
    QLabel *m_firstBeatLabel = nullptr;
    QLabel *m_status = nullptr;
    QAction *m_openAudio = nullptr;
    QAction *m_removeAudio = nullptr;
    QAction *m_zoomIn = nullptr;
    QAction *m_zoomOut = nullptr;
    QAction *m_zoomFit = nullptr;
    QAction *m_snap = nullptr;
    QAction *m_fit = nullptr;

    MusicPlayer *m_player = nullptr;
    MusicSync *m_sync = nullptr;
    QTimer *m_follow = nullptr;

    QString m_groupPath; // the group file the link belongs to; empty for an unsaved group
    QString m_audioPath; // the sound file, absolute
    ShowLink m_link;
    std::shared_ptr<AudioFile::Analysis> m_analysis; // the sound as read; none when missing
    QThread *m_loader = nullptr;
    int m_loadGeneration = 0;
    bool m_updatingFields = false;
    bool m_driftWarned = false;
    // The robot whose frame reports the music keeps time with: the window's own, or the
    // first robot of a run started on many (the own one when among them).
    QPointer<RobotSession> m_lead;
    QList<QPointer<RobotSession>> m_followed;
    bool m_playingPreview = false;
};
