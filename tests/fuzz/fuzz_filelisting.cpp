// The action files of a directory listing: every name holds ".rob" and none of the
// characters the listing is cut at or cleaned of.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tasks/core/filelisting.h"
#include "tests/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString reply = fuzzText(data, size);
    const std::optional<QStringList> files = actionFilesInListing(reply);
    const int open = reply.indexOf(QLatin1Char('['));
    const int close = reply.indexOf(QLatin1Char(']'));
    FUZZ_CHECK(files.has_value() == (open >= 0 && close >= 0));
    if (!files)
        return 0;
    const QString inside = close > open ? reply.mid(open + 1, close - open - 1) : QString();
    FUZZ_CHECK(files->size() <= inside.count(QLatin1Char(',')) + 1);
    for (const QString &file : *files) {
        FUZZ_CHECK(file.contains(QLatin1String(".rob")));
        FUZZ_CHECK(!file.contains(QLatin1Char('\'')) && !file.contains(QLatin1Char(' ')));
        FUZZ_CHECK(!file.contains(QLatin1Char(',')) && !file.contains(QLatin1Char(']')));
    }
    return 0;
}
