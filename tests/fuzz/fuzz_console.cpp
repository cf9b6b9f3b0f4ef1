// The statement builders and the readers of the console's replies: every name and every
// byte string typed survives the round trip through its literal, every literal is plain
// ASCII on one line, and no reply makes a reader crash or read beyond it.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/console/fileupload.h"
#include "core/console/pyliteral.h"
#include "core/console/robotfiles.h"
#include "tests/fuzz/fuzzsupport.h"

namespace {

bool plainAsciiLine(const QString &literal)
{
    for (const QChar c : literal) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    // A name as a str literal: ASCII only, and read back as the same name. Lone
    // surrogates have no code point to stand for; they are left out of the check.
    const QString literal = PyLiteral::quoted(text);
    FUZZ_CHECK(plainAsciiLine(literal));
    const auto codes = text.toUcs4();
    if (QString::fromUcs4(reinterpret_cast<const char32_t *>(codes.constData()), int(codes.size())) == text) {
        int at = 0;
        const std::optional<QString> back = PyLiteral::parseStr(literal, &at);
        FUZZ_CHECK(back.has_value() && *back == text);
        FUZZ_CHECK(at == literal.size());
    }

    // Bytes as a bytes literal, read back exactly.
    const QString bytesLiteral = FileUpload::bytesLiteral(bytes);
    FUZZ_CHECK(plainAsciiLine(bytesLiteral));
    const std::optional<QByteArray> bytesBack = PyLiteral::parseBytes(bytesLiteral);
    FUZZ_CHECK(bytesBack.has_value() && *bytesBack == bytes);

    // The readers of replies, on anything.
    if (const std::optional<QList<RobotFiles::StoredFile>> files = RobotFiles::parseListing(text)) {
        for (const RobotFiles::StoredFile &file : *files) {
            FUZZ_CHECK(file.size >= 0);
            const QString statement = RobotFiles::removeStatement(file.name);
            FUZZ_CHECK(plainAsciiLine(statement));
        }
    }
    const QString statement = text.section(QLatin1Char('\n'), 0, 0);
    if (const std::optional<QString> output = RobotFiles::outputOf(text, statement))
        FUZZ_CHECK(output->size() <= text.size());
    RobotFiles::removalOf(text, statement);
    if (const std::optional<qint64> parsed = RobotFiles::parseSize(text))
        FUZZ_CHECK(*parsed >= 0);
    RobotFiles::reportsMissingFile(text);
    RobotFiles::documentOfStoredBytes(bytes);
    return 0;
}
