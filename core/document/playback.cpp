/*
 * Turns frame durations into cumulative start times and runs a clock-driven position over them.
 * While playing, a tick adds the scaled time since a stored base to that base, looks up the row in
 * the timeline, and reports rows before position and pose. A change of clock, frames, speed or
 * loop first counts the time played under the old settings and then takes a new base, or that time
 * would be counted again under the new ones. The pose is worked out on request, not stored.
 */
#include "core/document/playback.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 largest = std::numeric_limits<qint64>::max();

qint64 saturatingAdd(qint64 a, qint64 b)
{
    // Both are never negative here.
    return a > largest - b ? largest : a + b;
}

} // namespace

// ---- FrameTimeline ----

FrameTimeline::FrameTimeline(const QList<ActionInfo> &frames)
{
    m_starts.reserve(std::size_t(frames.size()) + 1);
    // m_starts already holds 0, so each frame appends its own end: durations 100, 0 and 200 give
    // 0, 100, 100, 300.
    for (const ActionInfo &frame : frames)
        m_starts.push_back(saturatingAdd(m_starts.back(), std::max<qint64>(frame.duration, 0)));
}

qint64 FrameTimeline::start(int row) const
{
    if (row <= 0)
        return 0;
    return m_starts[std::size_t(std::min(row, frameCount()))];
}

qint64 FrameTimeline::end(int row) const
{
    return start(row + 1);
}

int FrameTimeline::rowAt(qint64 position) const
{
    const int count = frameCount();
    if (count == 0)
        return -1;
    if (position >= total())
        return count - 1;
    // The last entry is the total, not a frame's start, so the search leaves it out. With starts
    // 0, 100, 100 and position 100, upper_bound passes both 100s and the result is row 2, not the
    // row of no time before it. A negative position gives row 0.
    const auto frameStarts = m_starts.end() - 1;
    const auto after = std::upper_bound(m_starts.begin(), frameStarts, position);
    return std::max(int(after - m_starts.begin()) - 1, 0);
}

double FrameTimeline::progress(int row, qint64 position) const
{
    const qint64 s = start(row);
    const qint64 e = end(row);
    if (e <= s || position >= e)
        return 1.0;
    if (position <= s)
        return 0.0;
    return double(position - s) / double(e - s);
}

// ---- GroupPlayback ----

GroupPlayback::GroupPlayback(QObject *parent) : QObject(parent)
{
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.elapsed(); };
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(tickIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GroupPlayback::tick);
}

void GroupPlayback::setClock(Clock clock)
{
    // The old clock must be read before it is replaced: two clocks need not share a zero, so a
    // difference between their readings means nothing.
    catchUp();
    m_clock = std::move(clock);
    rebase();
}

void GroupPlayback::setFrames(const QList<ActionInfo> &frames)
{
    catchUp();
    m_frames = frames;
    m_timeline = FrameTimeline(m_frames);
    const int count = m_frames.size();
    m_startRow = std::clamp(m_startRow, 0, std::max(count - 1, 0));
    if (count == 0 || m_state == Stopped) {
        // stop() reports the new position even when already stopped.
        stop();
        return;
    }
    m_position = std::min(m_position, m_timeline.total());
    if (m_entryRow >= count)
        m_entryRow = -1;
    // Both ends count as inside: after a step the position sits on end(m_row), which rowAt would
    // give to the following row.
    const bool rowStillHolds =
        m_row >= 0 && m_row < count && m_timeline.start(m_row) <= m_position && m_position <= m_timeline.end(m_row);
    if (!rowStillHolds) {
        m_row = m_timeline.rowAt(m_position);
        emit rowPlaying(m_row);
    }
    rebase();
    emit positionChanged(m_position);
    emit poseChanged();
}

void GroupPlayback::setStartRow(int row)
{
    m_startRow = std::clamp(row, 0, std::max(int(m_frames.size()) - 1, 0));
    if (m_state == Stopped && m_position != m_timeline.start(m_startRow)) {
        m_position = m_timeline.start(m_startRow);
        emit positionChanged(m_position);
    }
}

void GroupPlayback::setOriginPose(const ServoPose &pose)
{
    if (pose == m_origin)
        return;
    m_origin = pose;
    if (m_state == Stopped)
        emit poseChanged();
}

void GroupPlayback::setLoop(bool loop)
{
    if (loop == m_loop)
        return;
    // The pass under way is counted from here on, so that it ends where it would have.
    catchUp();
    m_loop = loop;
    // With a total of 1000 and 2300 ms since the base, the position is 300, two passes on; if the
    // old base stayed, switching the loop off would end the group at once.
    rebase();
}

void GroupPlayback::setSpeed(double speed)
{
    // std::clamp would let NaN through to every later position, so NaN counts as normal speed.
    const double clamped = std::isnan(speed) ? 1.0 : std::clamp(speed, minimumSpeed, maximumSpeed);
    if (clamped == m_speed)
        return;
    // Time played so far counts at the old speed.
    if (m_state == Playing)
        tick();
    m_speed = clamped;
    rebase();
}

ServoPoseF GroupPlayback::pose() const
{
    if (m_state == Stopped || m_row < 0 || m_row >= m_frames.size())
        return PoseMath::toPoseF(m_origin);
    return PoseMath::interpolate(fromPose(m_row), PoseMath::toPoseF(m_frames.at(m_row).servoPos),
                                 m_timeline.progress(m_row, m_position));
}

ServoPoseF GroupPlayback::fromPose(int row) const
{
    // Tested before the row number: a run started at row 3 first moves from the origin, but after
    // a wrap, which clears m_entryRow, row 3 moves from row 2's target.
    if (row == m_entryRow)
        return PoseMath::toPoseF(m_playOrigin);
    if (row == 0)
        return PoseMath::toPoseF(m_pass > 0 ? m_frames.last().servoPos : m_playOrigin);
    return PoseMath::toPoseF(m_frames.at(row - 1).servoPos);
}

void GroupPlayback::play()
{
    if (m_frames.isEmpty() || m_state == Playing)
        return;
    // A seek to the very end counts as finished too, so play then begins again at the start row.
    const bool finished = m_state == Paused && m_position >= m_timeline.total() && m_row == m_frames.size() - 1;
    if (m_state == Stopped || finished)
        beginAtStartRow();
    rebase();
    setState(Playing);
    emit positionChanged(m_position);
    emit poseChanged();
}

void GroupPlayback::beginAtStartRow()
{
    m_pass = 0;
    m_entryRow = m_startRow;
    m_position = m_timeline.start(m_startRow);
    // One row before the start, so that advanceTo reports the start row as well. Durations 0, 0,
    // 500 from row 0 report rows 0, 1 and 2 at once.
    m_row = m_startRow - 1;
    advanceTo(std::max(m_startRow, m_timeline.rowAt(m_position)));
}

void GroupPlayback::pause()
{
    if (m_state != Playing)
        return;
    catchUp();
    setState(Paused);
}

void GroupPlayback::togglePlay()
{
    if (m_state == Playing)
        pause();
    else
        play();
}

void GroupPlayback::stop()
{
    m_timer.stop();
    m_pass = 0;
    m_entryRow = -1;
    m_row = -1;
    m_position = m_timeline.start(m_startRow);
    setState(Stopped);
    emit positionChanged(m_position);
    emit poseChanged();
}

void GroupPlayback::catchUp()
{
    if (m_state == Playing)
        tick();
}

void GroupPlayback::stepNext()
{
    if (m_frames.isEmpty())
        return;
    catchUp();
    if (m_state == Stopped)
        beginAtStartRow();
    const int before = m_row;
    // Durations 100 and 200 at position 40: the first step goes to 100 and stays on row 0, the
    // second goes to 300 on row 1.
    if (m_position < m_timeline.end(m_row)) {
        m_position = m_timeline.end(m_row);
    } else if (m_row + 1 < m_frames.size()) {
        ++m_row;
        m_entryRow = -1;
        m_position = m_timeline.end(m_row);
    } else if (m_loop) {
        ++m_pass;
        m_row = 0;
        m_entryRow = -1;
        m_position = m_timeline.end(0);
    }
    setState(Paused);
    if (m_row != before)
        emit rowPlaying(m_row);
    emit positionChanged(m_position);
    emit poseChanged();
}

void GroupPlayback::stepPrevious()
{
    if (m_frames.isEmpty())
        return;
    catchUp();
    if (m_state == Stopped)
        beginAtStartRow();
    const int before = m_row;
    if (m_row > 0) {
        --m_row;
        m_entryRow = -1;
        m_position = m_timeline.end(m_row);
    } else {
        m_row = 0;
        m_position = 0;
    }
    setState(Paused);
    if (m_row != before)
        emit rowPlaying(m_row);
    emit positionChanged(m_position);
    emit poseChanged();
}

void GroupPlayback::seek(qint64 position)
{
    if (m_frames.isEmpty())
        return;
    m_position = std::clamp<qint64>(position, 0, m_timeline.total());
    // After a jump, a row other than the first moves from the frame before it, even if play
    // entered there.
    m_entryRow = -1;
    if (m_state == Stopped) {
        m_pass = 0;
        setState(Paused);
    }
    const int row = m_timeline.rowAt(m_position);
    if (row != m_row) {
        m_row = row;
        emit rowPlaying(m_row);
    }
    rebase();
    emit positionChanged(m_position);
    emit poseChanged();
}

void GroupPlayback::tick()
{
    if (m_state != Playing)
        return;
    const qint64 total = m_timeline.total();
    const qint64 elapsed = std::max<qint64>(m_clock() - m_baseClock, 0);
    const double played = double(elapsed) * m_speed;
    // Truncated: a row is never reported before its time.
    const qint64 advance = played >= double(largest) ? largest : qint64(played);
    const qint64 raw = saturatingAdd(m_basePosition, advance);
    const int last = m_frames.size() - 1;

    // A looping group whose frames take no time ends here too; the modulo below would divide by
    // zero.
    if (raw >= total && !(m_loop && total > 0)) {
        advanceTo(last);
        m_position = total;
        m_timer.stop();
        setState(Paused);
        emit positionChanged(m_position);
        emit poseChanged();
        // Emitted last, when the state is already Paused at the end, so that a slot calling play()
        // starts the group over.
        emit finished();
        return;
    }

    qint64 position = raw;
    if (m_loop && total > 0) {
        position = raw % total;
        // Counted from the base's pass, because raw is measured from the base at each tick: a
        // total of 1000 and raw 2300 give position 300, two passes on.
        const qint64 pass = m_basePass + raw / total;
        if (pass > m_pass) {
            // Passes skipped whole within one tick are not reported row by row.
            advanceTo(last);
            m_pass = pass;
            m_entryRow = -1;
            // advanceTo only moves forward, so the row goes back before row 0 for the new pass to
            // be reported.
            m_row = -1;
        }
    }
    m_position = position;
    advanceTo(m_timeline.rowAt(m_position));
    emit positionChanged(m_position);
    emit poseChanged();
}

void GroupPlayback::setState(State state)
{
    if (state == Playing)
        m_timer.start();
    else
        m_timer.stop();
    if (state == m_state)
        return;
    // Recorded before m_state changes, and only on leaving Stopped: pausing and resuming keeps the
    // origin the run began with.
    if (m_state == Stopped)
        m_playOrigin = m_origin;
    m_state = state;
    emit stateChanged(m_state);
}

void GroupPlayback::advanceTo(int row)
{
    while (m_row < row) {
        ++m_row;
        emit rowPlaying(m_row);
    }
}

void GroupPlayback::rebase()
{
    m_basePosition = m_position;
    m_baseClock = m_clock();
    m_basePass = m_pass;
}
