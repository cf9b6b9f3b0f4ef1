#include "core/console/strictutf8.h"

#include <QtGlobal>

// Qt 6 moved the codecs out of Qt Core; QStringDecoder is its strict decoder and has no
// counterpart in Qt 5.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QStringDecoder>
#else
#include <QTextCodec>
#endif

namespace StrictUtf8 {

std::optional<QString> decode(const QByteArray &bytes, ByteOrderMark mark)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Stateless: a sequence cut short at the end is an error, not kept for more bytes.
    QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (mark == ByteOrderMark::Kept)
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder decoder(QStringDecoder::Utf8, flags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
#else
    QTextCodec *codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(mark == ByteOrderMark::Kept ? QTextCodec::IgnoreHeader
                                                                 : QTextCodec::DefaultConversion);
    QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return text;
#endif
}

} // namespace StrictUtf8
