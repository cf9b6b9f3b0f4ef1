/*
 * Logs link lines and keeps the latest of them in memory, stamped in UTC, even when the debug
 * category is switched off. note() and lastLines() share one list under one mutex, so they may be
 * called from different threads.
 */
#include "engine/linktrace.h"

#include <QDateTime>

#include <deque>
#include <mutex>

Q_LOGGING_CATEGORY(lcLink, "strider.link", QtInfoMsg)

namespace {
std::mutex traceMutex;
// Built on first use, so it is there even for a very early note(). Callers hold traceMutex while
// they use the list.
std::deque<QString> &kept()
{
    static std::deque<QString> lines;
    return lines;
}
} // namespace

namespace LinkTrace {

void note(const QString &line)
{
    qCDebug(lcLink).noquote() << line;
    const QString stamped = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line;
    std::lock_guard<std::mutex> lock(traceMutex);
    kept().push_back(stamped);
    // The oldest lines go first.
    while (int(kept().size()) > keptLines)
        kept().pop_front();
}

QStringList lastLines()
{
    std::lock_guard<std::mutex> lock(traceMutex);
    return QStringList(kept().begin(), kept().end());
}

QString escaped(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is doubled so that a backslash and an "n" in the data differ from a line
        // feed. Other unprintable bytes become two hex digits: 0x07 gives "\x07".
        if (byte == '\\')
            text += QStringLiteral("\\\\");
        else if (byte == '\r')
            text += QStringLiteral("\\r");
        else if (byte == '\n')
            text += QStringLiteral("\\n");
        else if (byte >= 0x20 && byte < 0x7f)
            text += QLatin1Char(char(byte));
        else
            text += QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
    }
    return text;
}

} // namespace LinkTrace
