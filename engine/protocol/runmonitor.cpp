/*
 * Turns what one channel read brought into a verdict on the running group: step() reads, feed()
 * hands the bytes to the follower and maps its events to rows and an end. Two clocks judge the
 * absence of news: m_quiet, started again by each read that brings bytes, and m_sincePrompt,
 * started by the first prompt.
 */
#include "engine/protocol/runmonitor.h"

#include <optional>

#include "core/console/statements.h"
#include "engine/protocol/consolechannel.h"

// The silence clock runs from construction, so an online run that never sends a byte still ends as
// Silent.
RunMonitor::RunMonitor(Kind kind, qint64 longestFrameMs)
    : m_kind(kind), m_silenceLimitMs(longestFrameMs + Console::Wait::runSilence)
{
    m_quiet.start();
}

void RunMonitor::restart()
{
    m_follower = RunFollower();
    m_started = false;
    m_sincePrompt.invalidate();
    m_quiet.start();
}

RunMonitor::Step RunMonitor::step(ConsoleChannel &channel)
{
    if (!channel.isOpen()) {
        Step lost;
        lost.end = End::PortLost;
        return lost;
    }
    const std::optional<QByteArray> bytes = channel.read();
    if (!bytes) {
        Step lost;
        lost.end = End::PortLost;
        return lost;
    }
    return feed(*bytes);
}

RunMonitor::Step RunMonitor::feed(const QByteArray &bytes)
{
    Step step;
    if (bytes.isEmpty()) {
        step.quiet = true;
        if (m_kind == Kind::Online && m_quiet.elapsed() > m_silenceLimitMs)
            step.end = End::Silent;
        if (m_kind == Kind::Stored && !m_started && m_sincePrompt.isValid() &&
            m_sincePrompt.elapsed() > Console::Wait::runStart)
            step.end = End::NotStarted;
        return step;
    }
    m_quiet.start();
    for (const RunFollower::Event &event : m_follower.feed(bytes)) {
        switch (event.kind) {
        case RunFollower::Event::Frame:
            m_started = true;
            step.rows << event.row;
            break;
        case RunFollower::Event::End:
            step.end = End::Finished;
            return step;
        case RunFollower::Event::Error:
            step.end = End::Failed;
            step.errorLine = event.text;
            return step;
        case RunFollower::Event::Prompt:
            // Only the first prompt starts the clock; restarting it on later ones would put
            // NotStarted off each time.
            if (!m_sincePrompt.isValid())
                m_sincePrompt.start();
            break;
        }
    }
    // Judged after a read with bytes as well, since output without a frame does not show that the
    // group runs.
    if (m_kind == Kind::Stored && !m_started && m_sincePrompt.isValid() &&
        m_sincePrompt.elapsed() > Console::Wait::runStart)
        step.end = End::NotStarted;
    return step;
}
