#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include "core/console/runfollower.h"

class ConsoleChannel;

// Follows a running group, stored or online, one read at a time: the owner calls step()
// again and again (letting other work run between two steps) until it reports an end.
class RunMonitor
{
public:
    enum class Kind {
        Stored, // the console prompts again once the group has started; no frame after the
                // prompt for long means nothing runs
        Online, // the run statement of an uploaded group; silence past its longest frame
                // and then some means the robot does not run it
    };
    enum class End {
        None,       // still running
        Finished,   // the robot reported the end of the group
        Failed,     // the console printed an error line (errorLine)
        NotStarted, // stored: the console prompted again and no frame followed
        Silent,     // online: nothing from the robot for too long
        PortLost,   // the port failed
    };
    struct Step
    {
        QList<int> rows; // the table rows of the frames reached, in order
        End end = End::None;
        QString errorLine;
        bool quiet = false; // the read brought nothing: the next step may wait a little
    };

    // longestFrameMs: for an online run, the longest frame of its group.
    explicit RunMonitor(Kind kind, qint64 longestFrameMs = 0);

    // One read of the channel, judged.
    Step step(ConsoleChannel &channel);
    // What one read brought, judged (step() without the channel).
    Step feed(const QByteArray &bytes);
    // A looping online run starts its next pass: nothing of the pass that ended counts.
    void restart();

private:
    Kind m_kind;
    qint64 m_silenceLimitMs;
    RunFollower m_follower;
    bool m_started = false;
    QElapsedTimer m_sincePrompt;
    QElapsedTimer m_quiet;
};
