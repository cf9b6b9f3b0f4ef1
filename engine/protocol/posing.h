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
    // The robot's pose is no longer known (a new connection): the next pose sends every servo.
    void forget() { m_sent.clear(); }

private:
    QList<int> m_sent;
};
