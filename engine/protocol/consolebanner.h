#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class ConsoleChannel;

// The console's banner (its firmware and build), read without restarting the robot's
// program: Ctrl-A takes the console into raw mode and Ctrl-B back, and on the way back it
// prints its banner before the prompt. A soft reset would print it too, but restarts the
// program, so it is never used.
class ConsoleBanner
{
public:
    explicit ConsoleBanner(ConsoleChannel &channel) : m_channel(channel) {}

    // The banner's first line; nothing when the console gave no usable answer (no raw mode,
    // no banner, a failed port). The console is back at its friendly prompt in any case
    // where the port still works.
    std::optional<QString> read();

    // The first line of what the console printed after Ctrl-B up to its prompt: UTF-8, with
    // control characters dropped and cut to a sensible length; nothing when there is none.
    static std::optional<QString> firstLineOf(const QByteArray &printed);

    static constexpr int longestLine = 200;

private:
    ConsoleChannel &m_channel;
};
