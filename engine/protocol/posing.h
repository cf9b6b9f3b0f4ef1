#pragma once

#include <QList>
#include <QStringList>

// Live posing: the statements that bring the robot from the pose last sent to a new one,
// one per servo whose value changed, in servo order. A pose streamed faster than the line
// takes it is sent as the latest one only; the servos it leaves as they were cost nothing.
class Posing
{
public:
    static constexpr int servoCount = 8;
    // Nothing for a list that is not eight values.
    QStringList statementsFor(const QList<int> &pose);
    // A new connection: the robot has to be given the pose function again.
    void forget() { m_defined = false; }

private:
    bool m_defined = false;
};
