// The action document reader: it agrees with a reader of the parsed tree on every input (the
// error, the first bad frame, the frames), a document that reads is written and read back
// to the same frames, and the written text is stable.

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/document/actiondocument.h"
#include "tests/fuzz/fuzzsupport.h"

namespace {

using ActionDocument::ReadResult;

// The parser stores a non-negative integer as unsigned and a negative one as signed.
// is_number_integer() is true for both, so the unsigned case has to come first:
// 9223372036854775808 is refused here, where get<std::int64_t>() would wrap it to a negative
// number. A fraction such as 1.0 is a float and gives nothing.
std::optional<std::int64_t> int64Of(const nlohmann::json &value)
{
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return std::int64_t(v);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

// Keys other than the two looked up are ignored, and a negative duration passes.
std::optional<ActionInfo> frameOf(const nlohmann::json &element)
{
    if (!element.is_object())
        return std::nullopt;
    const auto duration = element.find("Duration");
    const auto servos = element.find("Servos");
    if (duration == element.end() || servos == element.end())
        return std::nullopt;
    ActionInfo frame;
    const auto ms = int64Of(*duration);
    if (!ms)
        return std::nullopt;
    frame.duration = *ms;
    if (!servos->is_array() || servos->size() != std::size_t(ActionInfo::servoCount))
        return std::nullopt;
    for (int i = 0; i < ActionInfo::servoCount; ++i) {
        const auto v = int64Of((*servos)[std::size_t(i)]);
        // Checked before the narrowing below, so that 2147483648 makes the frame bad instead of
        // turning into another position.
        if (!v || *v < INT_MIN || *v > INT_MAX)
            return std::nullopt;
        frame.servoPos[std::size_t(i)] = int(*v);
    }
    return frame;
}

// The reading of the whole parsed tree, as the reader's rules say it.
ReadResult readTree(const std::uint8_t *data, std::size_t size)
{
    ReadResult result;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    // The parser takes a NUL byte for the end of its input, so a valid document followed by NUL
    // and junk would parse; it is refused beforehand.
    if (text.find('\0') != std::string_view::npos) {
        result.error = ReadResult::NotJson;
        return result;
    }
    // With exceptions switched off, a syntax error comes back as a discarded value. Of a repeated
    // key the tree keeps the last value, which the reader under test has to match.
    const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) {
        result.error = ReadResult::NotJson;
        return result;
    }
    const auto actions = document.is_object() ? document.find("Actions") : document.end();
    if (!document.is_object() || actions == document.end() || !actions->is_array()) {
        result.error = ReadResult::NoActions;
        return result;
    }
    int number = 0;
    for (const nlohmann::json &element : *actions) {
        ++number;
        const auto frame = frameOf(element);
        if (!frame) {
            // Frames count from 1: when the third element is bad, badFrame is 3 and the two frames
            // already appended are dropped. An empty array is no error and gives no frames.
            result.error = ReadResult::BadFrame;
            result.badFrame = number;
            result.frames.clear();
            return result;
        }
        result.frames.append(*frame);
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ReadResult result = ActionDocument::read({reinterpret_cast<const char *>(data), size});
    const ReadResult tree = readTree(data, size);
    FUZZ_CHECK(result.error == tree.error);
    FUZZ_CHECK(result.badFrame == tree.badFrame);
    FUZZ_CHECK(result.frames == tree.frames);
    if (!result.ok()) {
        FUZZ_CHECK(result.frames.isEmpty());
        // A frame number goes with BadFrame and with no other error.
        FUZZ_CHECK((result.error == ReadResult::BadFrame) == (result.badFrame >= 1));
        return 0;
    }
    FUZZ_CHECK(result.badFrame == 0);

    const QString text = ActionDocument::write(result.frames);
    FUZZ_CHECK(ActionDocument::writeBytes(result.frames) == text.toLatin1());
    const QByteArray bytes = text.toUtf8();
    const ReadResult again = ActionDocument::read({bytes.constData(), std::size_t(bytes.size())});
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.frames == result.frames);
    FUZZ_CHECK(ActionDocument::write(again.frames) == text);
    // The layout is the tree writer's, to the byte.
    nlohmann::ordered_json actions = nlohmann::ordered_json::array();
    // ordered_json writes keys in the order they are inserted, so Duration has to be set before
    // Servos for the bytes to match.
    for (const ActionInfo &frame : result.frames) {
        nlohmann::ordered_json element;
        element["Duration"] = frame.duration;
        element["Servos"] = frame.servoPos;
        actions.push_back(std::move(element));
    }
    nlohmann::ordered_json document;
    document["Actions"] = std::move(actions);
    FUZZ_CHECK(QByteArray::fromStdString(document.dump(4)) == bytes);

    const QString total = totalDurationText(result.frames);
    // The shortest text that passes has the shape 0.000s: six characters, with the point fifth
    // from the end. The size test comes first and keeps at() in range.
    FUZZ_CHECK(total.size() >= 6 && total.endsWith(QLatin1Char('s')) && total.at(total.size() - 5) == u'.');
    return 0;
}
