/*
 * Sends a file to the console as a compressed stream, cut into statements that the console
 * collects and then inflates into the temporary file. It first weighs the typing cost and probes
 * the console; up to there it can answer NotPossible, and the caller can still take the plain way.
 * After that each step must succeed before the next is sent, and the size the console reports
 * decides the result. Renaming or removing the temporary file is left to the caller.
 */
#include "engine/promptupload.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include "core/console/promptstatements.h"
#include "core/console/robotfiles.h"
#include "core/console/statements.h"
#include "core/console/zlibstream.h"

namespace PromptUpload {

namespace {

Q_LOGGING_CATEGORY(promptTrace, "strider.transfer", QtWarningMsg)

bool errorIn(const QString &text)
{
    // Matches an error name only at the start of a line, after optional blanks: "OSError: 28"
    // counts, "no Error" in mid-line doesn't.
    static const QRegularExpression errorLine(QStringLiteral("(^|\\n)\\s*[A-Za-z]*Error\\b"));
    return text.contains(QLatin1String("Traceback")) || errorLine.match(text).hasMatch();
}

// The reply came whole, and the statement printed nothing but its echo.
bool quiet(const std::optional<ConsoleReply> &reply, const QString &statement)
{
    // An output that can't be told from the echo is absent, not empty, and so compares unequal: it
    // counts as a failure too.
    return reply && reply->complete() && !errorIn(reply->text()) &&
           RobotFiles::outputOf(reply->text(), statement) == QString();
}

} // namespace

Result writeCompressed(const Ask &ask, const QString &part, const QByteArray &bytes,
                       const std::function<bool()> &cancelled, const std::function<void(int, int)> &progress)
{
    const QByteArray stream = ZlibStream::compress(bytes, PromptStatements::windowBits);
    const QStringList pieces = PromptStatements::pieces(stream);
    // Counts characters to type, not stream bytes. With 6000 bytes to store, an overhead of 200
    // and pieces of 5900 make 6100, so the group goes plain.
    qint64 typed = PromptStatements::overhead(part);
    for (const QString &piece : pieces)
        typed += piece.size();
    // The plain statements type about the bytes (escapes aside) plus a few per piece; a
    // few frames go plain, where the probe's round trip would cost more than it saves.
    if (stream.isEmpty() || bytes.size() < compressFrom || typed >= bytes.size()) {
        qCInfo(promptTrace).noquote() << QStringLiteral("prompt: %1 stored bytes go plain").arg(bytes.size());
        return Result::NotPossible;
    }
    const QString probe = PromptStatements::probe();
    // The true marks the first statement of the exchange, the one place where earlier output may
    // be dropped so that it isn't taken for the probe's answer.
    std::optional<ConsoleReply> reply = ask(probe, Console::Wait::quickReply, true);
    if (!reply)
        return Result::Failed;
    // No reply at all means Failed, but a cut or unexpected one only rules out compression.
    const std::optional<QString> output = RobotFiles::outputOf(reply->text(), probe);
    if (!reply->complete() || !output || !PromptStatements::canInflate(*output)) {
        qCInfo(promptTrace).noquote() << QStringLiteral("prompt: the console cannot inflate; plain statements");
        return Result::NotPossible;
    }
    qCInfo(promptTrace).noquote() << QStringLiteral("prompt: %1 stored bytes as a %2-byte stream in %3 statements")
                                         .arg(bytes.size())
                                         .arg(stream.size())
                                         .arg(pieces.size() + 3);
    // Ends a started transfer: the console is told to discard what it has collected. The answer is
    // ignored, since the result is already settled.
    const auto forget = [&](Result result) {
        ask(PromptStatements::discard(), Console::Wait::quickReply, false);
        return result;
    };
    // Nothing has been begun yet, so there is nothing to discard.
    if (!ask(Console::importOs(), Console::Wait::quickReply, false))
        return Result::Failed;
    const QString begin = PromptStatements::begin();
    if (!quiet(ask(begin, Console::Wait::quickReply, false), begin))
        return forget(Result::Failed);
    for (int i = 0; i < pieces.size(); ++i) {
        if (cancelled())
            return forget(Result::Cancelled);
        // The first piece that isn't answered quietly ends the transfer, as a stream with a gap
        // couldn't be inflated.
        if (!quiet(ask(pieces.at(i), Console::Wait::piece, false), pieces.at(i)))
            return forget(Result::Failed);
        if (progress)
            progress(i + 1, int(pieces.size()));
    }
    // Covers a cancel during the last piece, before the statement that fills the temporary file.
    if (cancelled())
        return forget(Result::Cancelled);
    const QString inflate = PromptStatements::inflate(part);
    if (!quiet(ask(inflate, Console::Wait::rawProgram, false), inflate))
        return forget(Result::Failed);
    // What the console wrote, counted by its own file system.
    const QString size = RobotFiles::sizeStatement(part);
    reply = ask(size, Console::Wait::quickReply, false);
    if (!reply)
        return Result::Failed;
    const std::optional<QString> printed = RobotFiles::outputOf(reply->text(), size);
    const std::optional<qint64> stored = printed ? RobotFiles::parseSize(*printed) : std::nullopt;
    // An unreadable size is absent and never equals the count, so it fails just as 9999 does for
    // 10000 bytes.
    return stored == bytes.size() ? Result::Written : Result::Failed;
}

} // namespace PromptUpload
