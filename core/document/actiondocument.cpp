/*
 * Turns action frames into JSON text and back, and reads and prints durations. Reading goes from
 * the parsed document through frameOf for each element to int64Of for each number, and the first
 * thing that does not fit ends it with an error that problemText turns into a message. The
 * duration sum is kept in 128 bits and printed without floating point, so no digit is lost. No
 * state outlives a call.
 */
#include "core/document/actiondocument.h"

#include <nlohmann/json.hpp>

#include <array>
#include <climits>
#include <string>

#include "core/console/wholenumber.h"

namespace {

std::optional<std::int64_t> int64Of(const nlohmann::json &value)
{
    // The unsigned case comes first because is_number_integer is true for unsigned numbers too,
    // and 2^63 read as a signed value would wrap to a negative one. A number such as 500.0 is a
    // float and gives nothing.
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
    // The size is settled before the loop, as indexing a constant JSON array past its end is not
    // checked.
    if (!servos->is_array() || servos->size() != std::size_t(ActionInfo::servoCount))
        return std::nullopt;
    for (int i = 0; i < ActionInfo::servoCount; ++i) {
        const auto v = int64Of((*servos)[std::size_t(i)]);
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
    // ordered_json keeps "Duration" before "Servos", as the written layout wants.
    nlohmann::ordered_json actions = nlohmann::ordered_json::array();
    actions.get_ref<nlohmann::ordered_json::array_t &>().reserve(std::size_t(frames.size()));
    for (const ActionInfo &frame : frames) {
        nlohmann::ordered_json element;
        element["Duration"] = frame.duration;
        element["Servos"] = frame.servoPos;
        actions.push_back(std::move(element));
    }
    nlohmann::ordered_json document;
    document["Actions"] = std::move(actions);
    const std::string out = document.dump(4);
    // Keys and numbers are plain ASCII, so Latin-1 takes the bytes over unchanged.
    return QString::fromLatin1(out.data(), int(out.size()));
}

QString problemText(const ReadResult &result, const std::function<QString(const QString &, const QString &)> &lookUp)
{
    const auto message = [&lookUp](const QString &key, const QString &value = QString()) { return lookUp(key, value); };
    switch (result.error) {
    case ReadResult::None:
        // An empty "Actions" list reads without error, yet leaves nothing to use.
        return result.frames.isEmpty() ? message(QStringLiteral("file_no_frames")) : QString();
    case ReadResult::NotJson:
        return message(QStringLiteral("file_not_json"));
    case ReadResult::NoActions:
        return message(QStringLiteral("file_no_actions"));
    case ReadResult::BadFrame:
        return message(QStringLiteral("file_bad_frame"), QString::number(result.badFrame));
    }
    return QString();
}

ReadResult read(std::string_view text)
{
    ReadResult result;
    // The parser takes a NUL byte outside a string for the end of the input and would
    // ignore whatever follows it; JSON text holds no NUL byte at all.
    if (text.find('\0') != std::string_view::npos) {
        result.error = ReadResult::NotJson;
        return result;
    }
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
    QList<ActionInfo> frames;
    frames.reserve(int(actions->size()));
    int number = 0;
    for (const nlohmann::json &element : *actions) {
        ++number;
        const auto frame = frameOf(element);
        if (!frame) {
            result.error = ReadResult::BadFrame;
            result.badFrame = number;
            return result;
        }
        frames.append(*frame);
    }
    // Handed over only now, so a bad third frame leaves the result empty with badFrame 3, not with
    // two frames.
    result.frames = std::move(frames);
    return result;
}

} // namespace ActionDocument

std::optional<std::int64_t> readDurationText(const QString &text)
{
    // Blanks around the number are allowed, and U+2212 MINUS SIGN stands for "-", as in
    // Qt's own reading of numbers.
    QString number = text.trimmed();
    if (number.startsWith(QChar(0x2212)))
        number[0] = QLatin1Char('-');
    return wholeNumber<std::int64_t>(number);
}

QString totalDurationText(const QList<ActionInfo> &frames)
{
    // Each duration fits 64 bits and a list holds fewer than 2^31 frames, so the sum fits
    // 95 bits: it is kept as high * 2^64 + low, two's complement over both parts.
    std::int64_t high = 0;
    std::uint64_t low = 0;
    for (const ActionInfo &frame : frames) {
        const std::uint64_t before = low;
        low += std::uint64_t(frame.duration);
        // A sum smaller than before means a carry out of low; a negative duration also adds 2^64
        // too much, taken back from high. A lone -1 gives low 2^64-1 and high -1; adding 1 then
        // wraps low to 0 and brings high to 0.
        high += (low < before ? 1 : 0) - (frame.duration < 0 ? 1 : 0);
    }
    const bool negative = high < 0;
    std::uint64_t magnitudeHigh = std::uint64_t(high);
    if (negative) {
        low = ~low + 1;
        // Negating adds one to the inverted low part, and that carries into high only when low
        // became 0.
        magnitudeHigh = ~magnitudeHigh + (low == 0 ? 1 : 0);
    }
    // limbs[0] holds the least significant 32 bits.
    std::array<std::uint32_t, 4> limbs{std::uint32_t(low), std::uint32_t(low >> 32), std::uint32_t(magnitudeHigh),
                                       std::uint32_t(magnitudeHigh >> 32)};
    // Long division from the most significant limb down: the quotient stays in limbs and the
    // remainder is returned. rest is below divisor, so each partial quotient fits 32 bits.
    const auto divideBy = [&limbs](std::uint32_t divisor) {
        std::uint64_t rest = 0;
        for (auto limb = limbs.rbegin(); limb != limbs.rend(); ++limb) {
            const std::uint64_t current = (rest << 32) | *limb;
            *limb = std::uint32_t(current / divisor);
            rest = current % divisor;
        }
        return std::uint32_t(rest);
    };
    const std::uint32_t millis = divideBy(1000);
    std::string seconds;
    // Digits come out last first, hence the insertion at the front; the loop runs once even for
    // zero. 2500 ms leaves millis 500 and limbs 2, giving "2.500s", and an empty list gives
    // "0.000s".
    do {
        seconds.insert(seconds.begin(), char('0' + divideBy(10)));
    } while (limbs != std::array<std::uint32_t, 4>{});
    char fraction[5] = {'.', char('0' + millis / 100), char('0' + millis / 10 % 10), char('0' + millis % 10), 's'};
    std::string out = negative ? "-" : "";
    out += seconds;
    out.append(fraction, sizeof fraction);
    return QString::fromLatin1(out.data(), int(out.size()));
}
