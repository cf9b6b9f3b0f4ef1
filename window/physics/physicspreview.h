#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

#include "core/document/actioninfo.h"
#include "core/physics/robotmodel.h"
#include "core/physics/walksimulation.h"

class FrameDocument;
class LanguageController;
class Notifier;
class PhysicsView;
class QAction;
class QDockWidget;
class QLabel;
class QPushButton;
class QSlider;
class QThread;
class QWidget;

// The physics preview: the group of the document played on the robot's physical model in
// a dock ("physicsDock", its view "physicsView"), the report in words under it, the choice
// of the model file, and the question before a group that falls is sent to the robot.
class PhysicsPreview : public QObject
{
    Q_OBJECT
public:
    PhysicsPreview(FrameDocument &document, Notifier &notifier, LanguageController &language, QWidget *window,
                   QObject *parent = nullptr);
    ~PhysicsPreview() override;

    QDockWidget *dock() const { return m_dock; }
    PhysicsView *view() const { return m_view; }
    QSlider *slider() const { return m_slider; }
    QLabel *reportLabel() const { return m_report; }
    QPushButton *playButton() const { return m_playButton; }
    // View menu, F6: simulates the document's group and plays it from the start.
    QAction *simulateAction() const { return m_simulate; }
    // Chooses the robot model file; remembered between runs.
    QAction *modelAction() const { return m_chooseModel; }
    // Whether a group that falls is questioned before a download or an online run.
    QAction *warnAction() const { return m_warn; }

    // The model in use: the chosen file, or the installed one, or the built-in defaults.
    const RobotModel &model() const { return m_model; }
    // Reads the model from path (empty: the installed one); the reason when it is refused.
    std::optional<QString> useModelFile(const QString &path);

    // The report of frames on the model, computed once per group and model, here and now.
    const Physics::Result &simulationOf(const QList<ActionInfo> &frames);
    // A simulation runs on its own thread (F6); the view shows it when it is done.
    bool isSimulating() const { return m_worker != nullptr; }
    // True when the document's group may be sent: it stays up, the question is turned off,
    // or the user says to send it anyway. A group not yet simulated is judged by its first
    // half minute, so that the question comes at once.
    bool confirmSend(const QString &title);

    bool isPlaying() const { return m_timer.isActive(); }

public Q_SLOTS:
    void simulate();
    void togglePlay();
    void retranslate();

Q_SIGNALS:
    // A simulation is shown (the report is in the label).
    void simulated();

private:
    void showSample(int index);
    void tick();
    void updateReport();
    void chooseModel();
    void show(const Physics::Result &result);
    void stopWorker();
    void workerDone();

    FrameDocument &m_document;
    Notifier &m_notifier;
    LanguageController &m_language;
    QWidget *m_window = nullptr;
    QDockWidget *m_dock = nullptr;
    PhysicsView *m_view = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_report = nullptr;
    QPushButton *m_playButton = nullptr;
    QAction *m_simulate = nullptr;
    QAction *m_chooseModel = nullptr;
    QAction *m_warn = nullptr;

    RobotModel m_model;
    QString m_modelPath;
    // The last simulation and what it was of.
    QList<ActionInfo> m_simulatedFrames;
    std::optional<Physics::Result> m_result;
    bool m_shown = false; // the view shows m_result

    // The simulation on its own thread: what it simulates, and its result once it is done.
    QThread *m_worker = nullptr;
    std::atomic<bool> m_stopWorker{false};
    QList<ActionInfo> m_workerFrames;
    RobotModel m_workerModel;
    std::unique_ptr<Physics::Result> m_workerResult;

    QTimer m_timer;
    QElapsedTimer m_clock;
    std::int64_t m_playFromMs = 0;
};
