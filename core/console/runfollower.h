#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Reads the console's output while a group runs, read by read, and tells what it says:
// the frames the robot reached, the end of the group, an error the console reported, and
// that the console prompted again (the run statement has returned, the group runs on its
// own). One copy of these rules serves every front end that follows a run.
//
// Output is taken line by line, as bytes: a marker or a line split across reads is seen
// whole, several markers in one read are each seen, and a byte that is not UTF-8 spoils
// only itself. Markers count as soon as they are complete, also before their line ends;
// a line is judged for an error once it has ended.
class RunFollower
{
public:
    struct Event
    {
        enum Kind {
            Frame,  // row: the table row of the frame reached (-1: a number of no row)
            End,    // the group has ended
            Error,  // text: the line that reports the error
            Prompt, // the console prompted again; once per follower
        };
        Kind kind = Frame;
        int row = -1;
        QString text;
    };

    // The longest unfinished line kept: a console that never ends a line keeps only the
    // last keptBytes of it, enough for a marker or the prompt.
    static constexpr int maxLineBytes = 64 * 1024;
    static constexpr int keptBytes = 256;

    // The events of what one read brought, in the order the console printed them.
    QList<Event> feed(const QByteArray &bytes);

    // The bytes held for the next read (an unfinished line).
    int bufferedBytes() const { return int(m_line.size()); }

    // A line of the kind that ends an exception report: "OSError: 28", "Error: ...",
    // "KeyboardInterrupt". line is trimmed, without markers.
    static bool isErrorLine(const QString &line);

private:
    void scanMarkers(int lineEnd, QList<Event> &events);
    void judgeLine(const QByteArray &line, QList<Event> &events);
    void prompted(QList<Event> &events);

    QByteArray m_line;        // the unfinished line
    int m_scanned = 0;        // m_line up to here holds no marker not yet reported
    bool m_lineCut = false;   // the unfinished line lost its start to the bound
    bool m_lineStartSeen = false; // the unfinished line's start was checked for the prompt
    bool m_traceback = false; // inside a traceback, before its last line
    QString m_tracebackLine;
    bool m_prompted = false;
};
