/*
 * Checks formatUsing and numberText in two ways: against tables of expected text worked out by
 * hand, and against random floats whose right answer is computed independently. NumberCase rows
 * all run through one parametrized test, while ItemsCase rows, which hold several items, go
 * through formatItems. For the random tests the reference comes from the exact decimal expansion
 * of the float, rounded on its digit characters, so no floating-point rounding can hide a mistake.
 * The random generators are passed by reference through the sampling helpers, so the order of
 * those calls decides which values are drawn.
 */
#include "console/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/number_rule.h"
#include "support/case_name.h"

namespace kavorin {
namespace {

// One call of formatUsing with a single numeric item. The same type serves the layout, rounding,
// overflow and exponent tables.
struct NumberCase {
    const char* format;
    // A float, so a literal such as 2.675f is already the nearest binary value before it is
    // formatted. Expected texts follow that stored value, not the decimal in the source.
    float value;
    const char* expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// NumberCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << '"' << c.format << "\" " << c.value;
}

class FormatNumberTest : public ::testing::TestWithParam<NumberCase> {};

// Each case is named after the text it shows.
std::string numberCaseName(const ::testing::TestParamInfo<NumberCase>& info) {
    // The index goes along with the text because googletest wants distinct names within a suite,
    // and two rows of the rounding table both expect " 0.00".
    return test::caseName(info.index, info.param.expected);
}

// Runs for the rows of all four NumberCase tables. A number too wide for its field is not a
// failure: the overflow and exponent rows must also leave the handler uncalled.
TEST_P(FormatNumberTest, WritesTheValueThroughItsField) {
    const NumberCase& c = GetParam();
    int failures = 0;
    EXPECT_EQ(formatUsing(c.format, {c.value}, [&](Failure) { ++failures; }), c.expected)
        << "format \"" << c.format << "\" value " << c.value;
    EXPECT_EQ(failures, 0);
}

// The result is as wide as the field, with the number at the right: 1234.5 in "########.##" has 11
// characters to fill, so four blanks come before "1234.50". A minus sign uses up one of the
// integer positions and stands directly before the digits, which is why -0.5 in "##.##" gives
// "-0.50" with no blank. Literal text around the field, such as "$" or " %", is copied and stays
// outside the padding, so "$" is followed by the blanks.
const NumberCase kLayoutCases[] = {
    {"########.##", 0.0f, "       0.00"},
    {"##.##", 0.5f, " 0.50"},
    {"##.## %", -0.5f, "-0.50 %"},
    {"##.##", -3.0f, "-3.00"},
    {"########.##", 1234.5f, "    1234.50"},
    {"########.##", -1234.5f, "   -1234.50"},
    {"#######.##", 1234567.25f, "1234567.25"},
    {"######.##", 0.01f, "     0.01"},
    {"=######.##", -12.5f, "=   -12.50"},
    {"$#######.##", 5.0f, "$      5.00"},
    {"##", 30.0f, "30"},
    {"##", 0.2f, " 0"},
    {"##", -0.4f, "-0"},
    {"#", 3.0f, "3"},
    {"## %", 36.0f, "36 %"},
    {"Term: ## years", 30.0f, "Term: 30 years"},
    // a point that no "#" follows is literal
    {"##.", 5.0f, " 5."},
    // decimals without integer positions leave no room for "0"
    {".##", 0.5f, ".50"},
};
INSTANTIATE_TEST_SUITE_P(LayoutInTheField, FormatNumberTest, ::testing::ValuesIn(kLayoutCases),
                         numberCaseName);

// Rounding looks at the exact stored value and sends halves away from zero. 0.125 is exact in
// binary, so it is a true half and gives 0.13, whereas 1.005f is stored slightly below 1.005 and
// gives 1.00. The sign is taken from the value before rounding, so -0.001 shows "-0.00", but
// negative zero is not below zero and shows none.
const NumberCase kRoundingCases[] = {
    {"##.##", 0.125f, " 0.13"},  // exact half, even would be 0.12
    {"##.##", -0.125f, "-0.13"},
    {"##.##", 0.625f, " 0.63"},
    {"########.##", 1234.125f, "    1234.13"},
    {"##.##", 2.675f, " 2.67"},  // 2.67499995...
    {"##.##", 9.995f, " 9.99"},  // just below 9.995
    {"##.##", 1.005f, " 1.00"},
    {"##", 28.5f, "29"},
    {"##", 27.5f, "28"},
    {"##", 2.5f, " 3"},
    {"##", -2.5f, "-3"},
    {"##", 0.5f, " 1"},
    {"#", 1.6f, "2"},
    {"##.#", 0.25f, " 0.3"},
    {"##.##", 0.004f, " 0.00"},
    // a negative value that rounds to zero keeps its sign
    {"##.##", -0.001f, "-0.00"},
    {"########.##", -0.004f, "      -0.00"},
    {"##.##", -0.0f, " 0.00"},
};
INSTANTIATE_TEST_SUITE_P(RoundsHalfAwayFromZeroOnTheExactValue, FormatNumberTest,
                         ::testing::ValuesIn(kRoundingCases), numberCaseName);

// These numbers need one to four positions more than the field has, the sign included. They are
// written in full after "%", with their decimals and without padding: -10 in "##" needs three
// positions and gives "%-10". The count is made after rounding, so 99.995 in "##.##" becomes
// 100.00 and overflows.
const NumberCase kOverflowCases[] = {
    {"##", 100.0f, "%100"},
    {"##.## %", 150.5f, "%150.50 %"},
    {"#", 12.0f, "%12"},
    {"##", -10.0f, "%-10"},
    {"##.##", 99.995f, "%100.00"},  // rounding adds a digit
    {"##", 999999.0f, "%999999"},   // four positions over
    // 123456789 is stored as 123456792
    {"########.##", 123456789.0f, "%123456792.00"},
    {"########.##", -12345678.0f, "%-12345678.00"},
    // 1e12 is stored as 999999995904
    {"########.##", 1e12f, "%999999995904.00"},
};
INSTANTIATE_TEST_SUITE_P(OverflowShowsPercentAndTheWholeNumber, FormatNumberTest,
                         ::testing::ValuesIn(kOverflowCases), numberCaseName);

// From five positions too many on, the number changes to an exponent form. 1234567 in "##" needs
// seven positions, five over, and becomes "% 1E+06". One integer position goes to the sign, a
// blank when positive, and the others are filled with mantissa digits: "###" leaves two, so 1e9 is
// "10E+08", and "########.##" leaves seven. The mantissa is rounded to the decimals of the field,
// halves going up, and a carry raises the exponent, as 9999999 shows.
const NumberCase kExponentCases[] = {
    {"##", 1234567.0f, "% 1E+06"},
    {"##", -1234567.0f, "%-1E+06"},
    {"##", 9999999.0f, "% 1E+07"},  // mantissa carries
    {"##", 2500000.0f, "% 3E+06"},  // mantissa half goes up
    {"###", 1e9f, "% 10E+08"},
    // 1e13 is stored as 9999999827968
    {"########.##", 1e13f, "% 9999999.83E+06"},
    {"##.##", 3e38f, "% 3.00E+38"},
};
INSTANTIATE_TEST_SUITE_P(FarOverflowShowsAnExponent, FormatNumberTest,
                         ::testing::ValuesIn(kExponentCases), numberCaseName);

// formatUsing takes its items as a braced list; the tables hold them in vectors.
std::string formatItems(std::string_view format, const std::vector<FormatItem>& items,
                        const FailureHandler& onFailure) {
    // The length of a braced list is fixed when compiling, so each size needs a call of its own.
    // The default branch reads exactly three items; a row with more needs another case here.
    switch (items.size()) {
        case 0:
            return formatUsing(format, {}, onFailure);
        case 1:
            return formatUsing(format, {items[0]}, onFailure);
        case 2:
            return formatUsing(format, {items[0], items[1]}, onFailure);
        default:
            return formatUsing(format, {items[0], items[1], items[2]}, onFailure);
    }
}

// One call with up to three items, numbers and text mixed. The format is a std::string because
// some rows build theirs from repeated characters. Text items are made from string_views on
// literals or on a string declared before the table, so the characters outlive the rows.
struct ItemsCase {
    std::string format;
    std::vector<FormatItem> items;
    std::string expected;
};

// Literals are copied until a field takes the next item, and the format restarts while items
// remain. With "##.## %" and two items, the first pass gives "12.34 %" and the second " 5.67 %".
// "&" writes its text whole. A pair of backslashes with only blanks between them is a field as
// wide as the pair and its blanks: two blanks make four characters, so "abcdef" is cut to "abcd"
// and "ab" is padded to four.
TEST(FormatUsing, WalksTheFormatOverTheItems) {
    const std::string longName = "Alexandra Konstantinopoulos-Vanderbilt 3";  // 40 characters
    const ItemsCase cases[] = {
        {"##/## %", {28.0f, 36.0f}, "28/36 %"},
        {"    ##/## %", {28.0f, 36.0f}, "    28/36 %"},
        {"         Interest Rate: ##.## %    Term: ## years    Payment: #####.##",
         {7.5f, 30.0f, 1234.56f},
         "         Interest Rate:  7.50 %    Term: 30 years    Payment:  1234.56"},
        // the format starts over, its trailing literal written each time
        {"##.## %", {12.34f, 5.67f}, "12.34 % 5.67 %"},
        {"#", {1.0f, 2.0f, 3.0f}, "123"},
        // after the last item, the literal up to the next field only
        {"##/## %", {28.0f}, "28/"},
        {"Total: ##", {}, "Total: "},
        {"provided by &.", {std::string_view("ACME Realty")}, "provided by ACME Realty."},
        {"&", {std::string_view("")}, ""},
        // text items are bytes, written unchanged
        {"& ## &",
         {std::string_view("\xB3"), 1.0f, std::string_view("\xDA\xC4")},
         "\xB3  1 \xDA\xC4"},
        {"\\  \\|", {std::string_view("abcdef")}, "abcd|"},
        {"\\  \\|", {std::string_view("ab")}, "ab  |"},
        {"\\\\", {std::string_view("xyz")}, "xy"},
        // a backslash that opens no field is literal
        {"\\x\\ ##", {5.0f}, "\\x\\  5"},
        {"\\                            \\", {std::string_view(longName)}, longName.substr(0, 30)},
        {"\\                            \\",
         {std::string_view("Smith")},
         "Smith" + std::string(25, ' ')},
        {"\\                                 \\",
         {std::string_view("12 Elm St")},
         "12 Elm St" + std::string(26, ' ')},
    };
    for (const ItemsCase& c : cases) {
        int failures = 0;
        EXPECT_EQ(formatItems(c.format, c.items, [&](Failure) { ++failures; }), c.expected)
            << c.format;
        EXPECT_EQ(failures, 0) << c.format;
    }
}

// An item of the wrong kind for its field, an item with no field to take it, and a field of more
// than 24 positions are illegal. Formatting stops there but returns what was already written,
// including the literal before the bad field: "##/##" with 1 and a text gives " 1/". Positions on
// both sides of the point count together, so "##." with 23 more makes 25 and is refused.
TEST(FormatUsing, ReportsIllegalCallsAndKeepsTheTextBuiltSoFar) {
    const ItemsCase cases[] = {
        {"no field at all", {1.0f}, ""},
        {"Rate ##.##", {std::string_view("7.5")}, "Rate "},
        {"Name \\  \\", {7.5f}, "Name "},
        {"By &", {7.5f}, "By "},
        {"& & &", {std::string_view("a"), 1.5f, std::string_view("b")}, "a "},
        {"##/##", {1.0f, std::string_view("x")}, " 1/"},
        {std::string(25, '#'), {1.0f}, ""},
        {"##." + std::string(23, '#'), {1.0f}, ""},
    };
    for (const ItemsCase& c : cases) {
        std::vector<Failure> failures;
        EXPECT_EQ(formatItems(c.format, c.items, [&](Failure f) { failures.push_back(f); }),
                  c.expected)
            << c.format;
        // Comparing the whole vector also proves that the handler ran once only, so nothing after
        // the first illegal item was tried.
        EXPECT_EQ(failures, std::vector<Failure>{Failure::IllegalCall}) << c.format;
    }
    // 24 positions is the largest field
    int failures = 0;
    EXPECT_EQ(formatUsing(std::string(24, '#'), {1.0f}, [&](Failure) { ++failures; }),
              std::string(23, ' ') + "1");
    EXPECT_EQ(failures, 0);
    // without a handler a failure only stops the text
    EXPECT_EQ(formatUsing("Rate ##", {std::string_view("x")}), "Rate ");
}

// Shows where the two forms part. Fixed form needs the last significant digit at 10^-7 or above
// and at most seven integer digits: 1e-7 is ".0000001", but 1.5e-7 has a digit at 10^-8 and
// becomes "1.5E-07", and 1e7 would need eight integer digits. Trailing zeros after the point and a
// zero before it are dropped.
TEST(NumberText, WritesSevenSignificantDigitsInFixedOrExponentForm) {
    struct Case {
        float value;
        const char* expected;
    };
    const Case cases[] = {
        {0.0f, "0"},
        {-0.0f, "0"},
        {0.5f, ".5"},
        {-0.25f, "-.25"},
        {1500.0f, "1500"},
        {2.675f, "2.675"},
        {1.0f / 3.0f, ".3333333"},
        {123456.78f, "123456.8"},
        {12345678.0f, "1.234568E+07"},
        {1e7f, "1E+07"},
        {0.0001234f, ".0001234"},
        {0.00012345f, "1.2345E-04"},
        {1e-8f, "1E-08"},
        {1e-7f, ".0000001"},
        {1.5e-7f, "1.5E-07"},
        {1234567.0f, "1234567"},
        {-9999999.0f, "-9999999"},
        {0.1f, ".1"},
        {100.0f, "100"},
        {1234.5f, "1234.5"},
        // exact halves at the eighth digit go up, not to the even digit
        {1.0078125f, "1.007813"},
        {12345665.0f, "1.234567E+07"},
        {-0.00048828125f, "-4.882813E-04"},
        // rounding carries into a new first digit
        {9.999999682655225e-23f, "1E-22"},
        {-0.099999994f, "-9.999999E-02"},  // its last digit lies below 10^-7
        {std::numeric_limits<float>::max(), "3.402823E+38"},
        {std::numeric_limits<float>::denorm_min(), "1.401298E-45"},
    };
    for (const Case& c : cases) EXPECT_EQ(numberText(c.value), c.expected) << c.value;
}

// The exact decimal expansion of a float: every float is a finite binary
// fraction, and 160 places cover the smallest of them.
std::string exactFixed(float magnitude) {
    // The largest float has 39 integer digits, so with the point and 160 places the text takes 200
    // characters at most. Widening to double is exact, and the smallest float, 2^-149, ends at
    // place 149, so the conversion has nothing to round.
    char buf[400];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, double(magnitude), std::chars_format::fixed, 160);
    return std::string(buf, r.ptr);
}

// Adds one to the last digit of a digit string (a point is passed over).
void incrementDigits(std::string& s) {
    // Goes from the last digit to the first, turning nines into zeros until a digit can take the
    // carry: "1.99" becomes "2.00". If all digits were nines the loop runs out and a new leading 1
    // is inserted, so "9.99" becomes "10.00" and the string grows by one.
    for (std::size_t i = s.size(); i-- > 0;) {
        if (s[i] == '.') continue;
        if (s[i] != '9') {
            ++s[i];
            return;
        }
        s[i] = '0';
    }
    s.insert(s.begin(), '1');
}

// The magnitude rounded half away from zero to `decimals` places, by
// schoolbook rounding of its exact expansion.
std::string referenceFixed(float magnitude, int decimals) {
    // The magnitude must not be negative, as the digits are handled without a sign; callers pass
    // std::fabs.
    const std::string exact = exactFixed(magnitude);
    const std::size_t point = exact.find('.');
    std::string kept = exact.substr(0, point + 1 + decimals);
    // The first dropped digit decides alone: as the expansion is exact, a 5 or more there means at
    // least half. 0.125 to two places keeps "0.12", sees the 5 and becomes "0.13".
    const bool up = exact[point + 1 + decimals] >= '5';
    // With no decimals the substring still ends in the point, which the formatted field would not
    // show: 28.5 keeps "28.", then "28", then goes up to "29".
    if (decimals == 0) kept.pop_back();
    if (up) incrementDigits(kept);
    return kept;
}

// Random floats of every magnitude, plus exact halves at `decimals` places,
// which are where printf-style rounding and ours part.
std::vector<float> sampleValues(int decimals, std::mt19937& rng) {
    std::vector<float> values;
    std::uniform_int_distribution<std::uint32_t> bits(0, 0xFFFF'FFFFu);
    // Odd numerators 2 * odd + 1 stay below 2^24, so they fit the significand of a float exactly
    // and the halves built from them are not rounded.
    std::uniform_int_distribution<std::uint32_t> odd(0, (1u << 23) - 1);
    std::uniform_int_distribution<int> cents(-1'000'000'000, 1'000'000'000);
    for (int i = 0; i < 20000; ++i) {
        // Keeps the sign and mantissa bits but replaces the exponent field by 87 to 166, that is
        // 2^-40 to 2^39. This also rules out zeros, denormals, infinities and NaN, which the
        // reference does not deal with.
        std::uint32_t b = bits(rng);
        // magnitudes from about 1e-12 to 1e12
        b = (b & 0x807F'FFFFu) | (std::uint32_t(87 + (b >> 23) % 80) << 23);
        float f;
        std::memcpy(&f, &b, sizeof f);
        values.push_back(f);
        values.push_back(float(cents(rng)) / 100.0f);
        // An odd number over 2^(decimals + 1) has exactly decimals + 1 places and ends in 5. For
        // two decimals that is m / 8, such as 0.125 or 0.375.
        const float half = std::ldexp(float(2 * odd(rng) + 1), -(decimals + 1));
        values.push_back(i % 2 ? half : -half);
    }
    return values;
}

// Rebuilds the expected text from the reference rounding and picks the layout by counting
// positions, so the boundaries between padding, "%" and exponent form are tested along with the
// digits.
TEST(FormatUsing, NumericFieldsMatchExactRoundingOverRandomValues) {
    // positions and decimals repeat what the format says and must be kept in step with it;
    // positions counts only the "#" before the point.
    struct Field {
        const char* format;
        int positions;
        int decimals;
    };
    const Field fields[] = {{"########.##", 8, 2},
                            {"#######.##", 7, 2},
                            {"##.##", 2, 2},
                            {"##", 2, 0},
                            {"###.#", 3, 1}};
    // A fixed seed keeps a failure repeatable. One generator serves all fields, so adding or
    // moving a field changes the values that later ones get.
    std::mt19937 rng(20240611);
    for (const Field& field : fields) {
        const std::size_t width = std::strlen(field.format);
        for (float v : sampleValues(field.decimals, rng)) {
            const std::string got = formatUsing(field.format, {v});
            const std::string rounded = referenceFixed(std::fabs(v), field.decimals);
            const std::string sign = v < 0 ? "-" : "";
            const std::size_t integerDigits =
                field.decimals > 0 ? rounded.find('.') : rounded.size();
            // A lone "0" before the point is counted as needing no position, while the sign always
            // needs one. So -12.5 in "##.##" needs three positions and overflows by one, but -0.4
            // in "##" needs one and fits as "-0".
            const std::size_t needed =
                (rounded.substr(0, integerDigits) == "0" ? 0 : integerDigits) + sign.size();
            // This test has to come first: the subtraction in the next branch is unsigned and
            // would wrap round if needed were the smaller.
            if (needed <= std::size_t(field.positions)) {
                ASSERT_EQ(got.size(), width) << field.format << " " << v;
                ASSERT_EQ(got,
                          std::string(width - sign.size() - rounded.size(), ' ') + sign + rounded)
                    << field.format << " " << exactFixed(v);
            } else if (needed - field.positions <= 4) {
                ASSERT_EQ(got, "%" + sign + rounded) << field.format << " " << exactFixed(v);
            } else {
                // In exponent form only the start and the presence of an exponent are checked
                // here; kExponentCases covers the digits.
                ASSERT_EQ(got.substr(0, 2), "%" + (sign.empty() ? std::string(" ") : sign))
                    << field.format << " " << v;
                ASSERT_NE(got.find("E+"), std::string::npos) << field.format << " " << v;
            }
        }
    }
}

// Exact halves at the eighth significant digit: m / 2^k with eight digits
// ending in 5, and eight-digit integers ending in 5.
std::vector<float> eighthDigitHalves(std::mt19937& rng) {
    std::vector<float> values;
    // For each decade m / 2^(7 - first) has its last decimal, a 5, seven places after its first
    // digit. With first = -4 the only m is 1, giving 1 / 2048 = 0.00048828125. The cap of 2^24
    // keeps m exact in a float.
    for (int first = -4; first <= 6; ++first) {
        // |f| = m * 2^(first - 7) in [10^first, 10^(first+1)), m odd
        const double lo = std::ldexp(std::pow(10.0, first), 7 - first);
        const double hi = std::min(lo * 10, double(1 << 24));
        std::uniform_int_distribution<std::uint32_t> m(std::uint32_t(std::ceil(lo)),
                                                       std::uint32_t(hi) - 1);
        for (int i = 0; i < 200; ++i) {
            // An even m would cancel against the power of two and end before the eighth digit, so
            // the low bit is set. That can raise m by one, hence the check against hi.
            const std::uint32_t odd = m(rng) | 1u;
            if (odd >= hi) continue;
            values.push_back(std::ldexp(float(odd), first - 7));
        }
    }
    // tens * 10 + 5 runs from 10000005 to 16777205, below 2^24, where a float still holds each
    // integer exactly.
    std::uniform_int_distribution<std::uint32_t> tens(1'000'000, 1'677'720);
    for (int i = 0; i < 200; ++i) values.push_back(float(tens(rng) * 10 + 5));
    return values;
}

// Reads the text of numberText back with parseNumber and compares it with a decimal rounded by
// hand, then checks which form was chosen. Both results must be the same double; there is no
// tolerance.
TEST(NumberText, ReadsBackAsTheValueRoundedToSevenDigits) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::uint32_t> bits(0, 0xFFFF'FFFFu);
    std::vector<float> values = eighthDigitHalves(rng);
    for (int i = 0; i < 100000; ++i) {
        const std::uint32_t b = bits(rng);
        float f;
        std::memcpy(&f, &b, sizeof f);
        // Random bit patterns can be infinities or NaN, which have no digits to compare. Zeros are
        // left to the table in the test above.
        if (std::isfinite(f) && f != 0) values.push_back(f);
    }
    // The halves are generated positive, so flipping every other value tests rounding away from
    // zero on both sides.
    for (std::size_t i = 0; i < values.size(); i += 2) values[i] = -values[i];

    for (float v : values) {
        // reference: the exact expansion (no float has more than 112
        // significant digits), cut to seven and rounded half up by hand
        char buf[200];
        const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(double(v)),
                                     std::chars_format::scientific, 120);
        const std::string exact(buf, r.ptr);
        const int exponent = std::stoi(exact.substr(exact.find('e') + 1));
        // In scientific form the point is at index 1, so indexes 0 and 2 to 7 hold the seven kept
        // digits and index 8 the eighth. 4.8828125e-04 keeps 4882812, sees the 5 and becomes
        // 4882813.
        std::string digits = exact.substr(0, 1) + exact.substr(2, 6);
        int first = exponent;
        if (exact[8] >= '5') {
            incrementDigits(digits);
            // Seven nines carry into eight digits, "10000000". Dropping the last zero and raising
            // the exponent keeps the value the same.
            if (digits.size() == 8) {
                digits.pop_back();
                ++first;
            }
        }
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        const int n = int(digits.size());
        // The power of ten of the last digit left once trailing zeros are gone: 1500 has digits
        // "15" and first = 3, so last is 2 and the decimal is 15e2.
        const int last = first - n + 1;
        const std::string decimal = (v < 0 ? "-" : "") + digits + "e" + std::to_string(last);
        double expected = 0;
        std::from_chars(decimal.data(), decimal.data() + decimal.size(), expected);

        const std::string text = numberText(v);
        const std::optional<double> back = parseNumber(text);
        ASSERT_TRUE(back.has_value()) << text;
        ASSERT_EQ(*back, expected) << "value " << exact << " text " << text;
        // n + last is the number of digits before the point. 1e7 has n = 1 and last = 7, which
        // makes eight and calls for an exponent.
        const bool fixedForm = last >= -7 && last <= 7 && n + last <= 7;
        ASSERT_EQ(text.find('E') == std::string::npos, fixedForm) << text;
        ASSERT_EQ(text.find(' '), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace kavorin
