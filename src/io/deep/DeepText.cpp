#include "io/deep/DeepText.h"

#include "base/deep/DecimalNumber.h"
#include "io/DecimalDigits.h"
#include "io/NumberReader.h"
#include "io/ParaText.h"

#include <algorithm>
#include <cmath>

namespace kurbo::io::deep {

using kurbo::deep::ApDigits;
using kurbo::deep::ApFixed;

namespace {

std::optional<ApReal> fieldAp(const std::string& text, long fewestBits) {
    const std::optional<std::string> decimal = ScanDecimalText(text);
    if (!decimal)
        return std::nullopt;
    if (std::optional<ApReal> value = kurbo::deep::ReadDecimalText(*decimal, fewestBits))
        return value;
    // Beyond the exponents read with every digit the number is the one the double reader
    // takes, a zero or an infinity of its sign, so that both halves of a region read it alike.
    return ApReal(ReadNumber(text));
}

// The four lines of a parameter file, the edges k = 0..3 (RealMin, RealMax, ImagMin, ImagMax)
// as edge(value, k) writes them.
template <class EdgeText>
std::string fileWithEdges(const ParameterSet& parameters, const ApAusschnitt& region,
                          const EdgeText& edge) {
    const auto number = [](std::int32_t value) { return NumberText(value, Blank::Without); };
    std::string text;
    text += edge(region.RealMin, 0) + "," + edge(region.RealMax, 1) + "\r\n";
    text += edge(region.ImagMin, 2) + "," + edge(region.ImagMax, 3) + "\r\n";
    text += number(parameters.Rechentiefe) + "\r\n";
    text += number(parameters.FarbOffset) + "," + number(parameters.FarbGlaettung) + "\r\n";
    return text;
}

} // namespace

ApReal ReadNumberAp(std::string_view text, long fewestBits) {
    return fieldAp(std::string(text), fewestBits).value_or(ApReal(0.0));
}

long EdgeBits(const std::array<std::string, 4>& edgeTexts) {
    long bits = 0;
    for (const std::string& text : edgeTexts)
        if (const std::optional<std::string> decimal = ScanDecimalText(text))
            if (const auto number = kurbo::deep::ParseDecimal(*decimal))
                bits = std::max(bits,
                                kurbo::deep::DecimalBits(std::size_t(number->significantDigits)));
    return bits;
}

std::string FormatParaTextAp(std::string_view text, char decimalSeparator, int places) {
    const ApReal value = ReadNumberAp(text);
    const ApFixed fixed = FixedDigits(value, places);
    return LayOutParaText(fixed.negative, fixed.integerPart, fixed.decimals, decimalSeparator,
                          std::size_t(places));
}

std::string NumberTextAp(const ApReal& value, int significant, Blank blank) {
    const ApDigits digits = SignificantDigits(value, std::max(significant, 2));
    // 0.d1d2... * 10^e is d1.d2... * 10^(e - 1).
    return NumberTextOf({digits.negative, digits.digits, int(digits.exponent - 1)}, blank);
}

std::string WriteParameterTextAp(const ParameterSet& parameters, const ApAusschnitt& region,
                                 const std::array<int, 4>& digits) {
    constexpr int kPlain = 15;
    if (std::all_of(digits.begin(), digits.end(), [](int d) { return d <= kPlain; }))
        return WriteParameterText(parameters);
    return fileWithEdges(parameters, region, [&](const ApReal& value, std::size_t k) {
        return NumberTextAp(value, digits[k], Blank::Without);
    });
}

namespace {

// Where the digits of an exact expansion run into a row of zeros or nines long enough that
// the digits before it are most likely a decimal the value was read from.
std::vector<std::size_t> roundingPoints(const std::string& digits) {
    constexpr std::size_t kRow = 12;
    constexpr std::size_t kMostPoints = 8;
    std::vector<std::size_t> points;
    std::size_t row = 0;
    for (std::size_t k = 1; k < digits.size() && points.size() < kMostPoints; ++k) {
        const bool same = digits[k] == digits[k - 1] && (digits[k] == '0' || digits[k] == '9');
        row = same ? row + 1 : 1;
        if (row == kRow && (digits[k] == '0' || digits[k] == '9'))
            points.push_back(k + 1 - kRow);
    }
    return points;
}

// The digits of the whole exact decimal expansion of a finite value that is not zero.
ApDigits expansion(const ApReal& value) {
    // value = M * 2^e with M odd: its expansion ends at the digit of 2^e, -e places after the
    // point, and begins at most 0.302 * exponent2 places before it.
    const long e = value.exponent2() - value.minimalBits();
    const long before = std::max(0L, long(std::ceil(0.30103 * double(value.exponent2()))));
    const long all = before + std::max(0L, -e) + 2;
    return kurbo::deep::SignificantDigits(value, all);
}

// The text of the whole exact expansion, which reads back to value at any bits beyond its own.
std::string expansionText(const ApReal& value) {
    if (value.isZero() || !value.isFinite())
        return NumberTextAp(value, 2, Blank::Without);
    return NumberTextAp(value, int(expansion(value).digits.size()), Blank::Without);
}

} // namespace

std::string ExactNumberTextAp(const ApReal& value, int fewestDigits, long fewestBits) {
    const auto readsBack = [&](const std::string& text) {
        return ReadNumberAp(text, fewestBits) == value;
    };
    std::string text = NumberTextAp(value, fewestDigits, Blank::Without);
    if (value.isZero() || !value.isFinite() || readsBack(text))
        return text;
    const ApDigits exact = expansion(value);
    for (const std::size_t point : roundingPoints(exact.digits)) {
        if (int(point) <= fewestDigits)
            continue;
        text = NumberTextAp(value, int(point), Blank::Without);
        if (readsBack(text))
            return text;
    }
    return NumberTextAp(value, int(exact.digits.size()), Blank::Without);
}

std::optional<std::string> ExactParameterText(const ParameterSet& parameters,
                                              const ApAusschnitt& region,
                                              const std::array<int, 4>& digits) {
    std::string asToday = WriteParameterTextAp(parameters, region, digits);
    // Read over a region of zeros, so that a pair the text cannot give shows as different.
    if (ReadParameterTextAp(asToday, parameters, ApAusschnitt{}).region == region)
        return asToday;
    // The edges are read with the bits of the longest (EdgeBits), so each text is checked at
    // the bits the texts chosen give, until those no longer change. A whole exact expansion
    // reads back at any bits beyond its own, so where a few rounds do not settle, those serve.
    const ApReal* values[4] = {&region.RealMin, &region.RealMax, &region.ImagMin, &region.ImagMax};
    std::array<std::string, 4> edges;
    long bits = 0;
    for (int round = 0;; ++round) {
        for (std::size_t k = 0; k < 4; ++k)
            edges[k] = round < 4 ? ExactNumberTextAp(*values[k], digits[k], bits)
                                 : expansionText(*values[k]);
        const long read = EdgeBits(edges);
        if (read == bits || round >= 4)
            break;
        bits = read;
    }
    std::string text =
        fileWithEdges(parameters, region, [&](const ApReal&, std::size_t k) { return edges[k]; });
    // Edges of many thousand bits can have exact texts longer than a file is read: such a file
    // would lose its last edges and its depth on loading.
    if (text.size() > kParameterFileReadLimit)
        return std::nullopt;
    return text;
}

std::string WriteParameterTextExact(const ParameterSet& parameters, const ApAusschnitt& region,
                                    const std::array<int, 4>& digits) {
    if (std::optional<std::string> exact = ExactParameterText(parameters, region, digits))
        return *std::move(exact);
    // The digits the pixels need, of the region's own edges, also where 15 digits are enough
    // (among the denormals): the doubles beside the region only stood in for it.
    return fileWithEdges(parameters, region, [&](const ApReal& value, std::size_t k) {
        return NumberTextAp(value, digits[k], Blank::Without);
    });
}

ParameterReadingAp ReadParameterTextAp(std::string_view bytes, const ParameterSet& current,
                                       const ApAusschnitt& currentRegion) {
    const ParameterReading reading = ReadParameterFields(bytes, current, kDeepParameterFieldLimit);
    ParameterReadingAp result{reading.parameters, currentRegion, reading.used, reading.problems};
    ApReal* edges[4] = {&result.region.RealMin, &result.region.RealMax, &result.region.ImagMin,
                        &result.region.ImagMax};
    const long bits = EdgeBits(reading.edgeTexts);
    for (std::size_t k = 0; k < 4; ++k)
        if (!reading.edgeTexts[k].empty())
            if (const std::optional<ApReal> value = fieldAp(reading.edgeTexts[k], bits))
                *edges[k] = *value;

    // Pair by pair: the double reader's rule once more on every digit. Where it refuses the
    // pair, the double reader has refused it too and kept the pair's doubles.
    const Ausschnitt nearest = NearestDoubles(result.region);
    Ausschnitt& doubles = result.parameters.region;
    const auto keptByDoubles = [&](ParameterField first) {
        return std::any_of(
            reading.problems.begin(), reading.problems.end(), [&](const FieldProblem& p) {
                return p.trouble == FieldTrouble::PairKept &&
                       (p.field == first || p.field == ParameterField(int(first) + 1));
            });
    };
    const auto drawable = [](const ApReal& low, const ApReal& high) {
        const ApReal extent = high - low;
        return !extent.isZero() && std::isfinite(low.toDouble()) &&
               std::isfinite(high.toDouble()) && std::isfinite(extent.toDouble());
    };
    struct Pair {
        ApReal& low;
        ApReal& high;
        const ApReal& lowBefore;
        const ApReal& highBefore;
        double& lowDouble;
        double& highDouble;
        double nearestLow;
        double nearestHigh;
        ParameterField first;
    };
    const Pair pairs[2] = {
        {result.region.RealMin, result.region.RealMax, currentRegion.RealMin, currentRegion.RealMax,
         doubles.RealMin, doubles.RealMax, nearest.RealMin, nearest.RealMax,
         ParameterField::RealMin},
        {result.region.ImagMin, result.region.ImagMax, currentRegion.ImagMin, currentRegion.ImagMax,
         doubles.ImagMin, doubles.ImagMax, nearest.ImagMin, nearest.ImagMax,
         ParameterField::ImagMin},
    };
    for (const Pair& pair : pairs) {
        if (!drawable(pair.low, pair.high)) {
            pair.low = pair.lowBefore;
            pair.high = pair.highBefore;
        } else if (keptByDoubles(pair.first)) {
            pair.lowDouble = pair.nearestLow;
            pair.highDouble = pair.nearestHigh;
            // The edges the doubles gave up count as read after all.
            result.used += std::size_t(std::erase_if(result.problems, [&](const FieldProblem& p) {
                return p.trouble == FieldTrouble::PairKept &&
                       (p.field == pair.first || p.field == ParameterField(int(pair.first) + 1));
            }));
        }
    }
    return result;
}

} // namespace kurbo::io::deep
