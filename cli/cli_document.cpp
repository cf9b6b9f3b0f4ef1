/*
 * Reads one action document into its frames, refusing a file by its kind, its size and its content
 * in that order. Each refusal prints a message naming the path and returns an empty optional, so
 * callers need no message of their own.
 */
#include "cli/cli_document.h"

#include <QFile>
#include <QFileInfo>

#include "cli/cli_text.h"
#include "core/document/actiondocument.h"
#include "core/document/groupcheck.h"

namespace CliDocument {

std::optional<QList<ActionInfo>> read(const QString &path, const CliText &text)
{
    // Only a regular file: a FIFO or a device would hold the program waiting for input.
    const QFileInfo info(path);
    // A missing path and a folder pass this test: opening them fails below, where errorString
    // names the reason.
    if (info.exists() && !info.isFile() && !info.isDir()) {
        CliText::err(text.message(QStringLiteral("file_unreadable"),
                                  path + QStringLiteral(": ") + text.message(QStringLiteral("cli_not_regular_file"))));
        return std::nullopt;
    }
    const QString prefix = path + QStringLiteral(": ");
    // Prints the reason itself and answers true for a refused size, so the callers just return.
    const auto tooLarge = [&](qint64 size) {
        const GroupCheck::Problem problem = GroupCheck::checkSize(size);
        if (!problem.ok())
            CliText::err(prefix +
                         GroupCheck::describe(problem, [&text](const QString &key) { return text.message(key); }));
        return !problem.ok();
    };
    // Its size is named without reading it.
    if (info.isFile() && tooLarge(info.size()))
        return std::nullopt;
    QFile file(path);
    QByteArray bytes;
    // One byte beyond the limit is enough to tell a file that is too large from one that just
    // fits.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(GroupCheck::maxDocumentBytes + 1);
    // A read that fails midway leaves bytes cut short, so the error state is checked as well; a
    // partial document must not reach the parser.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        CliText::err(text.message(QStringLiteral("file_unreadable"), path + QStringLiteral(": ") + file.errorString()));
        return std::nullopt;
    }
    // A file that grew while it was read.
    if (bytes.size() > GroupCheck::maxDocumentBytes && tooLarge(qMax<qint64>(bytes.size(), file.size())))
        return std::nullopt;
    const ActionDocument::ReadResult result = ActionDocument::read({bytes.constData(), std::size_t(bytes.size())});
    const QString problem = ActionDocument::problemText(
        result, [&text](const QString &key, const QString &value) { return text.message(key, value); });
    if (!problem.isEmpty()) {
        CliText::err(prefix + problem);
        return std::nullopt;
    }
    return result.frames;
}

} // namespace CliDocument
