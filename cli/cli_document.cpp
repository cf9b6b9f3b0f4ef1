/*
 * Turns a path into the frames of an action document in stages: kind of file, reading, size, then
 * parsing by ActionDocument. The first stage that fails prints one message naming the path and
 * ends the call with nothing, so a caller only has to choose its exit status.
 */
#include "cli/cli_document.h"

#include <QFile>
#include <QFileInfo>

#include "cli/cli_text.h"
#include "core/document/actiondocument.h"

namespace CliDocument {

std::optional<QList<ActionInfo>> read(const QString &path, const CliText &text)
{
    // Only a regular file: a FIFO or a device would hold the program waiting for input.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        CliText::err(text.message(QStringLiteral("file_unreadable"),
                                  path + QStringLiteral(": ") + text.message(QStringLiteral("cli_not_regular_file"))));
        return std::nullopt;
    }
    QFile file(path);
    QByteArray bytes;
    // One byte more than the limit tells a file that is too large from one of exactly 16777216
    // bytes, which still passes.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(maxFileBytes + 1);
    // A path that is missing or a folder also ends here, with the system's own reason.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        CliText::err(text.message(QStringLiteral("file_unreadable"), path + QStringLiteral(": ") + file.errorString()));
        return std::nullopt;
    }
    const QString prefix = path + QStringLiteral(": ");
    if (bytes.size() > maxFileBytes) {
        CliText::err(prefix + text.message(QStringLiteral("cli_file_too_large")));
        return std::nullopt;
    }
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
