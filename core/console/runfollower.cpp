#include "core/console/runfollower.h"

#include <algorithm>

#include "core/console/consolereply.h"
#include "core/console/progressmarker.h"

namespace {

const QByteArray markerOpen = QByteArrayLiteral("$$>");
const QByteArray markerClose = QByteArrayLiteral("<$$");
// What the console prints when it waits for the next statement.
const QByteArray prompt = QByteArrayLiteral(">>> ");

// Bytes that are not UTF-8 become U+FFFD each, the rest is kept.
QString decoded(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

// The line without its complete markers: a group prints them from a thread of its own, so
// one may land inside any other line.
QByteArray withoutMarkers(const QByteArray &line)
{
    QByteArray rest;
    int from = 0;
    for (;;) {
        const int open = line.indexOf(markerOpen, from);
        const int close = open >= 0 ? line.indexOf(markerClose, open + markerOpen.size()) : -1;
        if (close < 0)
            break;
        rest += line.mid(from, open - from);
        from = close + markerClose.size();
    }
    return rest + line.mid(from);
}

// Where needle first stands inside [from, to) of bytes, or -1: the search stays inside one
// line, however much follows it.
int indexWithin(const QByteArray &bytes, const QByteArray &needle, int from, int to)
{
    if (from >= to)
        return -1;
    const char *begin = bytes.constData() + from;
    const char *end = bytes.constData() + to;
    const char *found = std::search(begin, end, needle.constData(), needle.constData() + needle.size());
    return found == end ? -1 : int(found - bytes.constData());
}

} // namespace

bool RunFollower::isErrorLine(const QString &line)
{
    return ConsoleReply::isErrorLine(line);
}

QList<RunFollower::Event> RunFollower::feed(const QByteArray &bytes)
{
    QList<Event> events;
    m_line += bytes;
    int from = 0;
    for (;;) {
        const int newline = int(m_line.indexOf('\n', from));
        const int lineEnd = newline >= 0 ? newline : int(m_line.size());
        // The prompt starts its line, and what the console prints after it (markers of a
        // group that runs on its own) comes after it: it counts as soon as its bytes are in,
        // before the markers that follow on its line, however the output was cut into reads.
        if (!m_lineStartSeen && (lineEnd - from >= int(prompt.size()) || newline >= 0)) {
            m_lineStartSeen = true;
            if (!m_lineCut && m_line.mid(from, int(prompt.size())) == prompt)
                prompted(events);
        }
        scanMarkers(lineEnd, events);
        if (newline < 0)
            break;
        judgeLine(m_line.mid(from, newline - from), events);
        from = newline + 1;
        m_scanned = from;
        m_lineCut = false;
        m_lineStartSeen = false;
    }
    m_line.remove(0, from);
    m_scanned -= from;

    // A console that never ends a line must not fill the memory.
    if (m_line.size() > maxLineBytes) {
        const int drop = int(m_line.size()) - keptBytes;
        m_line.remove(0, drop);
        m_scanned = std::max(0, m_scanned - drop);
        m_lineCut = true;
    }

    // A prompt that follows output without a line end ("nothing stored>>> ") stands at
    // the end of what has come: the console waits there.
    if (m_line.endsWith(prompt))
        prompted(events);
    return events;
}

void RunFollower::prompted(QList<Event> &events)
{
    // A report that stops short of its last line still ends with the prompt.
    if (m_traceback) {
        m_traceback = false;
        Event error;
        error.kind = Event::Error;
        error.text = m_tracebackLine;
        events << error;
    }
    if (!m_prompted) {
        m_prompted = true;
        Event prompt;
        prompt.kind = Event::Prompt;
        events << prompt;
    }
}

void RunFollower::scanMarkers(int lineEnd, QList<Event> &events)
{
    for (;;) {
        const int open = indexWithin(m_line, markerOpen, m_scanned, lineEnd);
        if (open < 0) {
            // The last bytes may start a marker whose rest is still to come.
            m_scanned = std::max(m_scanned, lineEnd - int(markerOpen.size()) + 1);
            return;
        }
        const int close = indexWithin(m_line, markerClose, open + int(markerOpen.size()), lineEnd);
        if (close < 0) {
            m_scanned = open; // unfinished: read again with the next bytes
            return;
        }
        m_scanned = close + int(markerClose.size());
        const ProgressMarker marker = parseProgressMarker(decoded(m_line.mid(open, m_scanned - open)));
        if (marker.kind == ProgressMarker::None)
            continue;
        Event event;
        event.kind = marker.kind == ProgressMarker::End ? Event::End : Event::Frame;
        event.row = marker.row;
        events << event;
    }
}

void RunFollower::judgeLine(const QByteArray &line, QList<Event> &events)
{
    // A line that lost its start to the bound says nothing reliable.
    if (m_lineCut)
        return;
    // The prompt's line (markers may print after the prompt, on its line) was taken when
    // its start came in.
    if (line.startsWith(prompt))
        return;
    const QString text = decoded(withoutMarkers(line));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    if (m_traceback) {
        // The frames of the report are indented; its last line names the exception.
        if (text.at(0).isSpace())
            return;
        m_traceback = false;
        Event error;
        error.kind = Event::Error;
        error.text = trimmed;
        events << error;
        return;
    }
    if (trimmed.startsWith(QLatin1String("Traceback"))) {
        m_traceback = true;
        m_tracebackLine = trimmed;
        return;
    }
    if (isErrorLine(trimmed)) {
        Event error;
        error.kind = Event::Error;
        error.text = trimmed;
        events << error;
    }
}
