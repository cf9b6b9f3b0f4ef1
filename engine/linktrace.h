#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// The trace of what was said to the robot: the logging category "strider.link" (quiet by
// default; QT_LOGGING_RULES="strider.link.debug=true" or strider-cli --verbose shows it), and
// the last lines kept in memory for a bug report.
Q_DECLARE_LOGGING_CATEGORY(lcLink)

namespace LinkTrace {
constexpr int keptLines = 500;
// One line of the trace, from any thread.
void note(const QString &line);
// The last keptLines lines, oldest first.
QStringList lastLines();
// Bytes as the trace shows them: printable ASCII as it is, the rest escaped.
QString escaped(const QByteArray &bytes);
} // namespace LinkTrace
