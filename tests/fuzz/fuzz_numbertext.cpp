// Any double and any 32-bit integer written as number text and read back: the double comes
// back within the 15 significant digits the text keeps, the integer exactly, and writing the
// value read back gives the same text again.
#include "io/NumberReader.h"
#include "io/NumberText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

using kurbo::io::Blank;

// The text form's promises that a reader relies on: only these characters, and a number the
// reader takes in full.
void checkShape(const std::string& text) {
    for (const char c : text)
        if (!(c >= '0' && c <= '9') && c != '-' && c != '.' && c != 'E' && c != '+')
            std::abort();
    const kurbo::io::NumberScan scan = kurbo::io::ScanNumber(text);
    if (!scan.value || scan.consumed != text.size())
        std::abort();
}

void checkDouble(double value) {
    const std::string text = kurbo::io::NumberText(value, Blank::Without);
    const std::string withBlank = kurbo::io::NumberText(value, Blank::With);
    if (!std::isfinite(value)) {
        // Not a number text at all, so a file or a box can never take it for one.
        if (kurbo::io::ScanNumber(text).value)
            std::abort();
        return;
    }
    checkShape(text);
    if (withBlank != (text[0] == '-' ? text : " " + text))
        std::abort();
    const double back = kurbo::io::ReadNumber(text);
    if (value == 0.0) {
        if (back != 0.0)
            std::abort();
        return;
    }
    // Half a unit in the 15th significant digit, plus the rounding of the decimal text to the
    // nearest double (which matters only among the denormals).
    const double leading = std::floor(std::log10(std::fabs(value)));
    // Just below the largest double the digits are cut rather than rounded up beyond it.
    const double units = std::fabs(value) > 1.79769313486231e308 ? 1.0 : 0.5;
    const double tolerance = units * std::pow(10.0, leading - 14.0) * (1.0 + 1e-9) +
                             std::fabs(std::nextafter(back, 0.0) - back);
    if (!(std::fabs(back - value) <= tolerance))
        std::abort();
    if (kurbo::io::NumberText(back, Blank::Without) != text)
        std::abort();
}

void checkInteger(std::int32_t value) {
    const std::string text = kurbo::io::NumberText(value, Blank::Without);
    checkShape(text);
    if (text != std::to_string(value))
        std::abort();
    if (kurbo::io::ReadNumber(text) != double(value))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        checkDouble(value);
    }
    if (size >= sizeof(double) + sizeof(std::int32_t)) {
        std::int32_t value;
        std::memcpy(&value, data + sizeof(double), sizeof value);
        checkInteger(value);
    }
    // The same bytes read as a text, so that the decimal numbers people type are covered too.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto scanned = kurbo::io::ScanNumber(text);
    if (scanned.value)
        checkDouble(*scanned.value);
    return 0;
}
