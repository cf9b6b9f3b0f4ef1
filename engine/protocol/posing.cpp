#include "engine/protocol/posing.h"

#include "core/console/statements.h"

QStringList Posing::statementsFor(const QList<int> &pose)
{
    QStringList statements;
    if (pose.size() != servoCount)
        return statements;
    for (int i = 0; i < servoCount; ++i) {
        if (m_sent.size() == servoCount && m_sent.at(i) == pose.at(i))
            continue;
        statements << Console::setServo(i + 1, pose.at(i));
    }
    m_sent = pose;
    return statements;
}
