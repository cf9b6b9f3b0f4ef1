/*
 * Moves files to and from the robot by running small programs one after another at the console's
 * raw prompt. Both directions enter raw mode, take the console's abilities from its ConsoleModes
 * or probe for them, and run their programs. They go back by leave() after a whole answer and by
 * recover() when the console's state is not known. An upload collects the document block by block
 * in job.part and touches job.target only in its last program; a fetch reads the file out of one
 * program's output as it arrives.
 */
#include "engine/rawtransfer.h"

#include "core/console/rawprograms.h"
#include "core/console/statements.h"
#include "engine/rawconsole.h"

// Compares against nameOf, so both directions share one spelling. The match is exact: "auto" gives
// Auto, "Auto" gives nullopt. A new mode has to be added to this list as well as to nameOf.
std::optional<TransferSettings::Mode> TransferSettings::modeNamed(const QString &name)
{
    for (const Mode mode : {Mode::Auto, Mode::Paste, Mode::Raw, Mode::Prompt}) {
        if (name == nameOf(mode))
            return mode;
    }
    return std::nullopt;
}

QString TransferSettings::nameOf(Mode mode)
{
    switch (mode) {
    case Mode::Auto:
        return QStringLiteral("auto");
    case Mode::Paste:
        return QStringLiteral("paste");
    case Mode::Raw:
        return QStringLiteral("raw");
    case Mode::Prompt:
        return QStringLiteral("prompt");
    }
    return QString();
}

namespace RawTransfer {

namespace {

using Run = RawConsole::Run;

// The total bound holds for one program: an upload gets it anew for each block, while a fetch
// passes the whole file through a single program and so has a total of its own.
constexpr RawConsole::Bounds programBounds{Console::Wait::rawIdle, Console::Wait::rawProgram};
constexpr RawConsole::Bounds fetchBounds{Console::Wait::rawIdle, Console::Wait::rawFetch};

RawConsole::Framing framingOf(TransferSettings::Mode mode)
{
    switch (mode) {
    case TransferSettings::Mode::Paste:
        return RawConsole::Framing::Paste;
    case TransferSettings::Mode::Raw:
        return RawConsole::Framing::Raw;
    default:
        return RawConsole::Framing::Best;
    }
}

// The console's abilities, probed once per connection. Nothing when the probe got no whole
// answer (*status says why); a probe that fails or prints something else gives the
// plainest transfer.
std::optional<RawPrograms::Abilities> abilitiesOf(RawConsole &console, RawConsole::Framing framing, Run::Status *status)
{
    *status = Run::Done;
    if (console.modes().abilities)
        return console.modes().abilities;
    const Run run = console.run(RawPrograms::probe(), framing, programBounds);
    *status = run.status;
    // Returning before anything is stored leaves the abilities unknown, so the next transfer
    // probes again. A whole but unusable answer is stored as default Abilities and not asked for
    // again.
    if (run.status != Run::Done)
        return std::nullopt;
    const std::optional<RawPrograms::Abilities> parsed =
        run.error.isEmpty() ? RawPrograms::parseProbe(run.output) : std::nullopt;
    console.modes().abilities = parsed.value_or(RawPrograms::Abilities());
    return console.modes().abilities;
}

// Back at the friendly prompt after a whole answer; by Ctrl-C first when even that fails.
void leave(RawConsole &console)
{
    if (!console.leave())
        console.recover();
}

// Removes the temporary file and leaves raw mode.
UploadResult discarded(RawConsole &console, const Upload &job, RawConsole::Framing framing, UploadEnd end)
{
    // Needs the console at the raw prompt, as it is between two programs, after Abandoned, and
    // after a program that ended with an error.
    const Run run = console.run(RawPrograms::discard(job.part), framing, programBounds);
    if (run.status == Run::Done) {
        leave(console);
        return {end, !run.error.isEmpty()};
    }
    console.recover();
    return {end, true};
}

} // namespace

UploadResult upload(RawConsole &console, const Upload &job)
{
    const RawConsole::Framing framing = framingOf(job.settings.mode);
    switch (console.enter()) {
    case RawConsole::Entry::Entered:
        break;
    case RawConsole::Entry::NoRawMode:
        return {UploadEnd::NoRawMode, false};
    case RawConsole::Entry::Failed:
        console.recover();
        return {UploadEnd::NotStored, false};
    }
    Run::Status status = Run::Done;
    const std::optional<RawPrograms::Abilities> abilities = abilitiesOf(console, framing, &status);
    if (!abilities) {
        // A refusal leaves the console at the raw prompt, so leave() is enough; after any other
        // failure it may still be inside a program.
        if (status == Run::PasteRefused) {
            leave(console);
            return {UploadEnd::NoRawMode, false};
        }
        console.recover();
        return {UploadEnd::NotStored, false};
    }
    const RawPrograms::Packing packing = RawPrograms::packingFor(*abilities, job.settings.compress);
    const RawPrograms::Check check = RawPrograms::checkOf(job.bytes, abilities->hashlib);

    const QList<QByteArray> blocks = RawPrograms::blocks(job.bytes);
    const qint64 total = job.bytes.size();
    qint64 done = 0;
    for (int i = 0; i < blocks.size(); ++i) {
        if (job.cancelled())
            return discarded(console, job, framing, UploadEnd::Cancelled);
        const QByteArray &block = blocks.at(i);
        RawConsole::Hooks hooks;
        hooks.sent = [&](qint64 programSent, qint64 programSize) {
            // The program is not as long as the block it carries, so its progress is scaled: with
            // 600 of 1500 program bytes sent for a 1000-byte block, 400 are added to done.
            // Multiplying first matters, since 600 / 1500 alone is 0 in integers.
            if (job.progress && programSize > 0)
                job.progress(done + block.size() * programSent / programSize, total);
        };
        // Asked only during raw-paste; in plain raw mode a cancel takes effect at the check before
        // the next block.
        hooks.abandon = job.cancelled;
        const Run run =
            console.run(RawPrograms::writeBlock(job.part, block, i == 0, packing), framing, programBounds, hooks);
        if (run.status == Run::Abandoned)
            return discarded(console, job, framing, UploadEnd::Cancelled);
        if (run.status == Run::PasteRefused) {
            // Learnt only now (the probe ran earlier, in raw mode): nothing of this went out.
            leave(console);
            return {UploadEnd::NoRawMode, i > 0};
        }
        // Even the first block may have run in part, so the temporary file has to be assumed
        // present.
        if (run.status != Run::Done) {
            console.recover();
            return {UploadEnd::NotStored, true};
        }
        // The answer was whole, so the console is at the raw prompt and the removal can run at
        // once.
        if (!run.error.isEmpty())
            return discarded(console, job, framing, UploadEnd::NotStored);
        done += block.size();
    }
    // The last chance to cancel: after the rename the slot holds the new group.
    if (job.cancelled())
        return discarded(console, job, framing, UploadEnd::Cancelled);

    // Runs without hooks: once this program starts, a cancel is no longer looked at.
    const Run run = console.run(RawPrograms::replace(job.part, job.target, check), framing, programBounds);
    if (run.status != Run::Done) {
        console.recover();
        // If the program's end never went out, it cannot have run and the target is untouched. If
        // it did go out, the rename may have happened although the answer was lost.
        return {run.ended ? UploadEnd::Unsure : UploadEnd::NotStored, true};
    }
    leave(console);
    const std::optional<RawPrograms::Replaced> replaced =
        run.error.isEmpty() ? RawPrograms::parseReplace(run.output, check) : std::nullopt;
    if (!replaced)
        return {UploadEnd::Unsure, true};
    // A temporary file that was not the document has been removed by the program.
    return {replaced->stored ? UploadEnd::Stored : UploadEnd::NotStored, false};
}

Fetched fetch(RawConsole &console, const Fetch &job)
{
    // Starts as Failed, so each early return that sets no kind reports a failure.
    Fetched fetched;
    const RawConsole::Framing framing = framingOf(job.settings.mode);
    switch (console.enter()) {
    case RawConsole::Entry::Entered:
        break;
    case RawConsole::Entry::NoRawMode:
        fetched.kind = Fetched::NoRawMode;
        return fetched;
    case RawConsole::Entry::Failed:
        console.recover();
        return fetched;
    }
    Run::Status status = Run::Done;
    const std::optional<RawPrograms::Abilities> abilities = abilitiesOf(console, framing, &status);
    if (!abilities) {
        if (status == Run::PasteRefused) {
            leave(console);
            fetched.kind = Fetched::NoRawMode;
            return fetched;
        }
        console.recover();
        return fetched;
    }
    RawPrograms::FetchReading reading(abilities->hashlib);
    // Returning false stops the reading and leaves the run Failed, so broken data and a cancel
    // both end in recover(), whose Ctrl-C stops a program that is still printing. A cancel is
    // noticed only when output arrives.
    const auto more = [&](const QByteArray &output) {
        if (reading.take(output) == RawPrograms::FetchReading::State::Broken || job.cancelled())
            return false;
        if (job.progress && reading.size())
            job.progress(reading.bytes().size(), *reading.size());
        return true;
    };
    RawConsole::Hooks hooks;
    hooks.output = more;
    const Run run = console.run(RawPrograms::fetch(job.name, abilities->hashlib), framing, fetchBounds, hooks);
    if (run.status == Run::PasteRefused) {
        leave(console);
        fetched.kind = Fetched::NoRawMode;
        return fetched;
    }
    if (run.status != Run::Done) {
        console.recover();
        return fetched;
    }
    leave(console);
    if (!run.error.isEmpty())
        return fetched;
    // A whole answer is not yet a whole file: the bytes are handed over only when the reading
    // itself ends as Done, and any state but Done or Missing keeps Failed with no bytes.
    switch (reading.finish()) {
    case RawPrograms::FetchReading::State::Done:
        fetched.kind = Fetched::Read;
        fetched.bytes = reading.bytes();
        break;
    case RawPrograms::FetchReading::State::Missing:
        fetched.kind = Fetched::Missing;
        break;
    default:
        break;
    }
    return fetched;
}

} // namespace RawTransfer
