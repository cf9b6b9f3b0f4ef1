#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "core/document/actioninfo.h"

class CliText;

// The .rob files strider-cli reads (a group to download or play, one to smooth or speed
// up, a gait's base pose): read whole as the window opens them, at most 16 MiB.
namespace CliDocument {

// Far beyond any group the robot can hold; keeps a wrong path (a device, a disk image)
// from being read whole.
constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

// The frames of the file; nothing, after saying why on stderr, when it cannot be read, is
// no action document or holds no frame.
std::optional<QList<ActionInfo>> read(const QString &path, const CliText &text);

} // namespace CliDocument
