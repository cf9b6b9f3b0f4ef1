/*
 * Carries a document to or from the robot as programs run at the console's raw prompt, and maps
 * transfer modes to their names and to a framing. Both directions enter raw mode, probe the
 * console if its abilities are still unknown, run the programs built for those abilities, and turn
 * the output into a result. What a probe finds is kept in the console's modes, so later transfers
 * on the same port build on it. After a successful entry, each return goes through leave() or
 * recover(), chosen by whether the last run ended at a known prompt.
 */
#include "engine/rawtransfer.h"

#include <QLoggingCategory>

#include "core/console/rawprograms.h"
#include "core/console/statements.h"
#include "core/console/streamprograms.h"
#include "engine/rawconsole.h"

std::optional<TransferSettings::Mode> TransferSettings::modeNamed(const QString &name)
{
    // Compares with nameOf(), so both directions share one spelling; a new mode must be added to
    // this list as well as to the switch. The match is exact: "raw" is found, "Raw" gives nullopt.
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

// The threshold is warning, so the info lines written below stay silent until a logging rule
// enables them.
Q_LOGGING_CATEGORY(transferTrace, "strider.transfer", QtWarningMsg)

using Run = RawConsole::Run;

// Both kinds of exchange allow the same silence; only the bound on the whole exchange is chosen
// separately for a fetch.
constexpr RawConsole::Bounds programBounds{Console::Wait::rawIdle, Console::Wait::rawProgram};
constexpr RawConsole::Bounds fetchBounds{Console::Wait::rawIdle, Console::Wait::rawFetch};

RawConsole::Framing framingOf(TransferSettings::Mode mode)
{
    switch (mode) {
    case TransferSettings::Mode::Paste:
        return RawConsole::Framing::Paste;
    case TransferSettings::Mode::Raw:
        return RawConsole::Framing::Raw;
    // Auto lands here, and so does Prompt: nothing in this function sends statements at the
    // friendly prompt, so that choice has to be made before a transfer is started.
    default:
        return RawConsole::Framing::Best;
    }
}

// Back at the friendly prompt after a whole answer; by Ctrl-C first when even that fails.
void leave(RawConsole &console)
{
    // Meant for runs that ended at the raw prompt (Done or PasteRefused), where Ctrl-B is enough.
    // After a Failed run the state is unknown, and the callers go straight to recover().
    if (!console.leave())
        console.recover();
}

} // namespace

bool promptSuits(qint64 storedBytes)
{
    // The limit is inclusive: 1536 bytes suit the prompt, 1537 do not.
    if (storedBytes > promptAtMost)
        return false;
    qCInfo(transferTrace).noquote()
        << QStringLiteral("auto: %1 stored bytes go at the prompt, cheaper than programs").arg(storedBytes);
    return true;
}

// job.cancelled must be set, as it is called without a test before each program; job.progress and
// job.trace may be empty.
UploadResult upload(RawConsole &console, const Upload &job)
{
    const RawConsole::Framing framing = framingOf(job.settings.mode);
    switch (console.enter()) {
    case RawConsole::Entry::Entered:
        break;
    // No leave() here: enter() has already brought the console back to its friendly prompt.
    case RawConsole::Entry::NoRawMode:
        return {UploadEnd::NoRawMode, false};
    case RawConsole::Entry::Failed:
        console.recover();
        return {UploadEnd::NotStored, false};
    }
    const auto trace = [&job](const QString &line) {
        qCInfo(transferTrace).noquote() << line;
        if (job.trace)
            job.trace(line);
    };

    StreamPrograms::Job streamJob;
    streamJob.part = job.part;
    streamJob.target = job.target;
    streamJob.bytes = job.bytes;
    streamJob.compress = job.settings.compress;
    streamJob.checkSlot = !job.settings.force;
    // Empty until a probe has been answered on this port; the plan made from it says in
    // plan.probes whether its first program is a probe.
    streamJob.console = console.modes().stream;
    StreamPrograms::Plan plan = StreamPrograms::plan(streamJob);
    if (plan.probes) {
        // The probe (and the slot's question) before anything of the group: what the
        // programs carry depends on what the console offers.
        const Run run = console.run(plan.programs.first(), framing, programBounds);
        if (run.status == Run::PasteRefused) {
            leave(console);
            return {UploadEnd::NoRawMode, false};
        }
        if (run.status != Run::Done) {
            console.recover();
            return {UploadEnd::NotStored, false};
        }
        const std::optional<StreamPrograms::Reply> reply =
            run.error.isEmpty() ? StreamPrograms::parseReply(plan, 0, run.output) : std::nullopt;
        // A probe that fails or prints something else gives the plainest transfer, and its
        // answer about the slot counts for nothing.
        const StreamPrograms::Console found =
            reply ? reply->console.value_or(StreamPrograms::Console()) : StreamPrograms::Console();
        // Stored even when the probe failed and these are mere defaults, so that a later fetch on
        // this port does not probe again.
        console.modes().stream = found;
        console.modes().abilities = found.abilities;
        trace(QStringLiteral("console: abilities %1, inflate window %2, compresses %3")
                  .arg(QString::fromLatin1(run.output.split('\n').value(0).trimmed()))
                  .arg(found.windowBits)
                  .arg(found.compressing ? QStringLiteral("yes") : QStringLiteral("no")));
        if (reply && reply->same) {
            leave(console);
            trace(QStringLiteral("the slot already holds the group: nothing sent"));
            return {UploadEnd::AlreadyStored, false};
        }
        // The first plan was made without knowing the console, so the rest of it is dropped and a
        // new one made. The slot's question has had its turn and is not put again, even if its
        // answer was unusable.
        streamJob.console = found;
        streamJob.checkSlot = false;
        plan = StreamPrograms::plan(streamJob);
    }
    trace(QStringLiteral("sending %1").arg(plan.summary()));

    // Needs the console at the raw prompt. It runs without hooks, so the cancellation that led
    // here cannot abandon the removal too. Only a removal that ran through without an error
    // reports that no temporary file remains.
    const auto discardPart = [&](UploadEnd end) {
        const Run run = console.run(StreamPrograms::discard(job.part), framing, programBounds);
        if (run.status == Run::Done) {
            leave(console);
            return UploadResult{end, !run.error.isEmpty()};
        }
        console.recover();
        return UploadResult{end, true};
    };
    const qint64 total = job.bytes.size();
    for (int i = 0; i < plan.programs.size(); ++i) {
        const bool last = i == plan.programs.size() - 1;
        // The last program renames: cancelled before it, the slot stays as it was.
        if (job.cancelled())
            return discardPart(UploadEnd::Cancelled);
        // plan.carried is cumulative: with 4000 and 6000, the second program starts at 4000 and
        // carries 2000 itself.
        const qint64 before = i > 0 ? plan.carried.at(i - 1) : 0;
        const qint64 carried = plan.carried.at(i) - before;
        RawConsole::Hooks hooks;
        // Scales the program's text to document bytes: with 4000 before, 2000 carried and 300 of
        // 1200 program bytes sent, it reports 4000 + 2000 * 300 / 1200 = 4500. Multiplying first
        // matters, as 300 / 1200 is 0 in integers.
        hooks.sent = [&](qint64 programSent, qint64 programSize) {
            if (job.progress && programSize > 0)
                job.progress(before + carried * programSent / programSize, total);
        };
        // Asked only during raw-paste; in plain raw mode a cancellation waits for the test before
        // the next program.
        hooks.abandon = job.cancelled;
        const Run run = console.run(plan.programs.at(i), framing, programBounds, hooks);
        if (run.status == Run::Abandoned)
            return discardPart(UploadEnd::Cancelled);
        if (run.status == Run::PasteRefused) {
            // Learnt only now (the probe ran earlier, in raw mode): nothing of this went out.
            leave(console);
            // From the second program on, earlier ones may already have written to the temporary
            // file.
            return {UploadEnd::NoRawMode, i > 0};
        }
        if (run.status != Run::Done) {
            console.recover();
            // Only the last program renames, and only once its end went out can it have run; in
            // other cases the target is certainly untouched.
            return {last && run.ended ? UploadEnd::Unsure : UploadEnd::NotStored, true};
        }
        const std::optional<StreamPrograms::Reply> reply =
            run.error.isEmpty() ? StreamPrograms::parseReply(plan, i, run.output) : std::nullopt;
        if (!reply)
            trace(QStringLiteral("program %1 of %2 failed: %3")
                      .arg(i + 1)
                      .arg(plan.programs.size())
                      .arg(QString::fromUtf8(run.error.isEmpty() ? run.output : run.error).trimmed()));
        if (!last) {
            if (!reply)
                return discardPart(UploadEnd::NotStored);
            // With a console known beforehand no probe ran, so the slot's question may be answered
            // only here.
            if (reply->same) {
                leave(console);
                trace(QStringLiteral("the slot already holds the group: nothing more sent"));
                return {UploadEnd::AlreadyStored, false};
            }
            continue;
        }
        // Failed before its check: nothing was renamed, and the temporary file goes.
        if (!reply && !run.error.isEmpty() && !StreamPrograms::reachedCheck(run.output))
            return discardPart(UploadEnd::NotStored);
        // An error after the check gets no discard: the rename may already have happened, so it
        // ends as Unsure below.
        leave(console);
        if (reply && reply->same) {
            trace(QStringLiteral("the slot already holds the group"));
            return {UploadEnd::AlreadyStored, false};
        }
        // An error or a reply that is not the program's: the files say what happened.
        if (!reply || !reply->replaced)
            return {UploadEnd::Unsure, true};
        // A temporary file that was not the document has been removed by the program.
        return {reply->replaced->stored ? UploadEnd::Stored : UploadEnd::NotStored, false};
    }
    // Reached only by a plan without programs, since the last program's turn returns on every
    // path.
    return {UploadEnd::NotStored, true};
}

Fetched fetch(RawConsole &console, const Fetch &job)
{
    // Starts as Failed, so the early returns below report a failure unless they set another kind.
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
    if (!console.modes().stream) {
        const Run run = console.run(StreamPrograms::probe(), framing, programBounds);
        if (run.status == Run::PasteRefused) {
            leave(console);
            fetched.kind = Fetched::NoRawMode;
            return fetched;
        }
        if (run.status != Run::Done) {
            console.recover();
            return fetched;
        }
        // A probe that fails or prints something else gives the plainest reading.
        const std::optional<StreamPrograms::Console> found =
            run.error.isEmpty() ? StreamPrograms::parseProbe(run.output) : std::nullopt;
        // Always filled, by defaults if need be, which the dereference below relies on.
        console.modes().stream = found.value_or(StreamPrograms::Console());
        console.modes().abilities = console.modes().stream->abilities;
    }
    const StreamPrograms::Console &found = *console.modes().stream;
    const std::optional<RawPrograms::Abilities> abilities = found.abilities;
    // Compressed by the robot where its deflate writes.
    const bool packed = job.settings.compress && found.compressing && abilities->binascii && abilities->io;
    qCInfo(transferTrace).noquote() << QStringLiteral("fetching %1, %2")
                                           .arg(job.name, packed ? QStringLiteral("compressed by the robot")
                                                                 : QStringLiteral("as it is"));
    // The reading and the program get the same hashlib flag, so that both agree on how the bytes
    // are checked.
    RawPrograms::FetchReading reading(abilities->hashlib);
    // Returning false makes the run Failed, and recover() then stops the robot's program with
    // Ctrl-C. A cancelled fetch is therefore reported as Failed. Progress waits until the reading
    // knows the file's size.
    const auto more = [&](const QByteArray &output) {
        if (reading.take(output) == RawPrograms::FetchReading::State::Broken || job.cancelled())
            return false;
        if (job.progress && reading.size())
            job.progress(reading.bytes().size(), *reading.size());
        return true;
    };
    RawConsole::Hooks hooks;
    hooks.output = more;
    const QByteArray program = packed ? RawPrograms::fetchCompressed(job.name, abilities->hashlib)
                                      : RawPrograms::fetch(job.name, abilities->hashlib);
    const Run run = console.run(program, framing, fetchBounds, hooks);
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
    // An error outweighs whatever was received: the bytes are not handed over, and the kind stays
    // Failed.
    if (!run.error.isEmpty())
        return fetched;
    switch (reading.finish()) {
    case RawPrograms::FetchReading::State::Done:
        fetched.kind = Fetched::Read;
        fetched.bytes = reading.bytes();
        break;
    case RawPrograms::FetchReading::State::Missing:
        fetched.kind = Fetched::Missing;
        break;
    // An incomplete or broken reading keeps the kind Failed, with no bytes.
    default:
        break;
    }
    return fetched;
}

} // namespace RawTransfer
