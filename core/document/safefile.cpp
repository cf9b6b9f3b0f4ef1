#include "core/document/safefile.h"

#include <QSaveFile>

namespace SafeFile {

bool write(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // Buffered, a refusal of the disk surfaced only at commit, as "Unknown error", and on a
    // full tmpfs it was seen lost altogether.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() &&
                         file.flush() && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}

} // namespace SafeFile
