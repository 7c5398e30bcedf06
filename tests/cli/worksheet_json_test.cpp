// A worksheet to JSON and back, through the text the program writes.
#include "cli/worksheet_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "files/worksheet_file.h"
#include "support/worksheet_amounts.h"

namespace kavorin {
namespace {

// Every stored item set to a value of its own, none of them short decimals.
Worksheet everyItemSet() {
    // Distinct values make an item that is lost or swapped with another show up in the comparison.
    Worksheet w;
    float v = 0.1f;
    // Each call multiplies the last value by 1.7 and moves one step up to the next single, so the
    // amounts keep growing: about 0.17, then 0.289 and so on. Since v is captured by reference,
    // the sequence runs on through all the loops below.
    auto next = [&v] { return v = std::nextafter(v * 1.7f, 1e30f); };
    for (float& f : w.fundItems) f = next();
    // Negative amounts here, so that the sign is carried through as well.
    for (float& f : w.incomeItems) f = -next();
    for (float& f : w.expenseItems) f = next();
    for (float& f : w.spareAmounts) f = next();
    for (float* f : test::singleAmounts(w)) *f = next();
    // The texts hold code page 437 letters and frame characters, a line break and control bytes.
    // NUL and the double quote are left out because they do not come back unchanged: the import
    // refuses the one and turns the other into an apostrophe.
    w.clientName = "M\x81ller, \xc9\xcd\xbb";
    w.clientAddress = "line\r\nbreak\x1a\x7f\xff";
    return w;
}

TEST(WorksheetJson, EveryStoredItemComesBackExactly) {
    const Worksheet w = everyItemSet();
    const std::string text = worksheetJson("x.kvr", w, DerivedFigures{}).dump(2);
    std::string error;
    const std::optional<Worksheet> back = worksheetFromJson(text, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, w);
    // Compares the lines of the saved file too, so the worksheet that comes back would also be
    // stored the same way.
    EXPECT_EQ(worksheetLines(*back), worksheetLines(w));
}

TEST(WorksheetJson, NumbersAreTheExactSingleValues) {
    for (const float f : {0.1f, 2.675f, 273420.09375f, -0.0f, std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::denorm_min(), -123456792.0f}) {
        const std::string dumped = Json(jsonNumber(f)).dump();
        EXPECT_EQ(Json::parse(dumped).get<double>(), static_cast<double>(f)) << dumped;
        // The comparison above cannot tell -0.0 from 0.0, as the two are equal, so the sign is
        // checked on its own.
        EXPECT_EQ(std::signbit(Json::parse(dumped).get<double>()), std::signbit(f));
    }
    // The digits are those of the single nearest to 0.1 once widened to double. A plain 0.1 would
    // name a different double.
    EXPECT_EQ(Json(jsonNumber(0.1f)).dump(), "0.10000000149011612");
}

TEST(WorksheetJson, TheLargestSingleFitsAndTheNextStepDoesNot) {
    const Worksheet w;
    Json j = worksheetJson("x.kvr", w, DerivedFigures{});
    std::string error;
    // Half a unit above the largest single rounds to infinity; just below it
    // rounds to the largest single.
    const double halfway = 0x1.ffffffp127;
    j["loan_amount"] = std::nextafter(halfway, 0.0);
    std::optional<Worksheet> read = worksheetFromJson(j.dump(), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->loanAmount, std::numeric_limits<float>::max());
    // The same limit holds on the negative side, and here the halfway value itself is used, which
    // must be refused.
    j["loan_amount"] = -halfway;
    EXPECT_FALSE(worksheetFromJson(j.dump(), error));
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the key.
    EXPECT_EQ(error.rfind("key \"loan_amount\": ", 0), 0u) << error;
}

TEST(WorksheetJson, DerivedFiguresAndTheFileAreIgnoredOnImport) {
    const Worksheet w = everyItemSet();
    DerivedFigures d;
    // Differs from the worksheet's own loan amount, so an import that took the derived figure
    // would be caught.
    d.figures.loanAmount = 99;
    Json j = worksheetJson("x.kvr", w, d);
    // Both values have the wrong type for their key, a text for a number and then a number for a
    // text, and the import must still succeed.
    j["derived"]["loan_amount"] = "anything";
    j["file"] = 12;
    std::string error;
    const std::optional<Worksheet> back = worksheetFromJson(j.dump(), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->loanAmount, w.loanAmount);
}

TEST(WorksheetJson, AlertsFollowTheLimitsStrictly) {
    // Without an income the ratios stay as the worksheet holds them; the
    // payment funds overflow and keep their largest value, so the payment
    // with the taxes cannot be had.
    constexpr float kMax = std::numeric_limits<float>::max();
    Worksheet w;
    w.mortgageRatio = 28;
    w.totalRatio = 36.5f;
    w.totalExpenses = -kMax;
    w.ownershipCost = -kMax;
    w.paymentFunds = kMax;
    w.monthlyTaxes = kMax;
    DerivedFigures d;
    d.settings.maxMortgageRatio = 28;
    d.settings.maxTotalRatio = 36;
    d.figures = computeFigures(w, d.settings);
    const Json j = worksheetJson("x.kvr", w, d);
    // 28 against a limit of 28 gives no alert, while 36.5 against 36 does. Both ratios are exact
    // in single precision, so rounding plays no part.
    EXPECT_EQ(j["derived"]["mortgage_ratio_alert"], false) << "equal to its limit is not over it";
    EXPECT_EQ(j["derived"]["total_ratio_alert"], true);
    // Such a figure is exported as null and not as a number, which whoever reads the JSON has to
    // allow for.
    EXPECT_TRUE(j["derived"]["payment_incl_taxes_insurance"].is_null())
        << "a figure that could not be had";
}

// The JSON of a worksheet as --export writes it, for the import cases to edit.
std::string exported() {
    // The indent also puts a blank after each colon, and the edits below search for texts such as
    // "sale_price": with that blank. A compact dump would not match them.
    return worksheetJson("x.kvr", everyItemSet(), DerivedFigures{}).dump(2);
}

// Changes the first match only. A text that is not found fails the test but is returned unedited;
// EXPECT is used because ASSERT cannot stand in a function that returns a value.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

TEST(WorksheetJson, WhatTheParserRefusesIsNamedByItsKey) {
    const std::string good = exported();
    // Nesting this deep could use up the stack of a reader that calls itself once per level, so
    // the input must be refused without following it down.
    const std::string deep = std::string(150000, '[') + std::string(150000, ']');
    std::string nested = "{\"name\": ";
    for (int i = 0; i < 150000; ++i) nested += "{\"a\": ";
    // One closing brace more than the loop opened, for the outer object that holds the name.
    nested += "1" + std::string(150001, '}');
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // Many edits slip a bad value in before the real one and hand the real one to a spare key:
    // "sale_price": 1e400,"x": is followed by the old price. The text stays well formed, so the
    // bad value alone causes the error.
    const Case cases[] = {
        {"a number beyond double precision",
         replaced(good, "\"sale_price\": ", "\"sale_price\": 1e400,\"x\":"),
         "key \"sale_price\": 1e400 does not fit single precision (at most about 3.4e+38 either "
         "way)"},
        {"one in a form line", replaced(good, "\"income\": [", "\"income\": [ 1, -1e999,"),
         "key \"income\", line 2: -1e999 does not fit single precision (at most about 3.4e+38 "
         "either way)"},
        {"one among the derived figures",
         replaced(good, "\"loan_amount\": ", "\"loan_amount\": 1e400,\"y\":"),
         "key \"loan_amount\": 1e400 does not fit single precision (at most about 3.4e+38 either "
         "way)"},
        {"one outside every object", "1e400",
         "line 1, column 1: 1e400 does not fit single precision (at most about 3.4e+38 either "
         "way)"},
        {"a list nested deep", deep, "a worksheet is one JSON object, not a list"},
        {"objects nested deep in a key", nested,
         "key \"name\", key \"a\": a list or an object nested deeper than in a worksheet"},
        {"a list in a form line", replaced(good, "\"funds\": [", "\"funds\": [ [1],"),
         "key \"funds\", line 1: a list or an object nested deeper than in a worksheet"},
        {"a list among the derived figures",
         replaced(good, "\"derived\": {", "\"derived\": { \"z\": [],"),
         "key \"derived\", key \"z\": a list or an object nested deeper than in a worksheet"},
        {"a key twice among the derived figures",
         replaced(good, "\"derived\": {", "\"derived\": { \"z\": 1, \"z\": 2,"),
         "key \"z\" appears twice in one object"},
        {"a NUL in a text", replaced(good, "\"address\": \"", "\"address\": \"\\u0000"),
         "key \"address\": a NUL character (\\u0000) cannot be kept in a worksheet text"},
        {"a NUL byte after the object", good + "\n" + std::string(1, '\0') + "garbage{{{",
         "line " + std::to_string(std::count(good.begin(), good.end(), '\n') + 2) +
             ", column 1 (byte offset " + std::to_string(good.size() + 1) +
             "): a NUL byte, which JSON does not allow"},
        {"a NUL byte as the whole input", std::string(1, '\0'),
         "line 1, column 1 (byte offset 0): a NUL byte, which JSON does not allow"},
        {"a number of a thousand digits",
         replaced(good,
                  "\"sale_price\": ", "\"sale_price\": 1" + std::string(999, '0') + ",\"x\":"),
         "key \"sale_price\": 10000000000000000000… does not fit single precision (at most about "
         "3.4e+38 either way)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(worksheetFromJson(c.text, error)) << c.what;
        // The whole message is compared, so a change of wording in the import has to be made here
        // too.
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// The import does not refuse the quote. It succeeds with a changed text, so such a name does not
// come back exactly as it was given.
TEST(WorksheetJson, ADoubleQuoteInATextBecomesAnApostrophe) {
    Json j = worksheetJson("x.kvr", Worksheet{}, DerivedFigures{});
    j["name"] = "Joe \"Big\" Smith";
    std::string error;
    const std::optional<Worksheet> read = worksheetFromJson(j.dump(), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->clientName, "Joe 'Big' Smith");
}

TEST(WorksheetCsv, OneColumnPerHeaderAndTextsQuotedOnlyWhenNeeded) {
    Worksheet w;
    w.clientName = "Doe, \"J\"";
    w.clientAddress = "12 Elm";
    const std::string row = csvRow(worksheetJson("a,b.kvr", w, DerivedFigures{}));
    // The file name has a comma and is quoted; the client's name also has quotes, which are
    // doubled; the address needs nothing and stays bare.
    EXPECT_EQ(row.rfind("\"a,b.kvr\",\"Doe, \"\"J\"\"\",12 Elm,0.0,", 0), 0u) << row;
    auto columns = [](const std::string& line) {
        std::size_t n = 1;
        bool quoted = false;
        for (char c : line) {
            // A doubled quote flips the state twice and so leaves it as it was. Commas inside a
            // quoted text are therefore not counted, and "a,b.kvr" is one column.
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted) ++n;
        }
        return n;
    };
    // Catches a column added to the rows but not to the header, or the other way round.
    EXPECT_EQ(columns(row), columns(csvHeader()));
    EXPECT_EQ(row.back(), '\n');
}

}  // namespace
}  // namespace kavorin
