#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

#include "core/console/rawprograms.h"
#include "core/console/rawrepl.h"
#include "core/console/streamprograms.h"

class LinkPort;

// What the open port's console is known to offer, learnt as transfers use it and forgotten
// whenever a port is opened or closed. Lives on the serial link's thread.
struct ConsoleModes
{
    enum class Known { Unknown, Yes, No };
    Known raw = Known::Unknown;
    Known paste = Known::Unknown;
    std::optional<RawPrograms::Abilities> abilities;
    std::optional<StreamPrograms::Console> stream; // abilities, inflate window, compression
};

// The console's raw REPL, driven from inside one unit of the serial link's thread
// (SerialLink::exclusive): nothing else reaches the port while the console is out of its
// friendly prompt, so no statement of another thread can fall into a program.
class RawConsole
{
public:
    RawConsole(LinkPort &port, ConsoleModes &modes, std::function<bool()> stopped);

    ConsoleModes &modes() { return m_modes; }

    enum class Entry {
        Entered,   // at the raw prompt
        NoRawMode, // remembered; the console is at its friendly prompt again
        Failed,    // the port failed, or a console known to have raw mode did not answer
    };
    // From the friendly prompt into raw mode: an empty line first (a line typed halfway would
    // take Ctrl-A as an editing key), then Ctrl-A. A console that types Ctrl-A into its line,
    // or gives no raw prompt within its bound, has no raw mode: Ctrl-C drops the line.
    Entry enter();

    enum class Framing {
        Best,  // raw-paste unless the console is known to lack it (a refusal is remembered
               // and the same program goes in raw mode)
        Paste, // raw-paste only
        Raw,   // raw mode without paste
    };
    struct Bounds
    {
        int idleMs;  // the longest silence while the program is taken, runs or prints
        int totalMs; // the whole exchange
    };
    struct Hooks
    {
        std::function<void(qint64 sent, qint64 total)> sent; // bytes of the program sent so far
        std::function<bool(const QByteArray &more)> output;  // the output as it comes; false
                                                             // stops the reading (Failed)
        // Raw-paste: asked before each window; true ends the reception with Ctrl-C, and
        // nothing of the program runs (Abandoned).
        std::function<bool()> abandon;
    };
    struct Run
    {
        enum Status {
            Done,         // the answer came whole, up to the raw prompt
            PasteRefused, // Framing::Paste on a console without raw-paste: at the raw prompt
            Abandoned,    // Hooks::abandon: the program did not run; at the raw prompt
            Failed,       // no whole answer: the console's state is not known (recover())
        };
        Status status = Failed;
        bool ended = false; // the program's end went out: it may have run
        QByteArray output;
        QByteArray error; // empty when the program ran through
    };
    // One program.
    Run run(const QByteArray &program, Framing framing, Bounds bounds, const Hooks &hooks = {});

    // Ctrl-B: back at the friendly prompt with the globals kept. true when its prompt came.
    bool leave();
    // After a failure, from whatever state: Ctrl-C (ends a running program or a raw-paste
    // reception, drops a program typed halfway), then Ctrl-B. true when the prompt came.
    bool recover();
    // The session is over (SerialLink::exclusive): a console not seen back at its friendly
    // prompt, because the link was cut meanwhile or the prompt never came, gets Ctrl-C and
    // Ctrl-B without a wait, so that the next statement does not fall into a program.
    void release();

private:
    enum class Read { Data, Quiet, Lost };
    // Waits up to ms for bytes and adds them (markers taken out) to m_received.
    Read read(int ms);
    // Reads until done(m_received) or ms have passed; false when it did not come.
    bool readUntil(const std::function<bool(const QByteArray &)> &done, int ms);
    bool write(const QByteArray &bytes);
    bool lost() const;
    Run runPaste(const QByteArray &program, int window, Bounds bounds, const Hooks &hooks);
    Run readReply(RawRepl::ProgramReply::Framing framing, Bounds bounds, const Hooks &hooks);

    LinkPort &m_port;
    ConsoleModes &m_modes;
    std::function<bool()> m_stopped;
    RawRepl::MarkerFilter m_filter;
    QByteArray m_received; // received and not yet taken
    bool m_failed = false;
    bool m_outOfFriendly = false; // Ctrl-A went out and the friendly prompt has not come back
};
