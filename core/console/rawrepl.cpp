/*
 * Builds the byte sequences that switch the console between its modes and reads what comes back,
 * without touching a port. entryOf and pasteAnswerOf keep nothing: they are handed everything
 * received so far and asked again with more while they say Waiting. PasteFlow, ProgramReply and
 * MarkerFilter carry state from call to call, so they must get each byte once and in order. The
 * window in a PasteAnswer is what a PasteFlow starts from, and its length says where the bytes
 * after the answer begin.
 */
#include "core/console/rawrepl.h"

namespace RawRepl {

namespace {
// The longest text between a marker's "$$>" and "<$$".
constexpr int markerBodyLimit = 32;
} // namespace

QByteArray enterCommand()
{
    return QByteArray("\x01");
}

QByteArray leaveCommand()
{
    return QByteArray("\x02");
}

QByteArray interruptCommand()
{
    return QByteArray("\x03");
}

QByteArray pasteCommand()
{
    // The literal is in three pieces because a hex escape takes in every hex digit after it:
    // joined up, the "A" would become part of the first escape.
    return QByteArray("\x05"
                      "A"
                      "\x01");
}

QByteArray rawPrompt()
{
    return QByteArray("raw REPL; CTRL-B to exit\r\n>");
}

QByteArray friendlyPrompt()
{
    return QByteArray(">>> ");
}

Entry entryOf(const QByteArray &received)
{
    // The prompt is looked for first, so it counts as entry even when a 0x01 was received as well.
    if (received.contains(rawPrompt()))
        return Entry::Entered;
    // Raw mode echoes nothing, and neither does a friendly prompt that knows the key.
    if (received.contains('\x01'))
        return Entry::Refused;
    return Entry::Waiting;
}

PasteAnswer pasteAnswerOf(const QByteArray &received)
{
    PasteAnswer answer;
    if (received.isEmpty())
        return answer;
    if (received.at(0) != 'R') {
        answer.kind = PasteAnswer::Garbled;
        return answer;
    }
    if (received.size() < 2)
        return answer;
    // A refusal is complete only with its third byte, so two bytes still mean Waiting.
    if (received.at(1) == '\x00') {
        if (received.size() < 3)
            return answer;
        answer.kind = received.at(2) == '>' ? PasteAnswer::Refused : PasteAnswer::Garbled;
        answer.length = 3;
        return answer;
    }
    if (received.at(1) != '\x01') {
        answer.kind = PasteAnswer::Garbled;
        return answer;
    }
    if (received.size() < 4)
        return answer;
    // Low byte first: 0x80 0x00 is 128 and 0x00 0x01 is 256. The casts to quint8 keep a byte of
    // 0x80 or more from turning negative where char is signed.
    answer.window = int(quint8(received.at(2))) | (int(quint8(received.at(3))) << 8);
    // A window of nothing would let no byte through.
    answer.kind = answer.window > 0 ? PasteAnswer::Accepted : PasteAnswer::Garbled;
    answer.length = 4;
    return answer;
}

void PasteFlow::take(const QByteArray &bytes)
{
    // Grants add up, so two of them in one read with a window of 128 add 256 to the credit. Once
    // EOT is seen the credit no longer matters, as allowance() then gives 0.
    for (const char byte : bytes) {
        if (byte == grant)
            m_credit += m_window;
        else if (byte == endOfText)
            m_ended = true;
    }
}

// With PasteEnded the console's EOT has been consumed before, so waiting for another one would
// take the output for a garbled opening.
ProgramReply::ProgramReply(Framing framing)
    : m_framing(framing), m_part(framing == Framing::PasteEnded ? Part::Output : Part::Opening)
{
}

ProgramReply::State ProgramReply::take(const QByteArray &bytes)
{
    for (const char byte : bytes) {
        // Bytes behind the final prompt, or behind the first wrong one, are dropped, and later
        // calls just return the same state.
        if (m_state != State::Reading)
            break;
        switch (m_part) {
        case Part::Opening:
            if (m_framing == Framing::Raw) {
                // Compared as a growing prefix, so "O" and "K" may come in separate reads while a
                // wrong first byte fails at once.
                m_opening += byte;
                if (!QByteArray("OK").startsWith(m_opening))
                    m_state = State::Garbled;
                else if (m_opening.size() == 2)
                    m_part = Part::Output;
            } else if (byte == endOfText) {
                m_part = Part::Output;
            } else if (byte != grant) {
                // Grants that crossed the end of the program are all that may come first.
                m_state = State::Garbled;
            }
            break;
        case Part::Output:
            // The EOT itself is not stored. Two in a row leave the error text empty, which is how
            // a program that ran through looks.
            if (byte == endOfText)
                m_part = Part::Error;
            else
                m_output += byte;
            break;
        case Part::Error:
            if (byte == endOfText)
                m_part = Part::Prompt;
            else
                m_error += byte;
            break;
        case Part::Prompt:
            if (byte == '>') {
                m_part = Part::End;
                m_state = State::Done;
            } else {
                m_state = State::Garbled;
            }
            break;
        case Part::End:
            break;
        }
    }
    return m_state;
}

QByteArray MarkerFilter::take(const QByteArray &bytes)
{
    // m_held is either the start of a possible marker or a lone CR after one. It goes in front of
    // the new bytes and the scan starts over on the whole, so no position has to be remembered.
    const QByteArray buffer = m_held + bytes;
    m_held.clear();
    static const QByteArray open("$$>");
    static const QByteArray close("<$$");
    QByteArray out;
    out.reserve(buffer.size());
    int at = 0;
    if (m_afterMarker) {
        if (buffer.isEmpty() || buffer == "\r") {
            m_held = buffer; // the LF may follow
            return out;
        }
        m_afterMarker = false;
        if (buffer.startsWith("\r\n"))
            at = 2;
        else if (buffer.startsWith('\n'))
            at = 1;
    }
    while (at < buffer.size()) {
        const int dollar = buffer.indexOf('$', at);
        if (dollar < 0) {
            out += buffer.mid(at);
            break;
        }
        out += buffer.mid(at, dollar - at);
        const QByteArray tail = buffer.mid(dollar);
        // Too short to decide: "$" or "$$" at the end is held, while "$a" lets the dollar through.
        if (tail.size() < open.size()) {
            if (open.startsWith(tail)) {
                m_held = tail; // may yet become a marker
                break;
            }
            out += '$';
            at = dollar + 1;
            continue;
        }
        if (!tail.startsWith(open)) {
            // Only this one dollar is passed on and the search resumes right behind it, so in
            // "$$$>" the marker starting at the second dollar is still found.
            out += '$';
            at = dollar + 1;
            continue;
        }
        // The body: up to markerBodyLimit bytes, none of them '<' or a line end, then "<$$".
        int body = open.size();
        // The loop may count one byte past the limit, which tells a body of 32 bytes from one that
        // is too long.
        while (body < tail.size() && body - open.size() <= markerBodyLimit && tail.at(body) != '<' &&
               tail.at(body) != '\r' && tail.at(body) != '\n')
            ++body;
        if (body - open.size() > markerBodyLimit || (body < tail.size() && tail.at(body) != '<')) {
            out += '$';
            at = dollar + 1;
            continue;
        }
        const QByteArray closing = tail.mid(body, close.size());
        // The buffer ended inside the body or inside "<$$". An empty closing also counts as a
        // prefix, so an unfinished body is held too; the limit keeps what is held to at most 37
        // bytes.
        if (closing.size() < close.size()) {
            if (close.startsWith(closing)) {
                m_held = tail;
                break;
            }
            out += '$';
            at = dollar + 1;
            continue;
        }
        if (closing != close) {
            out += '$';
            at = dollar + 1;
            continue;
        }
        // In "a$$>12<$$\r\nb" dollar is 1 and body is 5, so at becomes 9, then 11 past the line
        // end, and "ab" comes out.
        at = dollar + body + close.size();
        if (buffer.mid(at).startsWith("\r\n")) {
            at += 2;
        } else if (buffer.mid(at).startsWith('\n')) {
            at += 1;
        } else if (at >= buffer.size() || buffer.mid(at) == "\r") {
            // The line end may still be on its way, so the next call has to look for it before it
            // scans for markers.
            m_afterMarker = true;
            m_held = buffer.mid(at);
            break;
        }
    }
    return out;
}

} // namespace RawRepl
