// The worksheet file: its exact bytes, reading it back, and the files that
// are short, cut by Ctrl-Z or damaged.
#include "files/worksheet_file.h"

#include <gtest/gtest.h>

#include <string>

#include "console/format.h"
#include "console/number_rule.h"
#include "core/records.h"
#include "files/text_file.h"
#include "files_support.h"
#include "support/program_run.h"

namespace kavorin {
namespace {

using namespace std::string_literals;

// Every field a different value, so that a field in the wrong place shows.
Worksheet numberedWorksheet() {
    Worksheet w;
    w.cashChecking = 1;
    for (int i = 0; i < 10; ++i) w.expenseItems[i] = 2 + i;
    w.totalExpenses = 12;
    for (int i = 0; i < 4; ++i) w.incomeItems[i] = 13 + i;
    w.totalIncome = 17;
    for (int i = 0; i < 7; ++i) w.spareAmounts[i] = 100 + i;
    for (int i = 0; i < 10; ++i) w.fundItems[i] = 21 + i;
    w.reservesTotal = 31;
    w.fundsAvailable = 32;
    w.emergencyFund = 33;
    w.closingCost = 34;
    w.downPaymentFunds = 35;
    w.monthlyTaxes = 41;
    w.monthlyInsurance = 42;
    w.monthlyUtilities = 43;
    w.monthlyRepairs = 44;
    w.ownershipCost = 45;
    w.paymentFunds = 46;
    w.interestRate = 47;
    w.loanAmount = 48;
    w.paymentPer1000 = 49;
    w.yearsFinanced = 50;
    w.salePrice = 51;
    w.mortgageRatio = 52;
    w.totalRatio = 53;
    w.annualTaxes = 56;
    w.annualInsurance = 57;
    w.clientName = "SMITH, JOHN & MARY";
    w.clientAddress = "12 Elm St";
    return w;
}

const std::string kNumberedFile =
    "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,100\r\n"
    "21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,101,102,103\r\n"
    "41,42,43,44,45,46,47,48,49,50,51,52,53,104,105,56,57,106\r\n"
    "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
    "\"SMITH, JOHN & MARY\",\"12 Elm St\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";

struct FileRun : test::ProgramRun {
    std::filesystem::path at(const std::string& name) const { return dir.path() / name; }

    void save(const std::string& name) {
        writeWorksheetFile(findFile(ctx.currentDirectory, name), ctx.worksheet,
                           [this](Failure f) { ctx.fail(f); });
    }
    void open(const std::string& name) {
        TextFile file(ctx);
        file.openForReading(name);
        readWorksheetRecords(ctx, file);
        file.close();
    }
    int reports() const { return static_cast<int>(term.bells().size()); }
};

TEST(WorksheetFile, SavedBytesAreTheFiveLinesInFieldOrder) {
    FileRun p;
    p.ctx.worksheet = numberedWorksheet();
    p.save("W.kvr");
    EXPECT_EQ(test::readBytes(p.at("W.kvr")), kNumberedFile);
    EXPECT_EQ(p.reports(), 0);
}

TEST(WorksheetFile, NumbersAreWrittenAsTheirNumberTextAndTextsUnchanged) {
    FileRun p;
    Worksheet& w = p.ctx.worksheet;
    w.cashChecking = 0.5f;
    w.totalExpenses = -0.25f;
    w.loanAmount = 12345678;
    w.interestRate = 123456.78f;
    w.clientName = "M\x9aLLER \x01\xff";  // CP437 bytes go into the file as they are
    p.save("W.kvr");
    const std::string bytes = test::readBytes(p.at("W.kvr"));
    const std::string zeros = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    EXPECT_EQ(bytes, ".5,0,0,0,0,0,0,0,0,0,0,-.25,0,0,0,0,0,0\r\n" + zeros +
                         "0,0,0,0,0,0,123456.8,1.234568E+07,0,0,0,0,0,0,0,0,0,0\r\n" + zeros +
                         "\"M\x9aLLER \x01\xff\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
}

TEST(WorksheetFile, AllZeroWorksheetNamedSmith) {
    FileRun p;
    p.ctx.worksheet.clientName = "SMITH";
    p.save("SMITH.kvr");
    const std::string zeros = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    EXPECT_EQ(test::readBytes(p.at("SMITH.kvr")),
              zeros + zeros + zeros + zeros + "\"SMITH\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
}

TEST(WorksheetFile, EveryFieldComesBackFromItsFile) {
    FileRun p;
    Worksheet original = numberedWorksheet();
    // Values with at most 7 significant digits, exact in single precision.
    original.fundItems[3] = 1234.5f;
    original.incomeItems[0] = 0.25f;
    original.expenseItems[7] = -17.125f;
    original.spareAmounts[6] = 1e20f;
    original.salePrice = 999999.5f;
    p.ctx.worksheet = original;
    p.save("RT.kvr");

    p.ctx.worksheet = Worksheet{};
    p.open("rt.KVR");
    EXPECT_EQ(p.ctx.worksheet, original);
    EXPECT_EQ(p.reports(), 0);
}

TEST(WorksheetFile, TheEighthDigitIsLostAndStaysLost) {
    struct Row {
        float typed;
        const char* text;
    };
    for (const Row& r : {Row{123456.78f, "123456.8"}, Row{12345678.f, "1.234568E+07"},
                         Row{1.0f / 3.0f, ".3333333"}, Row{0.00012345f, "1.2345E-04"}}) {
        FileRun p;
        p.ctx.worksheet.annualTaxes = r.typed;
        p.save("D.kvr");
        p.ctx.worksheet.annualTaxes = 0;
        p.open("D.kvr");
        const float back = p.ctx.worksheet.annualTaxes;
        EXPECT_EQ(back, *parseSingle(r.text)) << r.text;
        EXPECT_EQ(numberText(back), r.text) << "saving the opened worksheet writes the same text";
    }
}

// A double quote cannot stand inside a quoted text of the file: a save
// writes an apostrophe for it, so the name comes back whole, as it reads on
// the screen once opened, and the address stays the address.
TEST(WorksheetFile, ADoubleQuoteInANameIsSavedAsAnApostrophe) {
    FileRun p;
    p.ctx.worksheet.clientName = "JOE \"BIG\" SMITH";
    p.ctx.worksheet.clientAddress = "1 \"Main\"";
    p.save("Q.kvr");
    EXPECT_NE(test::readBytes(p.at("Q.kvr")).find("\"JOE 'BIG' SMITH\",\"1 'Main'\",\"\""),
              std::string::npos);
    p.ctx.worksheet = Worksheet{};
    p.open("Q.kvr");
    EXPECT_EQ(p.ctx.worksheet.clientName, "JOE 'BIG' SMITH");
    EXPECT_EQ(p.ctx.worksheet.clientAddress, "1 'Main'");
    EXPECT_EQ(p.reports(), 0);
}

// A file written by hand may hold a double quote in a text without quotes,
// or after the closing quote of one: it opens with an apostrophe there, so
// what a save of it writes reads back the same.
TEST(WorksheetFile, ADoubleQuoteInAHandWrittenFileOpensAsAnApostrophe) {
    FileRun p;
    const std::string zeros = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    test::writeBytes(p.at("H.kvr"),
                     zeros + zeros + zeros + zeros +
                         "JOE \"BIG\" SMITH,\"AB\"CD\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
    p.open("H.kvr");
    EXPECT_EQ(p.ctx.worksheet.clientName, "JOE 'BIG' SMITH");
    EXPECT_EQ(p.ctx.worksheet.clientAddress, "AB");
    const Worksheet opened = p.ctx.worksheet;
    p.save("SAVED.kvr");
    p.ctx.worksheet = Worksheet{};
    p.open("SAVED.kvr");
    EXPECT_EQ(p.ctx.worksheet, opened);
}

TEST(WorksheetFile, OtherLineBreaksAndReservedItemsReadAsTheWritersLayout) {
    FileRun p;
    // All 72 numbers on one line, the reserved ones not 0, the reserved
    // texts not empty, and more after the last item.
    std::string numbers;
    for (const char* line : {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,100",
                             "21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,101,102,103",
                             "41,42,43,44,45,46,47,48,49,50,51,52,53,104,105,56,57,106",
                             "9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9"})
        numbers += std::string(numbers.empty() ? "" : ",") + line;
    test::writeBytes(
        p.at("ONE.kvr"),
        numbers + "\r\n\"SMITH, JOHN & MARY\"\r\n\"12 Elm St\",\"a\",\"b\",c,d,e,f,g,h\r\n");
    p.open("one.kvr");
    EXPECT_EQ(p.ctx.worksheet, numberedWorksheet());
    EXPECT_EQ(p.reports(), 0);
}

struct ShortCase {
    const char* name;
    std::string bytes;
    int reports;      // one for each read step from the one that meets the end
    int numbersRead;  // how many of the 54 figures of lines 1 to 3 were replaced
    bool nameRead;
};

class ShortWorksheetFile : public ::testing::TestWithParam<ShortCase> {};

// The figures of lines 1 to 3 in file order, to see which were replaced.
std::vector<float*> figures(Worksheet& w) {
    std::vector<float*> f = {&w.cashChecking};
    for (auto& v : w.expenseItems) f.push_back(&v);
    f.push_back(&w.totalExpenses);
    for (auto& v : w.incomeItems) f.push_back(&v);
    f.insert(f.end(), {&w.totalIncome, &w.spareAmounts[0]});
    for (auto& v : w.fundItems) f.push_back(&v);
    f.insert(f.end(),
             {&w.reservesTotal,    &w.fundsAvailable,   &w.emergencyFund,    &w.closingCost,
              &w.downPaymentFunds, &w.spareAmounts[1],  &w.spareAmounts[2],  &w.spareAmounts[3],
              &w.monthlyTaxes,     &w.monthlyInsurance, &w.monthlyUtilities, &w.monthlyRepairs,
              &w.ownershipCost,    &w.paymentFunds,     &w.interestRate,     &w.loanAmount,
              &w.paymentPer1000,   &w.yearsFinanced,    &w.salePrice,        &w.mortgageRatio,
              &w.totalRatio,       &w.spareAmounts[4],  &w.spareAmounts[5],  &w.annualTaxes,
              &w.annualInsurance,  &w.spareAmounts[6]});
    return f;
}

TEST_P(ShortWorksheetFile, FieldsBeforeTheEndAreReplacedTheOthersKept) {
    const ShortCase& c = GetParam();
    FileRun p;
    Worksheet& w = p.ctx.worksheet;
    const std::vector<float*> all = figures(w);
    ASSERT_EQ(all.size(), 54u);
    for (float* f : all) *f = -1;
    w.clientName = "KEPT";
    test::writeBytes(p.at("S.kvr"), c.bytes);
    p.open("S.kvr");
    EXPECT_EQ(p.reports(), c.reports);
    for (int i = 0; i < 54; ++i) {
        const float expected = i < c.numbersRead ? 5.f : -1.f;
        EXPECT_EQ(*all[static_cast<std::size_t>(i)], expected) << "figure " << i + 1;
    }
    EXPECT_EQ(w.clientName, c.nameRead ? "N" : "KEPT");
    EXPECT_TRUE(p.term.showed(23, 29, "     Invalid Entry       ") || c.reports == 0);
}

std::string fives(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + "5";
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ShortWorksheetFile,
    ::testing::Values(ShortCase{"whole", fives(72) + "\r\n\"N\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"",
                                0, 54, true},
                      ShortCase{"empty", "", 5, 0, false},
                      ShortCase{"two_lines", fives(18) + "\r\n" + fives(18) + "\r\n", 3, 36, false},
                      ShortCase{"cut_inside_line_2", fives(18) + "\r\n" + fives(10), 4, 28, false},
                      ShortCase{"no_texts", fives(72) + "\r\n", 1, 54, false},
                      ShortCase{"ctrl_z_after_line_3",
                                fives(54) + "\r\n\x1a" + fives(18) + "\r\n\"N\"\r\n", 2, 54, false},
                      ShortCase{"ctrl_z_inside_line_1", "5,5,5\x1a,5\r\n", 5, 3, false},
                      ShortCase{"line_ends_only", "\r\n\r\n\r\n\r\n\r\n", 5, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct DamagedCase {
    const char* name;
    std::string line1;  // in place of the first line of a whole file of fives
    std::string name5;  // the fifth line
    float cashChecking, firstExpense, totalIncome;  // fields 1, 2 and 17 of line 1
    std::string clientName, clientAddress;
    int reports;
};

class DamagedWorksheetFile : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedWorksheetFile, ReadsInADefinedWayAndOnlyReports) {
    const DamagedCase& c = GetParam();
    FileRun p;
    Worksheet& w = p.ctx.worksheet;
    w.cashChecking = w.expenseItems[0] = w.totalIncome = -1;
    w.clientName = w.clientAddress = "KEPT";
    test::writeBytes(p.at("D.kvr"), c.line1 + "\r\n" + fives(54) + "\r\n" + c.name5 + "\r\n");
    p.open("D.kvr");
    EXPECT_EQ(w.cashChecking, c.cashChecking);
    EXPECT_EQ(w.expenseItems[0], c.firstExpense);
    EXPECT_EQ(w.totalIncome, c.totalIncome);
    EXPECT_EQ(w.clientName, c.clientName);
    EXPECT_EQ(w.clientAddress, c.clientAddress);
    EXPECT_EQ(p.reports(), c.reports);
}

const std::string kTexts = "\"N\",\"A\",\"\",\"\",\"\",\"\",\"\",\"\"";

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedWorksheetFile,
    ::testing::Values(
        DamagedCase{"sound", fives(18), kTexts, 5, 5, 5, "N", "A", 0},
        DamagedCase{"empty_items", ",," + fives(16), kTexts, 0, 0, 5, "N", "A", 0},
        DamagedCase{"letters", "12abc,x," + fives(16), kTexts, 12, 0, 5, "N", "A", 0},
        DamagedCase{"too_large", "1e39," + fives(17), kTexts, -1, 5, 5, "N", "A", 1},
        // A number of more than 128 characters: the file is read no further,
        // with one report for all of it.
        DamagedCase{"huge_line", std::string(200'000, '9') + "," + fives(17), kTexts, -1, -1, -1,
                    "KEPT", "KEPT", 1},
        DamagedCase{"binary_in_a_number", "\x80\xff\x01," + fives(17), kTexts, 0, 5, 5, "N", "A",
                    0},
        DamagedCase{"nul_bytes", "5\0\0"s + "," + fives(17),
                    "\"N\0\"\0,\"A\",\"\",\"\",\"\",\"\",\"\""s, 5, 5, 5, "N\0"s, "\0"s, 0},
        DamagedCase{"unclosed_quote", fives(18), "\"N,A", 5, 5, 5, "N,A\r\n", "KEPT", 1},
        DamagedCase{"unquoted_texts", fives(18), "  N  ,A,,,,,,,", 5, 5, 5, "N", "A", 0},
        // 17 numbers: line 2's first number fills line 1's last field and
        // every later item moves one place; the texts meet the end.
        DamagedCase{"one_number_missing", fives(17), kTexts, 5, 5, 5, "A", "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct CutCase {
    const char* name;
    std::string bytes;
    int reports;
};

class CutNumberItem : public ::testing::TestWithParam<CutCase> {};

// A number item longer than the 128 characters the number rule reads is one
// report, wherever it stands: the steps after it read nothing and say
// nothing, so the file costs one beep and one pause (and Ctrl-C acts within
// it). The name read before it stays as it was.
TEST_P(CutNumberItem, IsOneReportForTheWholeFile) {
    const CutCase& c = GetParam();
    FileRun p;
    p.ctx.worksheet.clientName = "KEPT";
    test::writeBytes(p.at("C.kvr"), c.bytes);
    p.open("C.kvr");
    EXPECT_EQ(p.reports(), c.reports);
    EXPECT_EQ(p.ctx.worksheet.clientName == "KEPT", c.reports > 0) << p.ctx.worksheet.clientName;
}

const std::string kLong(129, '1');
const std::string kLine = "\r\n";

// The text line with this first item.
std::string textsAfter(const std::string& first) {
    return first + ",\"\",\"\",\"\",\"\",\"\",\"\",\"\"";
}

INSTANTIATE_TEST_SUITE_P(
    Files, CutNumberItem,
    ::testing::Values(
        CutCase{"line_1", kLong + "," + fives(17) + kLine + fives(54) + kLine + kTexts + kLine, 1},
        CutCase{"line_3",
                fives(36) + kLine + fives(4) + "," + kLong + "," + fives(13) + kLine + fives(18) +
                    kLine + kTexts + kLine,
                1},
        CutCase{"line_4_before_the_texts",
                fives(54) + kLine + fives(17) + "," + kLong + kLine + kTexts + kLine, 1},
        // Line 4 one number short: its step reads on into the text line,
        // whose first item is then a number item, and a long one.
        CutCase{"the_text_line", fives(71) + kLine + textsAfter("\"" + kLong + "\"") + kLine, 1},
        CutCase{"exactly_128_characters",
                std::string(127, '0') + "5," + fives(71) + kLine + kTexts + kLine, 0},
        // A name is a text: a long one is no number item.
        CutCase{"a_long_name", fives(72) + kLine + textsAfter("N" + kLong) + kLine, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavorin
