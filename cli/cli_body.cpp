/*
 * Computes eight servo values from a height and three angles, then prints them or sets them on a
 * robot. The options and the pose are checked before a port is chosen, so a refused pose opens
 * nothing. On the robot one session goes through fixed steps: connect, make sure of the control
 * object, type the statements, await the reply to the last. Each step that waits has a CliWait in
 * a block of its own, finished by the handler of the matching signal, and a failed step ends the
 * command.
 */
#include "cli/cli_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringList>

#include <cmath>

#include "cli/cli_ports.h"
#include "cli/cli_text.h"
#include "cli/cli_webrepl.h"
#include "cli/cli_wait.h"
#include "core/console/statements.h"
#include "core/motion/bodypose.h"
#include "engine/robotsession.h"

namespace {

constexpr int robotFailed = 1;
constexpr int usageError = 2;
constexpr int portFailed = 3;

// Reads --NAME as a number within -limit..limit into value; false with the message printed.
bool readNumber(const CliArguments &arguments, const CliText &text, const char *name, double limit, double *value)
{
    const QString option = QLatin1String(name);
    // An option left out is no failure: value keeps what the pose started with.
    if (!arguments.has(option))
        return true;
    const QString typed = QStringLiteral("--") + option;
    const QString given = arguments.value(option);
    bool ok = false;
    const double number = QLocale::c().toDouble(given.trimmed(), &ok);
    // Without this a nan would get through, as the limit test below is false for it, and end up in
    // the servo calculation.
    if (!ok || !std::isfinite(number)) {
        CliText::err(text.message(QStringLiteral("cli_bad_number")).arg(typed, given));
        return false;
    }
    // The limit itself is allowed on either side: with a limit of 20, -20 passes and 20.5 does
    // not.
    if (std::abs(number) > limit) {
        CliText::err(text.message(QStringLiteral("cli_body_out_of_limits"))
                         .arg(typed, QLocale::c().toString(-limit), QLocale::c().toString(limit)));
        return false;
    }
    *value = number;
    return true;
}

// Sets the eight servos, the last statement confirmed: 0, or the exit status with the reason.
int setOnRobot(const QString &device, const ServoPose &values, const CliText &text)
{
    RobotSession session;
    const QString waiting = text.message(QStringLiteral("cli_waiting"), device);
    // Settled before the session connects; without an answer the command ends with the status of a
    // port that failed.
    const std::optional<QString> password = CliWebRepl::password(device, text);
    if (!password)
        return portFailed;
    // Declared outside the block because it is read after the wait object is gone.
    SerialLink::OpenResult opened;
    {
        CliWait wait(session, waiting);
        wait.on(&RobotSession::opened, [&](const QString &, const SerialLink::OpenResult &result) {
            opened = result;
            wait.finish();
        });
        session.connectTo(device, false, *password);
        wait.exec();
    }
    if (!opened.ok) {
        CliText::err(CliWebRepl::openFailure(device, opened, text));
        return portFailed;
    }
    // As the pose command: the control object is made where the console lacks it.
    bool ready = false;
    {
        CliWait wait(session, waiting);
        wait.on(&RobotSession::controlObjectChecked, [&](bool checked, const QList<int> &) {
            ready = checked;
            wait.finish();
        });
        session.ensureControlObject();
        wait.exec();
    }
    // From here on the port is open, so each way out passes through shutdownAndWait.
    if (!ready) {
        CliText::err(text.message(QStringLiteral("cli_no_reply"), device));
        session.shutdownAndWait();
        return robotFailed;
    }
    // Servos count from 1 and the array from 0: servo 1 takes values[0], servo 7 takes values[6].
    // The eighth goes out through ask, so that its reply can be awaited.
    for (int servo = 1; servo < 8; ++servo)
        session.write(Console::setServo(servo, values[std::size_t(servo - 1)]));
    // Requests run in order: once the last is answered, every one before it has been typed.
    std::optional<ConsoleReply> reply;
    {
        CliWait wait(session, waiting);
        // The handler compares request numbers, so the number has to exist before it is attached;
        // this relies on the answer being signalled after ask has returned.
        const int request = session.ask(Console::setServo(8, values[7]), Console::Wait::quickReply);
        wait.on(&RobotSession::answered, [&](int answered, bool replied, const ConsoleReply &got) {
            // An answer to another request must not end the wait.
            if (answered != request)
                return;
            if (replied)
                reply = got;
            wait.finish();
        });
        wait.exec();
    }
    int status = 0;
    // No reply and an unfinished one count alike; just a complete reply is searched for an error
    // line.
    if (!reply || !reply->complete()) {
        CliText::err(text.message(QStringLiteral("cli_no_reply"), device));
        status = robotFailed;
    } else if (const QString error = reply->errorLine(); !error.isEmpty()) {
        CliText::err(text.message(QStringLiteral("cli_robot_error"), error));
        status = robotFailed;
    }
    session.shutdownAndWait();
    return status;
}

} // namespace

namespace CliBody {

int run(const CliArguments &arguments, const CliText &text)
{
    if (!arguments.values.isEmpty()) {
        CliText::err(usageOf(*arguments.command, text));
        return usageError;
    }
    Motion::BodyPose pose;
    using namespace Motion::BodyLimits;
    // The chain stops at the first bad option, so one message is printed. An option's limit holds
    // in both directions, and the three angles share one.
    if (!readNumber(arguments, text, "height", maxHeightMm, &pose.heightMm) ||
        !readNumber(arguments, text, "pitch", maxAngleDegrees, &pose.pitchDegrees) ||
        !readNumber(arguments, text, "roll", maxAngleDegrees, &pose.rollDegrees) ||
        !readNumber(arguments, text, "yaw", maxAngleDegrees, &pose.yawDegrees))
        return usageError;
    const Motion::BodyPoseResult result = Motion::bodyPoseServos(pose);
    if (!result.ok()) {
        CliText::err(text.message(QStringLiteral("cli_body_unreachable"))
                         .arg(*result.unreachableServo)
                         .arg(result.unreachableValue));
        return usageError;
    }
    // Ends before a port is chosen, so it works with no robot attached. The values stand in servo
    // order, 1 to 8.
    if (arguments.has(QStringLiteral("print"))) {
        if (arguments.json) {
            QJsonArray array;
            for (const int value : result.values)
                array.append(value);
            CliText::out(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        } else {
            QStringList numbers;
            for (const int value : result.values)
                numbers << QString::number(value);
            CliText::out(numbers.join(QLatin1Char(' ')));
        }
        return 0;
    }
    const CliPorts::Choice port = CliPorts::choose(arguments.port, text);
    // An empty device means that no port could be settled on; the status is that of a usage error,
    // since no opening was tried.
    if (port.device.isEmpty()) {
        CliText::err(port.error);
        return usageError;
    }
    return setOnRobot(port.device, result.values, text);
}

} // namespace CliBody
