#include "core/document/safefile.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace SafeFile {

bool write(const QString &path, const QByteArray &bytes, QString *error, bool *noSpace)
{
    QSaveFile file(path);
    // Buffered, a refusal of the disk surfaced only at commit, as "Unknown error", and on a
    // full tmpfs it was seen lost altogether.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // A disk that fills up takes part of a write without an error; only the next write
    // of the rest is refused, and with the reason.
    qint64 done = 0;
    while (written && done < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + done, bytes.size() - done);
        written = step > 0;
        done += written ? step : 0;
    }
    written = written && file.flush() && file.commit();
    if (!written) {
        const QString reason = file.errorString();
        if (error)
            *error = reason;
        if (noSpace)
            *noSpace = reason == QString::fromLocal8Bit(std::strerror(ENOSPC));
    } else if (noSpace) {
        *noSpace = false;
    }
    return written;
}

} // namespace SafeFile
