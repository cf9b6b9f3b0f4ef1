// The action document reader: a document that reads is written and read back to the same
// frames, and the written text is stable.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "core/document/actiondocument.h"
#include "tests/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using ActionDocument::ReadResult;
    const ReadResult result = ActionDocument::read({reinterpret_cast<const char *>(data), size});
    if (!result.ok()) {
        FUZZ_CHECK(result.frames.isEmpty());
        FUZZ_CHECK((result.error == ReadResult::BadFrame) == (result.badFrame >= 1));
        return 0;
    }
    FUZZ_CHECK(result.badFrame == 0);

    const QString text = ActionDocument::write(result.frames);
    const QByteArray bytes = text.toUtf8();
    const ReadResult again = ActionDocument::read({bytes.constData(), std::size_t(bytes.size())});
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.frames == result.frames);
    FUZZ_CHECK(ActionDocument::write(again.frames) == text);

    const QString total = totalDurationText(result.frames);
    FUZZ_CHECK(total.size() >= 6 && total.endsWith(QLatin1Char('s')) && total.at(total.size() - 5) == u'.');
    return 0;
}
