/*
 * Finds the password for a WebREPL device and words the message when a device cannot be opened.
 * password() tries the environment variable first and the terminal second, where readHidden()
 * switches the echo off for one line and then restores the old settings. An empty string and no
 * value mean different things throughout: the first is a usable answer, the second ends the
 * attempt.
 */
#include "cli/cli_webrepl.h"

#include <cstdio>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include "cli/cli_text.h"
#include "engine/link/networkaddress.h"

namespace {

// One line typed on the terminal with the echo off; nothing when stdin is no terminal.
std::optional<QString> readHidden()
{
    if (!CliText::isTerminal(stdin))
        return std::nullopt;
#ifdef Q_OS_WIN
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(input, &mode);
    SetConsoleMode(input, mode & ~DWORD(ENABLE_ECHO_INPUT));
#else
    termios saved{};
    // The old settings are changed, and later put back, only if they could be read.
    const bool hidden = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hidden) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // Line mode lets the terminal handle backspace, so the loop below sees only the finished
        // line.
        quiet.c_lflag |= ICANON;
        // TCSAFLUSH discards input typed before the echo went off, so stray keys do not end up in
        // the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
#endif
    std::string line;
    bool ended = false;
    // c is an int so that EOF stays distinct from every character.
    for (int c = std::fgetc(stdin); c != EOF; c = std::fgetc(stdin)) {
        if (c == '\n') {
            ended = true;
            break;
        }
        line.push_back(char(c));
    }
#ifdef Q_OS_WIN
    SetConsoleMode(input, mode);
#else
    if (hidden)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
    // The typed line end was not echoed.
    CliText::errRaw(QStringLiteral("\n"));
    // Enter alone gives an empty password, which counts as an answer. Only the end of input with
    // nothing typed counts as none; text cut off by the end of input is still used.
    if (!ended && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace

std::optional<QString> CliWebRepl::password(const QString &device, const CliText &text)
{
    const std::optional<NetworkAddress> address = NetworkAddress::parse(device);
    if (!address || address->kind != NetworkAddress::Kind::WebRepl)
        return QString();
    // A variable that is set but empty counts too, and then there is no prompt.
    if (qEnvironmentVariableIsSet("STRIDER_WEBREPL_PASSWORD"))
        return qEnvironmentVariable("STRIDER_WEBREPL_PASSWORD");
    if (CliText::isTerminal(stdin)) {
        CliText::errRaw(text.message(QStringLiteral("cli_webrepl_password_prompt"), address->hostAndPort()));
        // If the input ends without a line, control falls through to the message below.
        if (std::optional<QString> typed = readHidden())
            return typed;
    }
    CliText::err(text.message(QStringLiteral("cli_webrepl_no_password"), address->hostAndPort()));
    return std::nullopt;
}

QString CliWebRepl::openFailure(const QString &device, const SerialLink::OpenResult &opened, const CliText &text)
{
    // Tested first, so a refused password gets its own message whatever kind of device it is.
    if (opened.failure == SerialLink::OpenFailure::PasswordRefused)
        return text.message(QStringLiteral("webrepl_password_refused"));
    // A network robot's error names its address already.
    if (SerialLink::isNetworkName(device))
        return text.message(QStringLiteral("network_open_fail"), opened.error);
    return text.message(QStringLiteral("serial_erro_tip"), device + QStringLiteral(": ") + opened.error);
}
