/*
 * Steers the music player by comparing its position with each frame the robot reports. The first
 * valid report starts the music; later ones adjust its rate, or move it when the drift exceeds the
 * tolerance. Group time is the player's position plus m_offset.
 */
#include "engine/audio/musicsync.h"

#include <algorithm>
#include <cstdlib>

#include "engine/audio/musicplayer.h"

MusicSync::MusicSync(MusicPlayer &player, QObject *parent) : QObject(parent), m_player(player) {}

void MusicSync::setFrames(const QList<ActionInfo> &frames)
{
    m_timeline = FrameTimeline(frames);
}

qint64 MusicSync::groupPosition() const
{
    return m_player.position() + m_offset;
}

void MusicSync::frameReported(int row, qint64 ageMs)
{
    if (row < 0 || row >= m_timeline.frameCount())
        return;
    // A report older than its frame says nothing of where the robot is within it.
    const qint64 robot = m_timeline.start(row) + std::clamp<qint64>(ageMs, 0, m_timeline.end(row) - m_timeline.start(row));
    if (!m_running) {
        // A run followed from its middle starts the music where the robot is.
        m_running = true;
        m_drift = 0;
        m_largest = 0;
        m_player.setRate(1.0);
        // With offset 500 and the robot at 200, play starts at -300: 300 ms of silence first.
        m_player.play(robot - m_offset);
        emit started();
        return;
    }
    m_drift = groupPosition() - robot;
    m_largest = std::max(m_largest, std::abs(m_drift));
    emit driftMeasured(row, m_drift);
    if (std::abs(m_drift) > driftTolerance) {
        const qint64 drift = m_drift;
        m_player.setRate(1.0);
        m_player.play(robot - m_offset);
        emit corrected(row, drift);
        return;
    }
    // Music 30 ms ahead plays at 1 - 30/3000 = 0.99; from 60 ms on, the limit holds it at 0.98.
    m_player.setRate(1.0 + std::clamp(-double(m_drift) / catchUpMs, -maxRateChange, maxRateChange));
}

void MusicSync::restarted()
{
    if (!m_running)
        return;
    m_player.play(-m_offset);
}

void MusicSync::ended()
{
    if (!m_running)
        return;
    m_running = false;
    m_player.stop();
    emit stopped();
}
