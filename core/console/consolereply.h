#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

// What the console printed for one statement, judged once: whether the reply is whole (the
// prompt followed the statement's echo), the output after the echo, the line that reports an
// error, and the text without the frame markers a running group prints into any line. Every
// reader of replies (the session's tasks, the run monitor, the command line) takes its verdict
// from here, so that they never disagree about a line.
class ConsoleReply
{
public:
    ConsoleReply() = default;
    // bytes: everything read after the statement went out; complete: the prompt followed its
    // echo; tooLong: the reply passed the bound of its kind of statement and was cut.
    ConsoleReply(const QString &statement, const QByteArray &bytes, bool complete, bool tooLong = false);

    bool complete() const { return m_complete; }
    bool tooLong() const { return m_tooLong; }
    const QByteArray &bytes() const { return m_bytes; }
    // All bytes were valid UTF-8.
    bool utf8() const { return m_utf8; }
    // Decoded leniently (bytes that are not UTF-8 become U+FFFD), markers removed.
    const QString &text() const { return m_text; }
    // The text after the statement's echo, without the final line end and prompt; nothing
    // when the echo is missing.
    std::optional<QString> output() const;
    // The line that reports an error (the last line of a traceback, or a line of the
    // "...Error", "...Exception", "...Interrupt" kind), trimmed; empty when none does.
    QString errorLine() const;
    // Whole and without an error: the console did what the statement asked.
    bool confirmed() const { return m_complete && !m_tooLong && errorLine().isEmpty(); }
    // One word for the trace: "complete", "error", "partial", "too long".
    QString verdict() const;

    // The same rules for text that did not come as a reply to one statement.
    static QString errorLineOf(const QString &text);
    static bool isErrorLine(const QString &trimmedLine);
    static QString withoutMarkers(const QString &text);
    // True when reply holds the echo of statement and ends with a prompt at the start of a
    // line after it.
    static bool promptFollowsEcho(const QByteArray &reply, const QString &statement);
    // The frame of one statement on the wire: its UTF-8 bytes and CR LF.
    static QByteArray frame(const QString &statement);
    static constexpr char prompt[] = ">>> ";

private:
    QString m_statement;
    QByteArray m_bytes;
    QString m_text;
    bool m_complete = false;
    bool m_tooLong = false;
    bool m_utf8 = true;
};

Q_DECLARE_METATYPE(ConsoleReply)
