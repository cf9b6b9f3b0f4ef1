/*
 * Judges the console's reply to a statement by its text. The constructor strips the markers once,
 * and the output, the error line and the verdict are all worked out from that cleaned text on each
 * call. The strict UTF-8 check and the search for the closing prompt work on raw bytes instead.
 */
#include "core/console/consolereply.h"

#include <QRegularExpression>
#include <QStringList>

#include "core/console/robotfiles.h"
#include "core/console/strictutf8.h"

// A reply that was cut does not count as complete, even when the caller passes both flags as true.
ConsoleReply::ConsoleReply(const QString &statement, const QByteArray &bytes, bool complete, bool tooLong)
    : m_statement(statement), m_bytes(bytes), m_text(withoutMarkers(QString::fromUtf8(bytes))),
      m_complete(complete && !tooLong), m_tooLong(tooLong),
      m_utf8(StrictUtf8::decode(bytes, StrictUtf8::ByteOrderMark::Dropped).has_value())
{
}

std::optional<QString> ConsoleReply::output() const
{
    return RobotFiles::outputOf(m_text, m_statement);
}

QString ConsoleReply::errorLine() const
{
    // What came before the echo (a banner, a group's earlier output) answers another statement.
    const std::optional<QString> after = output();
    return errorLineOf(after ? *after : m_text);
}

// The order decides: a cut reply is "too long" even with an error in it, and an error outranks a
// missing prompt.
QString ConsoleReply::verdict() const
{
    if (m_tooLong)
        return QStringLiteral("too long");
    if (!errorLine().isEmpty())
        return QStringLiteral("error");
    return m_complete ? QStringLiteral("complete") : QStringLiteral("partial");
}

bool ConsoleReply::isErrorLine(const QString &line)
{
    // Accepts "ValueError: x" and a bare "KeyboardInterrupt". The word boundary refuses "Errors
    // found", and the anchor refuses a name that comes later in the line.
    static const QRegularExpression errorLine(
        QStringLiteral("^([A-Za-z_][A-Za-z0-9_.]*)?(Error|Exception|Interrupt)\\b"));
    return errorLine.match(line).hasMatch();
}

QString ConsoleReply::errorLineOf(const QString &text)
{
    bool traceback = false;
    QString tracebackLine;
    const QStringList lines = withoutMarkers(text).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        QString line = raw;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || line.startsWith(QLatin1String(prompt)))
            continue;
        if (traceback) {
            // The frames of the report are indented; its last line names the exception.
            if (line.at(0).isSpace())
                continue;
            // Inside a report the first unindented line counts whatever its name, so
            // "StopIteration" is found although isErrorLine would refuse it.
            return trimmed;
        }
        if (trimmed.startsWith(QLatin1String("Traceback"))) {
            traceback = true;
            tracebackLine = trimmed;
            continue;
        }
        if (isErrorLine(trimmed))
            return trimmed;
    }
    // A report that stops short of its last line is still a report.
    return traceback ? tracebackLine : QString();
}

QString ConsoleReply::withoutMarkers(const QString &text)
{
    // The line end after a marker goes with it, so a line that was split by one is joined again.
    static const QRegularExpression marker(QStringLiteral("\\$\\$>[^<\\r\\n]{0,32}<\\$\\$(\\r?\\n)?"));
    if (!text.contains(QLatin1String("$$>")))
        return text;
    QString cleaned = text;
    cleaned.remove(marker);
    return cleaned;
}

QByteArray ConsoleReply::frame(const QString &statement)
{
    return (statement + QStringLiteral("\r\n")).toUtf8();
}

bool ConsoleReply::promptFollowsEcho(const QByteArray &reply, const QString &statement)
{
    // The console echoes what it reads but not the interrupt character, and ends the
    // line with CR LF.
    QByteArray echo = frame(statement);
    echo.replace('\x03', QByteArray());
    const int at = int(reply.indexOf(echo));
    if (at < 0)
        return false;
    static const QByteArray lineThenPrompt = QByteArray("\n") + prompt;
    // The prompt must lie wholly after the echo. Its leading LF may be the echo's own, as for a
    // statement that prints nothing.
    return reply.size() >= at + echo.size() + int(sizeof prompt) - 1 && reply.endsWith(lineThenPrompt);
}
