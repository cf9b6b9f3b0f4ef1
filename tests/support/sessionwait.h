#pragma once

#include <QSignalSpy>
#include <QString>

#include <optional>

#include "engine/robotsession.h"

// Waiting for the session's answers in a test: each asks through the session and waits for
// the signal that answers it, with a generous bound for a loaded machine.
namespace SessionWait {

constexpr int boundMs = 20000;

// Opens the port without the handshake; the open's outcome.
inline SerialLink::OpenResult open(RobotSession &session, const QString &port)
{
    QSignalSpy opened(&session, &RobotSession::opened);
    session.connectTo(port, false);
    if (!opened.wait(boundMs))
        return SerialLink::OpenResult{false, QStringLiteral("no answer to the open"), SerialLink::OpenFailure::Other};
    return opened.constLast().at(1).value<SerialLink::OpenResult>();
}

// Everything asked before has run and its statements have left; false when no answer came.
inline bool sync(RobotSession &session, int ms = boundMs)
{
    QSignalSpy synced(&session, &RobotSession::synced);
    const int request = session.sync();
    for (;;) {
        for (const QList<QVariant> &arguments : synced) {
            if (arguments.at(0).toInt() == request)
                return true;
        }
        if (!synced.wait(ms))
            return false;
    }
}

// One statement read until the prompt or timeoutMs; nothing when the port failed.
inline std::optional<ConsoleReply> ask(RobotSession &session, const QString &statement, int timeoutMs)
{
    QSignalSpy answered(&session, &RobotSession::answered);
    const int request = session.ask(statement, timeoutMs);
    for (;;) {
        for (const QList<QVariant> &arguments : answered) {
            if (arguments.at(0).toInt() == request) {
                if (!arguments.at(1).toBool())
                    return std::nullopt;
                return arguments.at(2).value<ConsoleReply>();
            }
        }
        if (!answered.wait(timeoutMs + boundMs))
            return std::nullopt;
    }
}

// Closes the port and waits until it is closed.
inline bool close(RobotSession &session)
{
    QSignalSpy closed(&session, &RobotSession::closed);
    session.disconnectFromRobot();
    return closed.wait(boundMs);
}

} // namespace SessionWait
