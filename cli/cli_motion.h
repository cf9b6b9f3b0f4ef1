#pragma once

#include <QList>
#include <QString>

#include "core/document/actioninfo.h"
#include "core/motion/rowrange.h"

class CliText;
struct CliArguments;

// strider-cli's motion commands, which need no robot: gait (a walking pattern as a .rob
// document), smooth (the moves into frames of a .rob file as steps along a curve) and
// speed (durations divided by a factor). Each writes the document to -o FILE, replaced
// only once the whole text is on disk, or to stdout.
namespace CliMotion {

// Exit status of a motion command: written.
constexpr int written = 0;
// The output could not be written (a full disk, a read-only folder, a closed stdout).
constexpr int writeFailed = 1;
// A usage error or bad input; nothing is written.
constexpr int usageError = 2;

// Why --rows does not fit a group, in the chosen language.
QString rowRangeError(const Motion::RowRangeProblem &problem, const CliText &text);
// Writes the frames as a .rob document to output (replaced only once whole), or to stdout
// when output is empty: written, or writeFailed with the reason said.
int writeDocument(const QList<ActionInfo> &frames, const QString &output, const CliText &text);

// Runs the command the parser read (one of these three); the exit status.
int run(const CliArguments &arguments, const CliText &text);

} // namespace CliMotion
