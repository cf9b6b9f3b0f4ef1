#include "core/document/actiondocument.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <string>

#include "core/console/wholenumber.h"

namespace {

// Builds the frames while the parser reads: depth 1 is the document object, 2 the
// "Actions" array (or whatever the member holds), 3 a frame, 4 its "Servos" array.
class FrameReader : public nlohmann::json_sax<nlohmann::json>
{
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    bool isObject = false;
    bool actionsIsArray = false;
    int badFrame = 0; // 1-based: the first element of the last "Actions" that is no frame
    QList<ActionInfo> frames;

    bool null() override { return scalar(std::nullopt, false); }
    bool boolean(bool) override { return scalar(std::nullopt, false); }
    bool number_integer(number_integer_t value) override { return scalar(std::int64_t(value), true); }
    bool number_unsigned(number_unsigned_t value) override
    {
        return scalar(
            value > std::uint64_t(INT64_MAX) ? std::nullopt : std::optional<std::int64_t>(std::int64_t(value)), true);
    }
    bool number_float(number_float_t, const string_t &) override { return scalar(std::nullopt, false); }
    bool string(string_t &) override { return scalar(std::nullopt, false); }
    bool binary(binary_t &) override { return scalar(std::nullopt, false); }

    bool start_object(std::size_t) override
    {
        ++m_depth;
        if (m_depth == 1)
            isObject = true;
        else if (m_depth == 3 && m_inActions)
            startFrame(true);
        else if (m_depth == 5 && m_inServos)
            servoElement(std::nullopt, false);
        return true;
    }
    bool end_object() override
    {
        if (m_depth == 3 && m_inActions)
            endFrame();
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        ++m_depth;
        if (m_depth == 2 && m_key == Key::Actions) {
            // A later "Actions" replaces an earlier one.
            m_inActions = true;
            actionsIsArray = true;
            frames.clear();
            badFrame = 0;
            m_number = 0;
        } else if (m_depth == 3 && m_inActions) {
            startFrame(false);
        } else if (m_depth == 4 && m_inFrame && m_key == Key::Servos) {
            m_inServos = true;
            m_servosOk = true;
            m_servoCount = 0;
        } else if (m_depth == 5 && m_inServos) {
            servoElement(std::nullopt, false);
        }
        return true;
    }
    bool end_array() override
    {
        if (m_depth == 2 && m_inActions) {
            m_inActions = false;
        } else if (m_depth == 3 && m_inActions) {
            endFrame();
        } else if (m_depth == 4 && m_inServos) {
            m_inServos = false;
            m_hasServos = m_servosOk && m_servoCount == ActionInfo::servoCount;
        }
        --m_depth;
        return true;
    }
    bool key(string_t &name) override
    {
        if (m_depth == 1) {
            m_key = name == "Actions" ? Key::Actions : Key::Other;
            if (m_key == Key::Actions) {
                // Until its value says otherwise, the last "Actions" holds no array.
                actionsIsArray = false;
                frames.clear();
                badFrame = 0;
            }
        } else if (m_depth == 3 && m_inFrame) {
            m_key = name == "Duration" ? Key::Duration : name == "Servos" ? Key::Servos : Key::Other;
            // A member named again counts as its last occurrence.
            if (m_key == Key::Duration)
                m_hasDuration = false;
            else if (m_key == Key::Servos)
                m_hasServos = false;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    enum class Key { Other, Actions, Duration, Servos };

    bool scalar(std::optional<std::int64_t> value, bool isInteger)
    {
        if (m_depth == 1) {
            // A scalar value of a member of the document: "Actions" is no array then.
            if (m_key == Key::Actions)
                actionsIsArray = false;
        } else if (m_depth == 2 && m_inActions) {
            // An element of "Actions" that is no object.
            ++m_number;
            fail();
        } else if (m_depth == 3 && m_inFrame) {
            if (m_key == Key::Duration) {
                m_hasDuration = isInteger && value.has_value();
                if (m_hasDuration)
                    m_frame.duration = *value;
            } else if (m_key == Key::Servos) {
                m_hasServos = false;
            }
        } else if (m_depth == 4 && m_inServos) {
            servoElement(value, isInteger);
        }
        return true;
    }

    void servoElement(std::optional<std::int64_t> value, bool isInteger)
    {
        if (m_servoCount < ActionInfo::servoCount && isInteger && value && *value >= INT_MIN && *value <= INT_MAX)
            m_frame.servoPos[std::size_t(m_servoCount)] = int(*value);
        else
            m_servosOk = false;
        ++m_servoCount;
    }

    void startFrame(bool isObjectElement)
    {
        ++m_number;
        m_inFrame = isObjectElement;
        m_hasDuration = false;
        m_hasServos = false;
        m_frame = ActionInfo{};
        if (!isObjectElement)
            fail();
    }
    void endFrame()
    {
        if (m_inFrame && !(m_hasDuration && m_hasServos))
            fail();
        else if (m_inFrame && badFrame == 0)
            frames.append(m_frame);
        m_inFrame = false;
    }
    void fail()
    {
        if (badFrame == 0)
            badFrame = m_number;
        // The frames of a document that does not fit whole are of no use.
        frames.clear();
        frames.squeeze();
    }

    int m_depth = 0;
    Key m_key = Key::Other;
    bool m_inActions = false;
    bool m_inFrame = false;
    bool m_inServos = false;
    bool m_servosOk = false;
    int m_servoCount = 0;
    bool m_hasDuration = false;
    bool m_hasServos = false;
    int m_number = 0;
    ActionInfo m_frame;
};

} // namespace

namespace ActionDocument {

QByteArray writeBytes(const QList<ActionInfo> &frames)
{
    // The layout of a 4-space indented dump, written without building a tree first.
    if (frames.isEmpty())
        return QByteArrayLiteral("{\n    \"Actions\": []\n}");
    QByteArray out;
    // About 270 bytes a frame with four-digit values; one allocation in the common case.
    out.reserve(int(std::min<qint64>(qint64(frames.size()) * 272 + 32, INT_MAX / 2)));
    out += "{\n    \"Actions\": [\n";
    char number[24];
    const auto appendNumber = [&out, &number](auto value) {
        const auto [end, error] = std::to_chars(number, number + sizeof number, value);
        (void)error; // 24 characters hold every 64-bit number
        out.append(number, int(end - number));
    };
    for (int i = 0; i < frames.size(); ++i) {
        const ActionInfo &frame = frames.at(i);
        out += "        {\n            \"Duration\": ";
        appendNumber(frame.duration);
        out += ",\n            \"Servos\": [\n";
        for (int s = 0; s < ActionInfo::servoCount; ++s) {
            out += "                ";
            appendNumber(frame.servoPos[std::size_t(s)]);
            out += s + 1 < ActionInfo::servoCount ? ",\n" : "\n";
        }
        out += i + 1 < frames.size() ? "            ]\n        },\n" : "            ]\n        }\n";
    }
    out += "    ]\n}";
    return out;
}

QString write(const QList<ActionInfo> &frames)
{
    return QString::fromLatin1(writeBytes(frames));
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
    FrameReader reader;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) {
        result.error = ReadResult::NotJson;
        return result;
    }
    if (!reader.isObject || !reader.actionsIsArray) {
        result.error = ReadResult::NoActions;
        return result;
    }
    if (reader.badFrame > 0) {
        result.error = ReadResult::BadFrame;
        result.badFrame = reader.badFrame;
        return result;
    }
    result.frames = std::move(reader.frames);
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
