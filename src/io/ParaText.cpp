#include "io/ParaText.h"

#include <cmath>
#include <cstddef>

#include "io/DecimalDigits.h"
#include "io/NumberReader.h"

namespace kurbo::io {

namespace {

constexpr std::size_t kDecimalPlaces = 12;
constexpr std::size_t kGroupSize = 3;

// Adds one unit in the last place of a string of decimal digits; returns whether it carried
// out of the first digit.
bool incrementDigits(std::string& digits) {
    for (auto position = digits.size(); position-- > 0;) {
        if (digits[position] != '9') {
            ++digits[position];
            return false;
        }
        digits[position] = '0';
    }
    return true;
}

// Rounds the decimals to kDecimalPlaces, the tie going to the even last digit, carrying into
// the integer part where needed.
void roundDecimals(std::string& integerPart, std::string& decimals) {
    if (decimals.size() <= kDecimalPlaces) {
        return;
    }
    const char first = decimals[kDecimalPlaces];
    bool beyondHalf = first > '5';
    if (first == '5') {
        beyondHalf = decimals.find_first_not_of('0', kDecimalPlaces + 1) != std::string::npos;
    }
    const bool tie = first == '5' && !beyondHalf;
    decimals.resize(kDecimalPlaces);
    const bool lastOdd = (decimals.back() - '0') % 2 == 1;
    if (beyondHalf || (tie && lastOdd)) {
        if (incrementDigits(decimals) && incrementDigits(integerPart)) {
            integerPart.insert(integerPart.begin(), '1');
        }
    }
}

} // namespace

std::string FormatParaText(std::string_view text, char decimalSeparator) {
    const double value = ReadNumber(text);
    if (!std::isfinite(value)) {
        return std::string(text);
    }

    const DecimalDigits decimal = SignificantDigits(value, 15);
    std::string integerPart;
    std::string decimals;
    if (decimal.digits.empty()) {
        integerPart = "0";
    } else if (decimal.exponent < 0) {
        integerPart = "0";
        decimals.assign(static_cast<std::size_t>(-decimal.exponent - 1), '0');
        decimals += decimal.digits;
    } else {
        const auto integerDigits = static_cast<std::size_t>(decimal.exponent) + 1;
        if (decimal.digits.size() <= integerDigits) {
            integerPart = decimal.digits;
            integerPart.append(integerDigits - decimal.digits.size(), '0');
        } else {
            integerPart = decimal.digits.substr(0, integerDigits);
            decimals = decimal.digits.substr(integerDigits);
        }
    }
    roundDecimals(integerPart, decimals);
    return LayOutParaText(decimal.negative, integerPart, decimals, decimalSeparator,
                          kDecimalPlaces);
}

std::string LayOutParaText(bool negative, const std::string& integerPart, std::string decimals,
                           char decimalSeparator, std::size_t places) {
    while (!decimals.empty() && decimals.back() == '0') {
        decimals.pop_back();
    }

    const bool showsZero = integerPart == "0" && decimals.empty();
    std::string result = negative && !showsZero ? "-" : "";
    result += integerPart;
    result += decimalSeparator;
    // The blanks between the groups belong to the pattern and are written even where no
    // digit follows them; the trailing ones go again below.
    for (std::size_t place = 0; place < places; ++place) {
        if (place > 0 && place % kGroupSize == 0) {
            result += ' ';
        }
        if (place < decimals.size()) {
            result += decimals[place];
        }
    }

    while (!result.empty() && result.back() == ' ') {
        result.pop_back();
    }
    const auto comma = result.find(',');
    if (comma != std::string::npos) {
        if (comma + 1 == result.size()) {
            result.erase(comma);
        } else {
            result[comma] = '.';
        }
    }
    return result;
}

} // namespace kurbo::io
