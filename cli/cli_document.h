#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "core/document/actioninfo.h"

class CliText;

// The .rob files strider-cli reads (a group to download or play, one to smooth or speed
// up, a gait's base pose): read whole as the window opens them, up to the one limit of
// action documents (GroupCheck::maxDocumentBytes).
namespace CliDocument {

// The frames of the file; nothing, after saying why on stderr, when it cannot be read, is
// no action document or holds no frame.
std::optional<QList<ActionInfo>> read(const QString &path, const CliText &text);

} // namespace CliDocument
