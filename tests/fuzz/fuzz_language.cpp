// The language table parser: a table comes only from well-formed UTF-8 (Qt's decoder is the
// judge), its keys are unique, and the table written back as JSON reads to itself.

#include <QByteArray>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/i18n/languageTool.h"
#include "tests/fuzz/fuzzsupport.h"

namespace {

std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const LanguageTool::Table table = LanguageTool::tableFromBytes(bytes);
    if (table.empty())
        return 0;

    // Qt's decoder drops a leading byte order mark and replaces what is ill-formed.
    const QByteArray body = bytes.startsWith("\xef\xbb\xbf") ? bytes.mid(3) : bytes;
    FUZZ_CHECK(QString::fromUtf8(body.constData(), body.size()).toUtf8() == body);

    QSet<QString> keys;
    nlohmann::ordered_json written = nlohmann::ordered_json::object();
    for (const auto &entry : table) {
        FUZZ_CHECK(!keys.contains(entry.first));
        keys.insert(entry.first);
        written[utf8(entry.first)] = utf8(entry.second);
    }
    const std::string text = written.dump();
    FUZZ_CHECK(LanguageTool::tableFromBytes(QByteArray(text.data(), int(text.size()))) == table);
    return 0;
}
