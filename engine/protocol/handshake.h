#pragma once

#include <QList>

#include <optional>

class ConsoleChannel;

// Connecting to the console and making sure of its control object: the statements, the pauses
// the console needs between them, and how their replies are read.
class Handshake
{
public:
    explicit Handshake(ConsoleChannel &channel) : m_channel(channel) {}

    // The connect handshake: the default pose, the control object when the console lacks it,
    // then the servo positions; nothing when the console gave no usable answer.
    std::optional<QList<int>> connect();
    // Makes sure the control object exists without moving the robot: reads the positions
    // and creates the object only when the console says it is not defined. The positions
    // read (after creating, read again), or nothing when no usable answer came.
    std::optional<QList<int>> ensureControlObject();
    // The servo positions as the console reports them; nothing without a usable reply.
    std::optional<QList<int>> readPositions();
    // The eight deviations and the angle offset; nothing without a usable reply.
    std::optional<QList<int>> readDeviations();
    // The console confirmed the save: its prompt came, without an error.
    bool saveDeviations();

private:
    bool createControlObject();

    ConsoleChannel &m_channel;
};
