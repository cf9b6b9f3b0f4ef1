#pragma once

#include <QStringView>

#include <limits>
#include <optional>
#include <type_traits>

// True when the text is an optional "+" or "-" followed by one or more ASCII digits and
// nothing else: no blanks, no other digits, no separators.
inline bool isWholeNumberText(QStringView text)
{
    const qsizetype digitsFrom = !text.isEmpty() && (text.front() == u'-' || text.front() == u'+') ? 1 : 0;
    if (text.size() <= digitsFrom)
        return false;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return false;
    }
    return true;
}

// The value of text that isWholeNumberText accepts, when it fits Int; nothing otherwise.
template <typename Int> std::optional<Int> wholeNumber(QStringView text)
{
    static_assert(std::is_integral_v<Int> && std::is_signed_v<Int>, "a signed integer type");
    if (!isWholeNumberText(text))
        return std::nullopt;
    const bool negative = text.front() == u'-';
    const qsizetype digitsFrom = negative || text.front() == u'+' ? 1 : 0;
    // Accumulate on the negative side, which holds the one value more, so that the
    // smallest value needs no special case and nothing ever overflows.
    const Int limit = negative ? std::numeric_limits<Int>::min() : -std::numeric_limits<Int>::max();
    Int value = 0;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        const Int digit = Int(text.at(i).unicode() - u'0');
        if (value < limit / 10 || value * 10 < limit + digit)
            return std::nullopt;
        value = Int(value * 10 - digit);
    }
    return negative ? value : Int(-value);
}
