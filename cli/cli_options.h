#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

#include "engine/rawtransfer.h"

class CliText;
class QCommandLineParser;

// The command line of strider-cli, read by one parser for every command: the options that
// apply to every command, the command, then its own arguments and options.

// Every command, with the options it takes.
struct CliCommand
{
    enum class Group { Ports, Robot, Transfer, Motion, Simulate, Body, Audio };
    const char *name;
    Group group;
    const char *synopsis;
};

// What the parser read, for any command.
struct CliArguments
{
    const CliCommand *command = nullptr;
    QStringList values;    // the positional arguments after the command
    QString port;          // --port; empty when not given (the first when given several times)
    QStringList ports;     // every --port, in order, each once
    bool allPorts = false; // --ports all
    bool json = false;
    bool verbose = false; // --verbose: how transfers go, on standard error
    // The command's own options by long name: the value, or empty for a flag.
    QHash<QString, QString> options;
    // --mode, --no-compress and --force of the commands that move files (download, play,
    // fetch, backup).
    TransferSettings transfer;

    bool has(const QString &name) const { return options.contains(name); }
    // More than one robot: --port given several times, or --ports all.
    bool severalRobots() const { return allPorts || ports.size() > 1; }
    QString value(const QString &name) const { return options.value(name); }
};

// The robot commands' reading of the arguments.
struct CliOptions
{
    enum class Command { Ports, Pose, Offsets, Download, Run, Stop, Play, Erase, Robots };

    Command command = Command::Ports;
    QString port;          // --port; empty when not given
    QStringList ports;     // every --port
    bool allPorts = false; // --ports all
    bool json = false;
    QString file;              // download, play
    int slot = 0;              // download, run, erase one
    bool follow = false;       // run
    bool loop = false;         // play
    bool all = false;          // erase
    bool yes = false;          // erase --all
    TransferSettings transfer; // download, play
};

struct CliParse
{
    enum Outcome { Go, Help, Version, UsageError };
    Outcome outcome = UsageError;
    CliArguments arguments;
    CliOptions options; // robot commands
    QString error;      // UsageError: the one-line message, in the chosen language
    QString help;       // Help: the text to print (the command's own help after a command)
};

// The one-line usage error of a parser that failed: the unknown option, else Qt's reason.
QString parserError(const QCommandLineParser &parser, const CliText &text);

// Reads the arguments (the program name first) and sets text's language (--lang, else
// the system's).
CliParse parseCommandLine(const QStringList &arguments, CliText &text);

// The usage line of a command, in the chosen language.
QString usageOf(const CliCommand &command, const CliText &text);

// What a forced transfer mode the console lacks says: which mode is missing and what to try.
QString modeMissingMessage(TransferSettings::Mode mode, const CliText &text);

// A slot number as typed: 1 to 255 in plain decimal digits, no sign, no blanks and no
// leading zero (so that one slot has one spelling).
std::optional<int> parseSlot(const QString &text);
