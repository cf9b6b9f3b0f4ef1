#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>

#include "cli/cli_text.h"
#include "engine/robotsession.h"

// Waits in the event loop until the session answers: the command line asks through the
// session only and hears its signals here. On a terminal, a wait that lasts says what it
// waits for.
class CliWait
{
public:
    static constexpr int noteAfterMs = 2000;
    static constexpr int timedOut = -1;

    // waitingFor: the line shown on stderr (a terminal only) once the wait has lasted
    // noteAfterMs; empty: none.
    explicit CliWait(RobotSession &session, const QString &waitingFor = QString()) : m_session(session)
    {
        if (!waitingFor.isEmpty() && CliText::isTerminal(stderr)) {
            m_note.setSingleShot(true);
            m_note.setInterval(noteAfterMs);
            QObject::connect(&m_note, &QTimer::timeout, &m_loop, [waitingFor] { CliText::err(waitingFor); });
        }
    }

    // slot runs on each emission of the session's signal; it ends the wait with finish().
    template <typename Signal, typename Slot> CliWait &on(Signal signal, Slot slot)
    {
        QObject::connect(&m_session, signal, &m_loop, slot);
        return *this;
    }
    void finish(int status = 0) { m_loop.exit(status); }

    // The status given to finish(), or timedOut after boundMs (negative: no bound).
    int exec(int boundMs = -1)
    {
        QTimer bound;
        if (boundMs >= 0) {
            bound.setSingleShot(true);
            QObject::connect(&bound, &QTimer::timeout, &m_loop, [this] { m_loop.exit(timedOut); });
            bound.start(boundMs);
        }
        if (m_note.interval() > 0)
            m_note.start();
        const int status = m_loop.exec();
        m_note.stop();
        return status;
    }

private:
    RobotSession &m_session;
    QEventLoop m_loop;
    QTimer m_note;
};
