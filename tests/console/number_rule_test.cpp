#include "console/number_rule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace kavorin {
namespace {

struct RuleCase {
    std::string text;
    std::optional<double> expected;  // nullopt: a failure
};

void expectReadsAs(const RuleCase& c) {
    const std::optional<double> got = parseNumber(c.text);
    if (!c.expected) {
        EXPECT_FALSE(got.has_value()) << '"' << c.text << "\" read as " << got.value_or(0);
        return;
    }
    ASSERT_TRUE(got.has_value()) << '"' << c.text << "\" failed";
    EXPECT_EQ(*got, *c.expected) << '"' << c.text << '"';
    EXPECT_FALSE(std::signbit(*got) && *got == 0) << '"' << c.text << "\" read as -0";
}

TEST(NumberRule, ReadsWhatTheUserTypes) {
    const RuleCase cases[] = {
        {"30", 30},    {"1 500", 1500}, {"1,500", 1},
        {"12abc", 12}, {"9%", 9},       {"9.5%", std::nullopt},
        {"2.5e1", 25}, {"-3", -3},      {".", 0},
        {"$100", 0},   {"abc", 0},      {"", 0},
        {"   ", 0},    {"-", 0},        {"-.", 0},
        {"-0", 0},     {"E5", 0},
    };
    for (const RuleCase& c : cases) expectReadsAs(c);
}

TEST(NumberRule, ReadsDecimalNumbers) {
    const RuleCase cases[] = {
        {"   42", 42},
        {"+7", 7},
        {".5", 0.5},
        {"5.", 5},
        {"-.25", -0.25},
        {"007", 7},
        {"1.5.3", 1.5},  // a second point ends the number
        {"0.1", 0.1},    // the double nearest to one tenth
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        // blanks, tabs, line feeds and carriage returns inside are ignored
        {"1\t2\n3\r4", 1234},
        {"- 2 . 5 e 1", -25},
        {"1 2 3 .4 5", 123.45},
        // the exponent, with E or D in either case
        {"2.5E+1", 25},
        {"25e-1", 2.5},
        {"1D3", 1000},
        {"1d-3", 0.001},
        {"1e5.3", 1e5},
        {"12E", 12},  // a letter without digits is not an exponent
        {"12E+x", 12},
        {"1e308", 1e308},
        {"1e-400", 0},  // too small reads as 0
        {"0e999999", 0},
        // "#" and "!" after a number are taken and ignored
        {"12#", 12},
        {"1.5!", 1.5},
        {"1e2#", 100},
    };
    for (const RuleCase& c : cases) expectReadsAs(c);
}

TEST(NumberRule, ReadsHexAndOctalIntegers) {
    const RuleCase cases[] = {
        {"&H1F", 31},
        {"&hff", 255},
        {"&HABCDEF", 0xABCDEF},
        {"  &H10", 16},
        {"&O17", 15},
        {"&o777", 511},
        {"&17", 15},
        {"&1777777777777777777777", 18446744073709551615.0},  // 2^64 - 1, rounded
        {"&H", 0},
        {"&O", 0},
        {"&8", 0},
        {"&X1", 0},
        {"&", 0},
        {"& H10", 0},  // blanks are not skipped here
        {"&H1 0", 1},
        {"&18", 1},
        {"-&H10", 0},
        {"&H7FFF%", 32767},
        {"&H8000%", std::nullopt},
        {"&H10#", 16},
    };
    for (const RuleCase& c : cases) expectReadsAs(c);
}

TEST(NumberRule, PercentAsksForASixteenBitInteger) {
    const RuleCase cases[] = {
        {"32767%", 32767},         {"-32768%", -32768}, {"32768%", std::nullopt},
        {"-32769%", std::nullopt}, {"9 %", 9},          {"1e2%", std::nullopt},
        {"5.%", std::nullopt},     {".%", 0},           {"12#%", 12},
    };
    for (const RuleCase& c : cases) expectReadsAs(c);
}

TEST(NumberRule, FailsOnNumbersTooLargeForDoublePrecision) {
    const RuleCase cases[] = {
        {"1e309", std::nullopt},
        {"-1e400", std::nullopt},
        {"1e999999999999", std::nullopt},
        {"1.8e308", std::nullopt},
        {"1.7e308", 1.7e308},
        // 400 nines would be too large, but only 128 of them count
        {std::string(400, '9'), std::stod(std::string(128, '9'))},
    };
    for (const RuleCase& c : cases) expectReadsAs(c);
}

TEST(NumberRule, CountsOnlyTheFirst128CharactersAfterLeadingBlanks) {
    const std::string one127 = "1" + std::string(127, '0');  // 128 characters
    expectReadsAs({one127 + "5", 1e127});
    expectReadsAs({std::string(40, ' ') + one127 + "5", 1e127});
    // blanks inside the number count among the 128
    expectReadsAs({"1 " + std::string(126, '0') + "5", 1e126});
    // a "%" beyond the 128th character is not seen
    expectReadsAs({std::string(127, '0') + "9.5%", 9});
}

TEST(ParseSingle, FailsWhenTheValueIsTooLargeForSinglePrecision) {
    const float max = std::numeric_limits<float>::max();
    struct Case {
        const char* text;
        std::optional<float> expected;
    };
    const Case cases[] = {
        {"1500", 1500.0f},
        {"2.675", 2.675f},
        {"abc", 0.0f},
        {"3.4e38", 3.4e38f},
        {"3.4028235e38", max},
        {"-3.4028235e38", -max},
        {"3.4028236e38", std::nullopt},
        {"1e39", std::nullopt},
        {"-1e39", std::nullopt},
        {"1e-50", 0.0f},
        {"9.5%", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<float> got = parseSingle(c.text);
        if (!c.expected) {
            EXPECT_FALSE(got.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got, *c.expected) << c.text;
    }
}

// A value worked out in double precision: what rounds to the largest single
// is kept, from half a unit above it on (where it would round to infinity)
// it is a failure, as is a result that is no number.
TEST(ToSingle, RoundsOnceAndFailsWhereSinglePrecisionEnds) {
    const float max = std::numeric_limits<float>::max();
    struct Case {
        double value;
        std::optional<float> expected;
    };
    const Case cases[] = {
        {0.1, 0.1f},
        {-2.5, -2.5f},
        {1e-50, 0.0f},
        {0x1.fffffefffffffp127, max},
        {-0x1.fffffefffffffp127, -max},
        {0x1.ffffffp127, std::nullopt},
        {-0x1.ffffffp127, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<float> got = toSingle(c.value);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.value;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.value;
        }
    }
}

}  // namespace
}  // namespace kavorin
