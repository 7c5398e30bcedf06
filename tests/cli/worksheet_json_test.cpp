// A worksheet to JSON and back, through the text the program writes.
#include "cli/worksheet_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "files/worksheet_file.h"
#include "support/worksheet_amounts.h"

namespace kavorin {
namespace {

// Every stored item set to a value of its own, none of them short decimals.
Worksheet everyItemSet() {
    Worksheet w;
    float v = 0.1f;
    auto next = [&v] { return v = std::nextafter(v * 1.7f, 1e30f); };
    for (float& f : w.fundItems) f = next();
    for (float& f : w.incomeItems) f = -next();
    for (float& f : w.expenseItems) f = next();
    for (float& f : w.spareAmounts) f = next();
    for (float* f : test::singleAmounts(w)) *f = next();
    w.clientName = "M\x81ller, \xc9\xcd\xbb";
    w.clientAddress = std::string("line\r\nbreak\x1a\0", 14);
    return w;
}

TEST(WorksheetJson, EveryStoredItemComesBackExactly) {
    const Worksheet w = everyItemSet();
    const std::string text = worksheetJson("x.kvr", w, DerivedFigures{}).dump(2);
    std::string error;
    const std::optional<Worksheet> back = worksheetFromJson(text, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, w);
    EXPECT_EQ(worksheetLines(*back), worksheetLines(w));
}

TEST(WorksheetJson, NumbersAreTheExactSingleValues) {
    for (const float f : {0.1f, 2.675f, 273420.09375f, -0.0f, std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::denorm_min(), -123456792.0f}) {
        const std::string dumped = nlohmann::json(jsonNumber(f)).dump();
        EXPECT_EQ(nlohmann::json::parse(dumped).get<double>(), static_cast<double>(f)) << dumped;
        EXPECT_EQ(std::signbit(nlohmann::json::parse(dumped).get<double>()), std::signbit(f));
    }
    EXPECT_EQ(nlohmann::json(jsonNumber(0.1f)).dump(), "0.10000000149011612");
}

TEST(WorksheetJson, TheLargestSingleFitsAndTheNextStepDoesNot) {
    const Worksheet w;
    nlohmann::ordered_json j = worksheetJson("x.kvr", w, DerivedFigures{});
    std::string error;
    // Half a unit above the largest single rounds to infinity; just below it
    // rounds to the largest single.
    const double halfway = 0x1.ffffffp127;
    j["loan_amount"] = std::nextafter(halfway, 0.0);
    std::optional<Worksheet> read = worksheetFromJson(j.dump(), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->loanAmount, std::numeric_limits<float>::max());
    j["loan_amount"] = -halfway;
    EXPECT_FALSE(worksheetFromJson(j.dump(), error));
    EXPECT_EQ(error.rfind("key \"loan_amount\": ", 0), 0u) << error;
}

TEST(WorksheetJson, DerivedFiguresAndTheFileAreIgnoredOnImport) {
    const Worksheet w = everyItemSet();
    DerivedFigures d;
    d.recalculated.loanAmount = 99;
    nlohmann::ordered_json j = worksheetJson("x.kvr", w, d);
    j["derived"]["loan_amount"] = "anything";
    j["file"] = 12;
    std::string error;
    const std::optional<Worksheet> back = worksheetFromJson(j.dump(), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->loanAmount, w.loanAmount);
}

TEST(WorksheetJson, AlertsFollowTheLimitsStrictly) {
    DerivedFigures d;
    d.recalculated.mortgageRatio = 28;
    d.recalculated.totalRatio = 36.5f;
    d.settings.maxMortgageRatio = 28;
    d.settings.maxTotalRatio = 36;
    const nlohmann::ordered_json j = worksheetJson("x.kvr", Worksheet{}, d);
    EXPECT_EQ(j["derived"]["mortgage_ratio_alert"], false) << "equal to its limit is not over it";
    EXPECT_EQ(j["derived"]["total_ratio_alert"], true);
    EXPECT_TRUE(j["derived"]["payment_incl_taxes_insurance"].is_null())
        << "a figure that could not be had";
}

TEST(WorksheetCsv, OneColumnPerHeaderAndTextsQuotedOnlyWhenNeeded) {
    Worksheet w;
    w.clientName = "Doe, \"J\"";
    w.clientAddress = "12 Elm";
    const std::string row = csvRow(worksheetJson("a,b.kvr", w, DerivedFigures{}));
    EXPECT_EQ(row.rfind("\"a,b.kvr\",\"Doe, \"\"J\"\"\",12 Elm,0.0,", 0), 0u) << row;
    auto columns = [](const std::string& line) {
        std::size_t n = 1;
        bool quoted = false;
        for (char c : line) {
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted) ++n;
        }
        return n;
    };
    EXPECT_EQ(columns(row), columns(csvHeader()));
    EXPECT_EQ(row.back(), '\n');
}

}  // namespace
}  // namespace kavorin
