#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class CliText;
class QCommandLineParser;

// The command line of strider-cli, read with QCommandLineParser: the options that apply
// to every command, the command, then its own arguments and options.
struct CliOptions
{
    enum class Command { Ports, Pose, Offsets, Download, Run, Stop, Play, Erase };

    Command command = Command::Ports;
    QString port; // --port; empty when not given
    bool json = false;
    QString file;        // download, play
    int slot = 0;        // download, run, erase one
    bool follow = false; // run
    bool loop = false;   // play
    bool all = false;    // erase
    bool yes = false;    // erase --all
};

struct CliParse
{
    enum Outcome { Go, Help, Version, UsageError };
    Outcome outcome = UsageError;
    CliOptions options;
    QString error; // UsageError: the one-line message, in the chosen language
};

// The one-line usage error of a parser that failed: the unknown option, else Qt's reason.
QString parserError(const QCommandLineParser &parser, const CliText &text);

// Reads the arguments (the program name first) and sets text's language (--lang, else
// the system's).
CliParse parseCommandLine(const QStringList &arguments, CliText &text);

// A slot number as typed: 1 to 255 in plain decimal digits, no sign, no blanks and no
// leading zero (so that one slot has one spelling).
std::optional<int> parseSlot(const QString &text);
