#include "core/console/strictutf8.h"

#include <QStringDecoder>

namespace StrictUtf8 {

std::optional<QString> decode(const QByteArray &bytes, ByteOrderMark mark)
{
    // Stateless: a sequence cut short at the end is an error, not kept for more bytes.
    QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (mark == ByteOrderMark::Kept)
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder decoder(QStringDecoder::Utf8, flags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace StrictUtf8
