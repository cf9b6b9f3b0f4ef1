#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "core/document/posemath.h"
#include "core/motion/gait.h"
#include "core/motion/motionproblem.h"
#include "core/motion/smoothing.h"

class FrameCommand;
class FrameDocument;
class FrameTableModel;
class QAction;
class QDialog;
class QTableView;
class QWidget;

// The motion tools of the frame table: a gait generated into the group, smoothed
// transitions, a change of speed, one duration for many rows, and servo values typed into
// their cells. Each change is one undo step pushed through the window; a tool does nothing
// while the window refuses edits (an online run).
class MotionTools : public QObject
{
    Q_OBJECT
public:
    // What the tools work on, given by the window.
    struct Context
    {
        FrameDocument *document = nullptr;
        // The frame table; its model must be a FrameTableModel over document.
        QTableView *table = nullptr;
        // Makes the command an undo step (runs it) and shows its rowAfterRedo().
        std::function<void(FrameCommand *)> push;
        // The servo panel's values: the gait's base pose "current sliders".
        std::function<ServoPose()> currentPose;
        // true while no edit may happen.
        std::function<bool()> refuse;
        // The text of a language key in the window's language, and the language's code.
        std::function<QString(const QString &key)> message;
        std::function<QString()> language;
        // The dialogs' parent.
        QWidget *dialogParent = nullptr;
        // The tempo of the group's music in beats per minute (0: none): a gait's cycle can
        // then be given in beats.
        std::function<double()> tempo;
        // The fastest a servo may move, in degrees per second: the smoothing and speed
        // dialogs count the frames that would be faster. Without it, the preview's default.
        std::function<double()> speedLimit;
    };

    // Runs a tool's dialog until it is closed; the dialog's result() then tells whether it
    // was accepted. The default is exec(); a test answers the dialog itself.
    using DialogRunner = std::function<void(QDialog &dialog)>;

    struct Outcome
    {
        bool applied = false; // a step was pushed
        std::optional<Motion::MotionProblem> problem;
    };

    explicit MotionTools(const Context &context, QObject *parent = nullptr);
    ~MotionTools() override;

    // actionGenerateGait, actionSmooth, actionChangeSpeed, actionSetDuration, in that order.
    QList<QAction *> actions() const;
    QAction *generateGaitAction() const { return m_generateGait; }
    QAction *smoothAction() const { return m_smooth; }
    QAction *changeSpeedAction() const { return m_changeSpeed; }
    QAction *setDurationAction() const { return m_setDuration; }

    void setDialogRunner(DialogRunner runner);

    // The rows the tools act on: those selected in the table, sorted; the current row
    // when none is selected.
    QList<int> selectedRows() const;

    // The tools with their parameters, as the dialogs apply them.
    // The gait's frames after the current row (appended when there is none), selected.
    Outcome insertGait(const Motion::GaitParameters &parameters);
    // The transitions into the selected rows smoothed; their steps selected.
    Outcome smoothSelected(const Motion::SmoothingParameters &parameters);
    Outcome changeSpeedOfSelected(double factor);
    Outcome setDurationOfSelected(std::int64_t duration);
    // A servo (1..8) of a row set to a value within its panel range.
    Outcome setServoValue(int row, int servo, int value);

public Q_SLOTS:
    void generateGait();
    void smooth();
    void changeSpeed();
    void setDuration();
    void retranslate();

private:
    QString message(const QString &key) const;
    bool refused() const;
    void updateEnabled();
    void selectSpans(const QList<std::pair<int, int>> &spans);
    void run(QDialog &dialog);
    void showProblem(const QString &title, const Motion::MotionProblem &problem);
    QString describe(const Motion::MotionProblem &problem) const;
    double speedLimit() const;
    // How many of the rows of frames are too fast for the servos, in words.
    QString paceText(const QList<ActionInfo> &frames, const QList<int> &rows) const;

    Context m_context;
    QPointer<FrameTableModel> m_model;
    DialogRunner m_runner;
    QAction *m_generateGait = nullptr;
    QAction *m_smooth = nullptr;
    QAction *m_changeSpeed = nullptr;
    QAction *m_setDuration = nullptr;
};
