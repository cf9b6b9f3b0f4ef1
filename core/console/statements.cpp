/*
 * Builds the Python statements typed into the robot's console, as plain text without a line end;
 * sending them is left to the caller. Statements that use qzbot work only after the import and
 * then the creation of that object have run there.
 */
#include "core/console/statements.h"

namespace Console {

QString defaultPose()
{
    return QStringLiteral("qzbot.set_default_pose(duration = 500)");
}

QString importControlModule()
{
    return QStringLiteral("from QZ_Strider import Strider");
}

QString createControlObject()
{
    return QStringLiteral("qzbot = Strider(duration = 500)");
}

QString readPositions()
{
    return QStringLiteral("qzbot.read_all_servo()");
}

QString missingObjectError()
{
    return QStringLiteral("NameError");
}

QString setServo(int servo, int value)
{
    return QStringLiteral("qzbot.set_servo(%1,%2,300)").arg(servo).arg(value);
}

// v[0] goes to servo 1. The list of eight results is never empty, so "and None" makes the call
// yield None, which the console does not print.
QString defineStreamPose()
{
    // One line, no compound statement: the console answers it with a plain prompt. Each servo
    // moves over 50 ms, the time between two poses of the stream.
    return QStringLiteral("_sp=lambda v:[qzbot.set_servo(i+1,v[i],50) for i in range(8)] and None");
}

// Needs _sp defined in the console first. The count is not checked here: _sp raises IndexError
// below eight values and ignores those beyond.
QString streamPose(const QList<int> &eightValues)
{
    QString text = QStringLiteral("_sp([");
    for (int i = 0; i < eightValues.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QString::number(eightValues.at(i));
    }
    return text + QStringLiteral("])");
}

QString setOffset(int servo, int value)
{
    return QStringLiteral("qzbot.set_offset(%1,%2)").arg(servo).arg(value);
}

QString setAngleOffset(int value)
{
    return QStringLiteral("qzbot.set_angleoffset(%1)").arg(value);
}

namespace {
// Negative zero equals 0.0, so it is written "0.0" without a sign; 12.34 becomes "12.3".
QString legCoordinate(double value)
{
    return QString::number(value == 0.0 ? 0.0 : value, 'f', 1);
}
} // namespace

QString moveLeg(int leg, double x, double z)
{
    return QStringLiteral("qzbot.leg_set_ik(%1,[%2,0,%3],500)")
        .arg(QString::number(leg), legCoordinate(x), legCoordinate(z));
}

QString readOffsets()
{
    return QStringLiteral("qzbot.read_all_offset()");
}

QString saveOffsets()
{
    return QStringLiteral("qzbot.save_offset()");
}

QString runStored(int slot)
{
    // Slot 3 gives qzbot.action_run('3'), a string without the ".rob" ending.
    return QStringLiteral("qzbot.action_run('%1')").arg(slot);
}

QString runOnline()
{
    return QStringLiteral("qzbot.action_run(\"runonline\")");
}

QString stop()
{
    return QStringLiteral("qzbot.stop_action()");
}

QString onlineFileName()
{
    return QStringLiteral("runonline.rob");
}

QString interrupt()
{
    return QString(QChar(0x03));
}

QString importOs()
{
    return QStringLiteral("import os");
}

} // namespace Console
