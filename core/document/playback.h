#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

#include "core/document/actioninfo.h"
#include "core/document/posemath.h"

// The frames of a group laid out in time, in milliseconds: frame k moves during
// [start(k), end(k)), and start(k) is the sum of the durations before it. Zero and
// negative durations take no time; sums that would pass the largest 64-bit value stop there.
class FrameTimeline
{
public:
    FrameTimeline() = default;
    explicit FrameTimeline(const QList<ActionInfo> &frames);

    int frameCount() const { return int(m_starts.size()) - 1; }
    qint64 start(int row) const;
    qint64 end(int row) const;
    qint64 total() const { return m_starts.back(); }

    // The frame moving at a position: the last frame starting at or before it, so frames
    // of no time are passed over. At or after the end, the last frame; -1 when empty.
    int rowAt(qint64 position) const;
    // How far frame row has moved at position, 0..1; 1 for a frame of no time.
    double progress(int row, qint64 position) const;

private:
    std::vector<qint64> m_starts{0}; // one more than the frames: the last is the total
};

// Plays a group on screen at the robot's pace: it only computes poses and reports them.
// Positions come from the clock and the timeline (position = where play began + elapsed
// time x speed), never from summed ticks, so a late tick costs no time.
class GroupPlayback : public QObject
{
    Q_OBJECT
public:
    enum State { Stopped, Playing, Paused };
    Q_ENUM(State)

    // A monotonic clock in milliseconds.
    using Clock = std::function<qint64()>;

    static constexpr double minimumSpeed = 0.25;
    static constexpr double maximumSpeed = 4.0;
    static constexpr int tickIntervalMs = 16;

    explicit GroupPlayback(QObject *parent = nullptr);

    // Tests drive time themselves; the default is a QElapsedTimer.
    void setClock(Clock clock);

    // Frames are copied; a change while playing keeps the position where it still exists.
    void setFrames(const QList<ActionInfo> &frames);
    const QList<ActionInfo> &frames() const { return m_frames; }
    const FrameTimeline &timeline() const { return m_timeline; }

    // The row a play from the stopped state begins with (clamped to the frames).
    void setStartRow(int row);
    int startRow() const { return m_startRow; }

    // Where the robot stands before the group: shown while stopped, and the first frame
    // played moves from where it was when play began.
    void setOriginPose(const ServoPose &pose);
    ServoPose originPose() const { return m_origin; }

    // At the end a looping group goes on with its first frame, moving from the last one.
    void setLoop(bool loop);
    bool loop() const { return m_loop; }

    // Clamped to minimumSpeed..maximumSpeed.
    void setSpeed(double speed);
    double speed() const { return m_speed; }

    State state() const { return m_state; }
    // The frame moving or last reached; -1 when stopped.
    int row() const { return m_row; }
    qint64 position() const { return m_position; }
    // The pose shown: the origin when stopped, else the pose at the position.
    ServoPoseF pose() const;

public Q_SLOTS:
    // From Stopped, or from a finished group, play begins at the start row.
    void play();
    void pause();
    void togglePlay();
    void stop();
    // Steps pause and show a frame's target: next completes the frame moving, or goes on
    // to the next one's target; previous goes to the previous frame's target.
    void stepNext();
    void stepPrevious();
    void seek(qint64 position);
    // Recomputes the position from the clock; the timer calls it while playing.
    void tick();

Q_SIGNALS:
    void stateChanged(GroupPlayback::State state);
    // Every row in the order played, including frames of no time passed within one tick.
    void rowPlaying(int row);
    void positionChanged(qint64 position);
    void poseChanged();
    // A group without loop reached its end; the state is Paused there.
    void finished();

private:
    void setState(State state);
    // Reports every row after the current one up to row, in order.
    void advanceTo(int row);
    void beginAtStartRow();
    // Brings the position up to the clock while playing.
    void catchUp();
    void rebase();
    ServoPoseF fromPose(int row) const;

    QList<ActionInfo> m_frames;
    FrameTimeline m_timeline;
    ServoPose m_origin = PoseMath::straightPose();
    // The origin when play left the stopped state: the live pose may change meanwhile.
    ServoPose m_playOrigin = PoseMath::straightPose();
    QElapsedTimer m_elapsed;
    Clock m_clock;
    QTimer m_timer;

    State m_state = Stopped;
    bool m_loop = false;
    double m_speed = 1.0;
    int m_startRow = 0;
    int m_row = -1;
    qint64 m_position = 0;
    // How often the group has wrapped since play began: after a wrap the first frame
    // moves from the last one rather than from the origin.
    qint64 m_pass = 0;
    // The row entered first when play began: it moves from the origin, whatever precedes it.
    int m_entryRow = -1;

    // The position and clock reading the current stretch of play is computed from.
    qint64 m_basePosition = 0;
    qint64 m_baseClock = 0;
    qint64 m_basePass = 0;
};
