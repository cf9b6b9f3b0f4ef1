#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "core/document/posemath.h"

class FrameDocument;
class FrameTableModel;
class PoseView;
class PreviewWindow;
class QAction;
class QWidget;

// The robot drawn on screen: the live pose view beside the panels, which follows the
// sliders and the current frame, and the preview window (F5), which plays the group at
// the robot's pace and flags the rows that would move a servo out of range or too fast.
// Neither ever reaches the robot.
class PosePreview : public QObject
{
    Q_OBJECT
public:
    // window: the main window, which the preview window belongs to.
    PosePreview(QWidget *window, FrameDocument &document, FrameTableModel &model, QObject *parent = nullptr);

    PreviewWindow *previewWindow() const { return m_preview; }
    // "actionPreview", F5.
    QAction *previewAction() const { return m_action; }
    // The pose view that follows the sliders and the current frame; none until set.
    void setLiveView(PoseView *view);

public Q_SLOTS:
    void showPreview();
    // The servo panel's values: the live view shows them, and playback starts from them.
    void setLivePose(const ServoPose &pose);
    void setDeviations(const ServoPose &deviations);
    void setLoop(bool loop);
    void setLanguage(const QString &code);
    // The current row of the table: the live view shows its frame, and playback starts there.
    void setCurrentRow(int row);

Q_SIGNALS:
    // The preview plays this row: highlight it, but load nothing into the sliders.
    void rowPlaying(int row);

private:
    FrameDocument &m_document;
    FrameTableModel &m_model;
    PreviewWindow *m_preview = nullptr;
    QAction *m_action = nullptr;
    QPointer<PoseView> m_live;
    ServoPose m_livePose = PoseMath::straightPose();
    ServoPose m_deviations{};
    int m_currentRow = -1;
    QString m_language = QStringLiteral("en");
};
