#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "core/document/actioninfo.h"
#include "core/document/playback.h"

class MusicPlayer;

// Keeps a group's music in time with a robot running the group. The music starts when the
// robot reports its first frame (the frame starts as its marker is printed); every later
// report tells how far the music is from the robot. A robot whose clock runs a little
// slow or fast is followed by playing the music that little slower or faster (at most
// maxRateChange, too little to hear), so the drift stays small; beyond the tolerance the
// music is moved to where the robot is, and that is reported each time it happens.
class MusicSync : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 driftTolerance = 80;
    static constexpr double maxRateChange = 0.02;
    // A drift is taken back over this long.
    static constexpr double catchUpMs = 3000;

    explicit MusicSync(MusicPlayer &player, QObject *parent = nullptr);

    void setFrames(const QList<ActionInfo> &frames);
    // Where the sound starts on the group's axis.
    void setOffset(qint64 offsetMs) { m_offset = offsetMs; }

    bool isRunning() const { return m_running; }
    // The group's time the music stands at (its position plus the offset).
    qint64 groupPosition() const;
    // The last drift measured: music minus robot, in ms (positive: the music is ahead).
    qint64 drift() const { return m_drift; }
    qint64 largestDrift() const { return m_largest; }

public Q_SLOTS:
    // The robot reached row (the table row) ageMs ago (how long the report took from the
    // line to here); the first report of a run starts the music where the robot is now.
    void frameReported(int row, qint64 ageMs = 0);
    // A looping run starts its group again: so does the music.
    void restarted();
    // The run ended or was stopped.
    void ended();

Q_SIGNALS:
    void started();
    void driftMeasured(int row, qint64 driftMs);
    // The drift passed the tolerance and the music was moved to the robot.
    void corrected(int row, qint64 driftMs);
    void stopped();

private:
    MusicPlayer &m_player;
    FrameTimeline m_timeline;
    qint64 m_offset = 0;
    bool m_running = false;
    qint64 m_drift = 0;
    qint64 m_largest = 0;
};
