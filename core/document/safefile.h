#pragma once

#include <QByteArray>
#include <QString>

// Writing a whole file so that a failure never leaves a partial or empty one: the bytes go
// to a temporary beside the target, unbuffered (a full or read-only disk refuses the write
// at once, with the system's reason), and replace the target only when all are written.
namespace SafeFile {
// true when path holds exactly bytes; otherwise false with the system's reason in *error,
// and the old file (if any) as it was. *noSpace tells whether the disk was full, so that
// the caller can say so in the user's language.
bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr, bool *noSpace = nullptr);
} // namespace SafeFile
