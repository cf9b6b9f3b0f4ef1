#pragma once

#include <QByteArray>

// MicroPython's raw REPL and its raw-paste mode, the parts that need no port: the control
// bytes, the console's answers read as they come, and the flow control of raw-paste.
//
// Raw mode takes a program up to Ctrl-D, echoes nothing and answers "OK", the program's
// output, EOT, the error text (empty when it ran through), EOT and the raw prompt ">".
// Raw-paste (Ctrl-E 'A' Ctrl-A at the raw prompt) is answered "R" 0x01, the window
// increment W (two bytes, little-endian) and 0x01: the program may send W bytes for the
// window bytes and W more for each 0x01; the console ends the program with EOT, answers
// EOT, then output, EOT, error text, EOT and ">" as in raw mode. It sends EOT itself when
// it stops taking the program early (the program must then send its EOT), and answers a
// raw-paste command it does not know with "R" 0x00 and the raw prompt.
namespace RawRepl {

constexpr char grant = '\x01';     // raw-paste: one more window may be sent
constexpr char endOfText = '\x04'; // ends a program, and each section of the answer

QByteArray enterCommand();     // Ctrl-A on an empty friendly line
QByteArray leaveCommand();     // Ctrl-B: back to the friendly prompt, globals kept
QByteArray interruptCommand(); // Ctrl-C
QByteArray pasteCommand();     // Ctrl-E 'A' Ctrl-A
QByteArray rawPrompt();        // "raw REPL; CTRL-B to exit\r\n>"
QByteArray friendlyPrompt();   // ">>> "

// What came after Ctrl-A. Refused: the console typed Ctrl-A into its line (an echo of the
// byte), so it has no raw mode.
enum class Entry { Waiting, Entered, Refused };
Entry entryOf(const QByteArray &received);

// The answer to the raw-paste command, from the first byte that came after it.
struct PasteAnswer
{
    enum Kind { Waiting, Accepted, Refused, Garbled };
    Kind kind = Waiting;
    int window = 0; // Accepted: the window increment (never 0)
    int length = 0; // the bytes of the answer: 4 when accepted (the grant after it is not
                    // part of it), 3 when refused ("R" 0x00 and the raw prompt)
};
PasteAnswer pasteAnswerOf(const QByteArray &received);

// The sender's side of raw-paste flow control. The window bytes of the answer grant one
// window; every grant byte one more.
class PasteFlow
{
public:
    explicit PasteFlow(int window) : m_window(window), m_credit(window) {}
    // Bytes the console sent while the program goes out: a grant adds a window, EOT ends
    // reception. Nothing else is flow control (a running group's progress markers may
    // come), so anything else changes nothing.
    void take(const QByteArray &bytes);
    // Bytes that may be sent now: none once the console has ended reception.
    qint64 allowance() const { return m_ended ? 0 : m_credit; }
    void sent(qint64 count) { m_credit -= count; }
    bool endedEarly() const { return m_ended; }

private:
    qint64 m_window;
    qint64 m_credit;
    bool m_ended = false;
};

// The console's answer to one program, read as it comes.
class ProgramReply
{
public:
    enum class Framing {
        Raw,        // "OK" first
        Paste,      // the program's EOT was sent: grants may still come, then the console's EOT
        PasteEnded, // the console ended reception itself: its EOT has come already
    };
    enum class State { Reading, Done, Garbled };

    explicit ProgramReply(Framing framing);
    State take(const QByteArray &bytes);
    State state() const { return m_state; }
    const QByteArray &output() const { return m_output; }
    const QByteArray &error() const { return m_error; }

private:
    enum class Part { Opening, Output, Error, Prompt, End };
    Framing m_framing;
    Part m_part;
    State m_state = State::Reading;
    QByteArray m_opening;
    QByteArray m_output;
    QByteArray m_error;
};

// Takes a running group's progress markers ("$$>...<$$" and the line end after one) out of
// what the console sends, wherever they fall; a marker split between reads is held back
// until it is whole or proves to be none.
class MarkerFilter
{
public:
    QByteArray take(const QByteArray &bytes);

private:
    QByteArray m_held;
    bool m_afterMarker = false; // the line end that follows a marker goes with it
};

} // namespace RawRepl
