#include "engine/rawconsole.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include "core/console/statements.h"
#include "engine/linkport.h"

namespace {
// A wait on the port never blocks longer than this, so that a cut ends it soon.
constexpr int slice = SerialLink::readWindowMs;
// Writing stalls this long with bytes still queued: the line takes nothing.
constexpr int writeStallMs = 5000;

bool endsWithFriendlyPrompt(const QByteArray &received)
{
    return received.endsWith(RawRepl::friendlyPrompt());
}
} // namespace

RawConsole::RawConsole(LinkPort &port, ConsoleModes &modes, std::function<bool()> stopped)
    : m_port(port), m_modes(modes), m_stopped(std::move(stopped))
{
}

bool RawConsole::lost() const
{
    return m_failed || m_stopped() || !m_port.isOpen();
}

RawConsole::Read RawConsole::read(int ms)
{
    QDeadlineTimer deadline(qMax(ms, 0));
    // The port learns of new bytes only inside a wait: even a read that may not wait polls once.
    for (bool polled = false;; polled = true) {
        if (lost())
            return Read::Lost;
        m_port.clearError();
        const QByteArray bytes = m_port.readAll();
        if (!bytes.isEmpty()) {
            m_received += m_filter.take(bytes);
            return Read::Data;
        }
        const qint64 left = deadline.remainingTime();
        if (polled && left <= 0)
            return Read::Quiet;
        if (!m_port.waitForReadyRead(int(qBound(qint64(0), left, qint64(slice)))) && m_port.failed()) {
            m_failed = true;
            return Read::Lost;
        }
    }
}

bool RawConsole::readUntil(const std::function<bool(const QByteArray &)> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done(m_received)) {
        if (deadline.hasExpired())
            return false;
        if (read(int(deadline.remainingTime())) == Read::Lost)
            return false;
    }
    return true;
}

bool RawConsole::write(const QByteArray &bytes)
{
    if (lost())
        return false;
    if (m_port.write(bytes) != bytes.size()) {
        m_failed = true;
        return false;
    }
    // Without an event loop on this thread the bytes leave Qt's buffer only here.
    QElapsedTimer stalled;
    stalled.start();
    qint64 queued = m_port.bytesToWrite();
    while (queued > 0) {
        if (lost())
            return false;
        if (!m_port.waitForBytesWritten(slice)) {
            if (m_port.failed()) {
                m_failed = true;
                return false;
            }
            m_port.clearError();
        }
        const qint64 now = m_port.bytesToWrite();
        if (now < queued)
            stalled.start();
        else if (stalled.elapsed() > writeStallMs)
            return false;
        queued = now;
    }
    return true;
}

RawConsole::Entry RawConsole::enter()
{
    if (m_modes.raw == ConsoleModes::Known::No)
        return Entry::NoRawMode;
    // An empty line: the console is at the start of a line, whatever came before.
    if (!m_port.clearInput() || !write("\r\n"))
        return Entry::Failed;
    readUntil(endsWithFriendlyPrompt, Console::Wait::quickReply);
    if (lost())
        return Entry::Failed;
    m_port.clearInput();
    m_received.clear();
    m_filter = RawRepl::MarkerFilter();
    m_outOfFriendly = true;
    if (!write(RawRepl::enterCommand()))
        return Entry::Failed;
    const bool answered =
        readUntil([](const QByteArray &received) { return RawRepl::entryOf(received) != RawRepl::Entry::Waiting; },
                  Console::Wait::rawEntry);
    if (lost())
        return Entry::Failed;
    if (answered && RawRepl::entryOf(m_received) == RawRepl::Entry::Entered) {
        m_modes.raw = ConsoleModes::Known::Yes;
        m_received.remove(0, m_received.indexOf(RawRepl::rawPrompt()) + RawRepl::rawPrompt().size());
        return Entry::Entered;
    }
    // A console that had raw mode a moment ago and now gives no answer is not one without it.
    if (!answered && m_modes.raw == ConsoleModes::Known::Yes)
        return Entry::Failed;
    // Ctrl-A went into the line (or somewhere): Ctrl-C drops the line.
    m_modes.raw = ConsoleModes::Known::No;
    m_received.clear();
    if (!write(RawRepl::interruptCommand()))
        return Entry::Failed;
    const bool back = readUntil(endsWithFriendlyPrompt, Console::Wait::interrupt);
    m_received.clear();
    m_outOfFriendly = !back;
    return lost() ? Entry::Failed : Entry::NoRawMode;
}

RawConsole::Run RawConsole::run(const QByteArray &program, Framing framing, Bounds bounds, const Hooks &hooks)
{
    if (framing != Framing::Raw && m_modes.paste != ConsoleModes::Known::No) {
        if (!write(RawRepl::pasteCommand()))
            return Run();
        readUntil(
            [](const QByteArray &received) {
                return RawRepl::pasteAnswerOf(received).kind != RawRepl::PasteAnswer::Waiting;
            },
            Console::Wait::pasteAnswer);
        const RawRepl::PasteAnswer answer = RawRepl::pasteAnswerOf(m_received);
        switch (answer.kind) {
        case RawRepl::PasteAnswer::Accepted:
            m_modes.paste = ConsoleModes::Known::Yes;
            m_received.remove(0, answer.length);
            return runPaste(program, answer.window, bounds, hooks);
        case RawRepl::PasteAnswer::Refused:
            // Back at the raw prompt, with nothing typed.
            m_modes.paste = ConsoleModes::Known::No;
            m_received.remove(0, answer.length);
            if (framing == Framing::Paste) {
                Run refused;
                refused.status = Run::PasteRefused;
                return refused;
            }
            break;
        case RawRepl::PasteAnswer::Waiting:
        case RawRepl::PasteAnswer::Garbled:
            return Run();
        }
    } else if (framing == Framing::Paste) {
        Run refused;
        refused.status = Run::PasteRefused;
        return refused;
    }
    if (!write(program + RawRepl::endOfText))
        return Run();
    if (hooks.sent)
        hooks.sent(program.size(), program.size());
    Run run = readReply(RawRepl::ProgramReply::Framing::Raw, bounds, hooks);
    run.ended = true;
    return run;
}

RawConsole::Run RawConsole::runPaste(const QByteArray &program, int window, Bounds bounds, const Hooks &hooks)
{
    RawRepl::PasteFlow flow(window);
    const auto takeFlow = [&] {
        flow.take(m_received);
        m_received.clear();
    };
    takeFlow();
    qint64 sent = 0;
    const qint64 total = program.size();
    while (sent < total && !flow.endedEarly()) {
        if (hooks.abandon && hooks.abandon()) {
            // Reception ends: EOT, then EOT, "KeyboardInterrupt", EOT and the raw prompt.
            if (!write(RawRepl::interruptCommand()))
                return Run();
            Run run = readReply(RawRepl::ProgramReply::Framing::Paste, bounds, {});
            if (run.status == Run::Done)
                run.status = Run::Abandoned;
            return run;
        }
        if (flow.allowance() <= 0) {
            // The console takes a window at the line's pace; it grants the next one as it does.
            if (read(bounds.idleMs) != Read::Data)
                return Run();
            takeFlow();
            continue;
        }
        const qint64 count = qMin(flow.allowance(), total - sent);
        if (!write(program.mid(int(sent), int(count))))
            return Run();
        flow.sent(count);
        sent += count;
        if (hooks.sent)
            hooks.sent(sent, total);
        // Grants that came meanwhile, without waiting for any.
        if (read(0) == Read::Lost)
            return Run();
        takeFlow();
    }
    const bool endedEarly = flow.endedEarly();
    // The end of the program, also after the console ended reception itself.
    if (!write(QByteArray(1, RawRepl::endOfText)))
        return Run();
    Run run = readReply(endedEarly ? RawRepl::ProgramReply::Framing::PasteEnded : RawRepl::ProgramReply::Framing::Paste,
                        bounds, hooks);
    run.ended = true;
    return run;
}

RawConsole::Run RawConsole::readReply(RawRepl::ProgramReply::Framing framing, Bounds bounds, const Hooks &hooks)
{
    RawRepl::ProgramReply reply(framing);
    QDeadlineTimer deadline(bounds.totalMs);
    Run run;
    int outputSeen = 0;
    for (;;) {
        const RawRepl::ProgramReply::State state = reply.take(m_received);
        m_received.clear();
        if (hooks.output && reply.output().size() > outputSeen) {
            const QByteArray more = reply.output().mid(outputSeen);
            outputSeen = reply.output().size();
            if (!hooks.output(more))
                return run;
        }
        if (state == RawRepl::ProgramReply::State::Done) {
            run.status = Run::Done;
            run.output = reply.output();
            run.error = reply.error();
            return run;
        }
        if (state == RawRepl::ProgramReply::State::Garbled || deadline.hasExpired())
            return run;
        if (read(int(qMin<qint64>(bounds.idleMs, deadline.remainingTime()))) != Read::Data)
            return run;
    }
}

bool RawConsole::leave()
{
    m_received.clear();
    if (!write(RawRepl::leaveCommand()))
        return false;
    const bool back = readUntil(endsWithFriendlyPrompt, Console::Wait::rawLeave);
    m_received.clear();
    if (back)
        m_outOfFriendly = false;
    return back;
}

bool RawConsole::recover()
{
    if (lost())
        return false;
    m_received.clear();
    if (!write(RawRepl::interruptCommand()))
        return false;
    // A program or a reception ends in the raw prompt; a program typed halfway is dropped
    // without a word.
    readUntil([](const QByteArray &received) { return received.endsWith('>') || received.endsWith("> "); },
              Console::Wait::interrupt);
    return leave();
}

void RawConsole::release()
{
    if (!m_outOfFriendly || !m_port.isOpen())
        return;
    // Written even when the link is being cut: the port is still open and closes next.
    const QByteArray keys = RawRepl::interruptCommand() + RawRepl::leaveCommand();
    if (m_port.write(keys) == keys.size())
        m_port.waitForBytesWritten(100);
    m_outOfFriendly = false;
}
