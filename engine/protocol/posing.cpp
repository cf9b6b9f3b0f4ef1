#include "engine/protocol/posing.h"

#include "core/console/statements.h"

QStringList Posing::statementsFor(const QList<int> &pose)
{
    QStringList statements;
    if (pose.size() != servoCount)
        return statements;
    // One short statement per pose: a function the robot is given once per connection sets
    // all eight servos in one call.
    if (!m_defined) {
        statements << Console::defineStreamPose();
        m_defined = true;
    }
    statements << Console::streamPose(pose);
    return statements;
}
