#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include "core/console/consolereply.h"

// A compressed download by statements at the friendly prompt (see PromptStatements), up to
// the temporary file holding the group, its size checked by the console's file system.
namespace PromptUpload {

// Fewer stored bytes than this go plain.
constexpr qint64 compressFrom = 4096;

using Ask = std::function<std::optional<ConsoleReply>(const QString &statement, int timeoutMs, bool first)>;

enum class Result {
    Written,     // the temporary file holds the group
    NotPossible, // the console cannot inflate, or compressing does not pay: nothing written
    Failed,
    Cancelled,
};

Result writeCompressed(const Ask &ask, const QString &part, const QByteArray &bytes,
                       const std::function<bool()> &cancelled,
                       const std::function<void(int done, int total)> &progress);

} // namespace PromptUpload
