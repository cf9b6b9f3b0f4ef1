/*
 * Writes action frames as JSON text in a fixed layout and reads them back, and converts durations
 * to and from text. Writing assembles the string by hand, so indentation and key order are set
 * here and not by the JSON library. Reading parses the whole text, then checks each frame strictly
 * and stops at the first bad one, reporting its number. A frame needs a whole-number duration and
 * exactly servoCount whole-number servo values.
 */
#include "editor/core/actiondocument.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <string>

namespace {

void appendInteger(std::string &out, long long value)
{
    // Enough for the 19 digits of the longest 64-bit value; the sign goes straight to out.
    char digits[24];
    int n = 0;
    // Work on the negative side so that LLONG_MIN needs no special case.
    long long rest = value < 0 ? value : -value;
    do {
        // rest is zero or negative, so rest % 10 is too, and subtracting it yields the digit. For
        // -120 the buffer fills with 0, 2, 1 and is then emitted backwards.
        digits[n++] = char('0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0)
        out += '-';
    while (n > 0)
        out += digits[--n];
}

std::optional<std::int64_t> int64Of(const nlohmann::json &value)
{
    // Has to come first: the library also counts unsigned numbers as integers, and reading one
    // above INT64_MAX as signed would change its value.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return std::int64_t(v);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // Fractions are refused even when whole, such as 100.0, as are strings and other types.
    return std::nullopt;
}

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
    // Checking the size here keeps the indexing below within the array.
    if (!servos->is_array() || servos->size() != std::size_t(ActionInfo::servoCount))
        return std::nullopt;
    for (int i = 0; i < ActionInfo::servoCount; ++i) {
        const auto v = int64Of((*servos)[std::size_t(i)]);
        // The range is checked before narrowing, so an oversized value refuses the frame instead
        // of being cut to an int.
        if (!v || *v < INT_MIN || *v > INT_MAX)
            return std::nullopt;
        frame.servoPos[std::size_t(i)] = int(*v);
    }
    return frame;
}

} // namespace

namespace ActionDocument {

QString write(const QList<ActionInfo> &frames)
{
    std::string out;
    if (frames.isEmpty()) {
        out = "{\n    \"Actions\": []\n}";
        return QString::fromLatin1(out.data(), int(out.size()));
    }
    // 264 characters per frame of four-digit values; a little more for longer numbers.
    out.reserve(std::size_t(frames.size()) * 300 + 32);
    out += "{\n    \"Actions\": [\n";
    for (int f = 0; f < frames.size(); ++f) {
        const ActionInfo &frame = frames.at(f);
        out += "        {\n            \"Duration\": ";
        appendInteger(out, frame.duration);
        out += ",\n            \"Servos\": [\n";
        for (int i = 0; i < ActionInfo::servoCount; ++i) {
            out += "                ";
            appendInteger(out, frame.servoPos[std::size_t(i)]);
            // JSON allows no comma after the last element, so the last servo gets a bare line
            // break; frames are treated likewise below.
            out += i + 1 < ActionInfo::servoCount ? ",\n" : "\n";
        }
        out += "            ]\n        }";
        out += f + 1 < frames.size() ? ",\n" : "\n";
    }
    out += "    ]\n}";
    return QString::fromLatin1(out.data(), int(out.size()));
}

ReadResult read(std::string_view text)
{
    ReadResult result;
    // The last argument turns exceptions off; a syntax error gives a discarded value instead.
    const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) {
        result.error = ReadResult::NotJson;
        return result;
    }
    // end() stands in when the root is not an object, and the test below then asks about the
    // object first, so actions is not dereferenced in that case.
    const auto actions = document.is_object() ? document.find("Actions") : document.end();
    if (!document.is_object() || actions == document.end() || !actions->is_array()) {
        result.error = ReadResult::NoActions;
        return result;
    }
    QList<ActionInfo> frames;
    frames.reserve(int(actions->size()));
    int number = 0;
    for (const nlohmann::json &element : *actions) {
        // Counted before the frame is read, so badFrame is 1-based.
        ++number;
        const auto frame = frameOf(element);
        if (!frame) {
            result.error = ReadResult::BadFrame;
            result.badFrame = number;
            return result;
        }
        frames.append(*frame);
    }
    // Handed over only once every frame was read; a failure leaves result.frames without the
    // frames read so far.
    result.frames = std::move(frames);
    return result;
}

} // namespace ActionDocument

std::optional<std::int64_t> readDurationText(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return std::int64_t(value);
}

QString totalDurationText(const QList<ActionInfo> &frames)
{
    // Each duration fits 64 bits and a list holds fewer than 2^31 frames, so the sum
    // fits 95 bits.
    __extension__ typedef __int128 Sum;
    Sum total = 0;
    for (const ActionInfo &frame : frames)
        total += frame.duration;
    const bool negative = total < 0;
    // Negating is harmless in 128 bits, even for a total of LLONG_MIN.
    Sum magnitude = negative ? -total : total;
    const int millis = int(magnitude % 1000);
    magnitude /= 1000;
    std::string seconds;
    // Runs at least once, so a total of 5 ms still gets a leading zero: "0.005s".
    do {
        seconds.insert(seconds.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    // The three digits keep their zeros: -1050 ms gives "-1.050s". The array has no terminator,
    // hence the explicit length in append.
    char fraction[5] = {'.', char('0' + millis / 100), char('0' + millis / 10 % 10), char('0' + millis % 10), 's'};
    std::string out = negative ? "-" : "";
    out += seconds;
    out.append(fraction, sizeof fraction);
    return QString::fromLatin1(out.data(), int(out.size()));
}
