#include "engine/protocol/handshake.h"

#include "core/console/replylist.h"
#include "core/console/statements.h"
#include "engine/protocol/consolechannel.h"

namespace {
constexpr int servoCount = 8;

// A list read after the statement's echo; bytes that are not UTF-8 make no usable list.
std::optional<QList<int>> listOf(const std::optional<ConsoleReply> &reply, const QString &statement)
{
    if (!reply || !reply->utf8() || reply->tooLong())
        return std::nullopt;
    return replyListOf(reply->text(), statement);
}
} // namespace

std::optional<QList<int>> Handshake::readPositions()
{
    const QString statement = Console::readPositions();
    return listOf(m_channel.exchange(statement, Console::Wait::quickReply, true), statement);
}

std::optional<QList<int>> Handshake::connect()
{
    // The console needs these pauses to carry out the pose and, on a fresh start, to
    // create the control object before it can report the servo positions.
    const std::optional<ConsoleReply> reply = m_channel.exchange(Console::defaultPose(), Console::Wait::defaultPose, true);
    if (!reply || !reply->utf8() || reply->tooLong())
        return std::nullopt;
    if (reply->text().contains(Console::missingObjectError())) {
        if (!createControlObject())
            return std::nullopt;
    } else if (!m_channel.pause(Console::Wait::poseSettles)) {
        return std::nullopt;
    }
    return readPositions();
}

bool Handshake::createControlObject()
{
    if (!m_channel.write(Console::importControlModule()) || !m_channel.pause(Console::Wait::importModule))
        return false;
    return m_channel.write(Console::createControlObject()) && m_channel.pause(Console::Wait::createObject);
}

std::optional<QList<int>> Handshake::ensureControlObject()
{
    const QString statement = Console::readPositions();
    const std::optional<ConsoleReply> reply = m_channel.exchange(statement, Console::Wait::quickReply, true);
    if (!reply || !reply->utf8() || reply->tooLong())
        return std::nullopt;
    if (!reply->text().contains(Console::missingObjectError()))
        return replyListOf(reply->text(), statement);
    if (!createControlObject())
        return std::nullopt;
    return readPositions();
}

std::optional<QList<int>> Handshake::readDeviations()
{
    const QString statement = Console::readOffsets();
    const std::optional<QList<int>> values =
        listOf(m_channel.exchange(statement, Console::Wait::quickReply, true), statement);
    if (!values || values->size() < servoCount + 1)
        return std::nullopt;
    return values->mid(0, servoCount + 1);
}

bool Handshake::saveDeviations()
{
    // The flash write answers late when it fails: only the prompt without an error counts.
    const std::optional<ConsoleReply> reply = m_channel.exchange(Console::saveOffsets(), Console::Wait::flashWrite, true);
    return reply && reply->confirmed();
}
