#pragma once

#include <QString>

class CliText;
struct CliParse;

// strider-cli on several robots at once (--port given several times, or --ports all).
//
// Each robot's command is the one-robot command itself, run on a thread of its own with a
// session of its own, its output kept and then printed with the port before each line:
// what one robot prints and how it ends is exactly what the command prints for one port.
// Runs and online runs go through the fleet instead, which types the run statement on
// every robot first and then enters it on all of them back to back. A summary line
// follows; with --json one array of objects with "port", "ok" and the command's fields.
// The exit status: 0 when every robot succeeded, 1 when any failed or its port could not
// be opened (the others still did the work).
namespace CliFleet {

int run(const CliParse &parse, const QString &document, const CliText &text);

// strider-cli robots: the roll call, on one port or many.
int rollCall(const CliParse &parse, const CliText &text);

// The folder name of a robot among the others: its device's name ("ttyUSB0"), or, where
// two devices share a name or it is a network address, the whole name with every
// character that is not a letter, digit, dot, dash or underscore made an underscore.
QString folderNameOf(const QString &device, const QStringList &all);

} // namespace CliFleet
