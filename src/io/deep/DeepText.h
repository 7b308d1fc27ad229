#pragma once
#include "base/deep/ApReal.h"
#include "io/NumberText.h"
#include "io/ParameterFile.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurbo::io::deep {

using kurbo::deep::ApAusschnitt;
using kurbo::deep::ApReal;

// The number at the start of a text read by the number reader's rules (blanks ignored, E or D
// exponents, a comma ends the number) with every digit, by ReadDecimalText: at enough bits for
// its significant digits and 64 more, or at fewestBits where that is more. A text without a
// number reads as 0.
ApReal ReadNumberAp(std::string_view text, long fewestBits = 0);

// The bits a parameter file's edges are all read with: those of its longest edge. A short edge
// beside long ones ("-44.482" beside edges of 40 digits) is then read as finely as the region
// it bounds needs, not only as finely as its own few digits.
long EdgeBits(const std::array<std::string, 4>& edgeTexts);

// The display form of a region box with more than 12 decimals: the text read with every digit
// (ReadNumberAp), rounded to `places` decimals (a multiple of 3), the tie to the even digit,
// and laid out as "###0.### ### ### ###" extended by further groups of three, in the given
// decimal separator, with the same last steps as FormatParaText. Unlike the form in 12
// decimals it takes the digits of the text itself, not of its nearest double.
std::string FormatParaTextAp(std::string_view text, char decimalSeparator, int places);

// The number text of a value with a given number of significant digits (15 is the number
// text's own), rounded to nearest, by the same rules for the point and the exponent.
std::string NumberTextAp(const ApReal& value, int significant, Blank blank);

// The four lines of a parameter file whose edges need more than 15 digits: each edge as its
// number text with the digits given for it (RealMin, RealMax, ImagMin, ImagMax), the other
// lines as always. Where every edge needs no more than 15, the file is the one
// WriteParameterText writes from the doubles, byte for byte.
std::string WriteParameterTextAp(const ParameterSet& parameters, const ApAusschnitt& region,
                                 const std::array<int, 4>& digits);

// The shortest number text of value that ReadNumberAp reads back to the very same value: the
// text of `fewestDigits` significant digits when it does (the digits the region's pixels
// need), else the digits up to where the value's decimal expansion runs into a row of zeros or
// nines (the decimal it was read from), else the whole exact decimal expansion of the binary
// value, which always does. With fewestBits the text is read back as a file's edge read with
// that many bits (EdgeBits).
std::string ExactNumberTextAp(const ApReal& value, int fewestDigits, long fewestBits = 0);

// The file of a region drawn by the deep renderer, read back to the very same region: the
// file WriteParameterTextAp writes where it reads back so, byte for byte; otherwise each edge
// as ExactNumberTextAp gives it, starting from the digits given for it. Nothing where that file
// would be longer than a parameter file is read (kParameterFileReadLimit).
std::optional<std::string> ExactParameterText(const ParameterSet& parameters,
                                              const ApAusschnitt& region,
                                              const std::array<int, 4>& digits);

// ExactParameterText where there is one; otherwise the region's own edges with the digits
// given for them, which the pixels need.
std::string WriteParameterTextExact(const ParameterSet& parameters, const ApAusschnitt& region,
                                    const std::array<int, 4>& digits);

// A parameter file read in doubles as ReadParameterFields reads it, but with fields up to
// kDeepParameterFieldLimit characters, and its edges once more with every digit. The doubles of a
// pair whose edges differ only beyond a double's precision (which the double reader keeps as they
// were) become the nearest doubles of the edges read; a pair whose edges are equal with every
// digit, or far beyond the range of doubles, keeps both halves as they were.
//
// used and problems account for the file as ParameterReading does, with the pair rule on every
// digit: a pair kept by the doubles but drawn in arbitrary precision counts as read.
struct ParameterReadingAp {
    ParameterSet parameters;
    ApAusschnitt region;
    std::size_t used = 0;
    std::vector<FieldProblem> problems;
};
ParameterReadingAp ReadParameterTextAp(std::string_view bytes, const ParameterSet& current,
                                       const ApAusschnitt& currentRegion);

} // namespace kurbo::io::deep
