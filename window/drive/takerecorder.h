#pragma once

#include <QAction>
#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <functional>

#include "core/motion/takereduction.h"

class LanguageController;
class Notifier;
class QWidget;

// Records a take: while actionRecordTake is on, every pose sent to the robot (by the drive,
// the body pose or the sliders) is kept with its time. When it is switched off a dialog asks
// for the tolerance, and the take, reduced to keyframes, goes in after the current row as one
// undo step.
class TakeRecorder : public QObject
{
    Q_OBJECT
public:
    // Inserts frames after the current row as one undo step.
    using Insert = std::function<void(const QList<ActionInfo> &frames)>;

    TakeRecorder(Notifier &notifier, const LanguageController &language, QWidget *dialogParent, Insert insert,
                 QObject *parent = nullptr);

    QAction *recordAction() const { return m_action; }
    bool isRecording() const { return m_recording; }
    const QList<Motion::TakeSample> &samples() const { return m_samples; }

    void retranslate();

public Q_SLOTS:
    void record(const ServoPose &pose);
    void start();
    // Ends the recording and asks for the tolerance; false when nothing was inserted.
    bool finish();

private:
    Notifier &m_notifier;
    const LanguageController &m_language;
    QWidget *m_dialogParent;
    Insert m_insert;
    QAction *m_action;
    QElapsedTimer m_clock;
    QList<Motion::TakeSample> m_samples;
    bool m_recording = false;
};
