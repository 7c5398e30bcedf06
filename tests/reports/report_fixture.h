#pragma once
// What the report tests share: a program run with an in-memory printer, the
// worksheets the golden pages were printed from, and the golden files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reports/memory_printer_port.h"
#include "reports/print_menu.h"
#include "reports/report_pages.h"
#include "support/program_run.h"

namespace kavorin::test {

// A worksheet with awkward figures: negatives, amounts too large for their
// format, a ratio over 100, totals that are not the sum of their items, a
// 40-character name and an address long enough to need a line of its own.
inline void fillAwkwardWorksheet(Context& ctx) {
    Worksheet& w = ctx.worksheet;
    w.clientName = "Jonathan Q. Public-Smythe & Mary E. Doe.";
    w.clientAddress = "1234 Long Meadow Road, Springfield IL 62704";
    w.fundItems = {1500.25f, 12000, -350.5f, 0, 0.125f, 2.675f, 0, 123456789.0f, 5000, 0.005f};
    w.fundsAvailable = 123474000;
    w.emergencyFund = 3000;
    w.closingCost = 4500.55f;
    w.reservesTotal = 7500.55f;
    w.downPaymentFunds = -2500.75f;
    w.incomeItems = {4200, 350, 12.5f, 0};
    w.totalIncome = 4562.5f;
    w.cashChecking = 250;
    w.expenseItems = {600, 80, 300, 0, 425.4f, 150, 25, 100, 60, 9.995f};
    w.totalExpenses = 1995.4f;
    w.monthlyTaxes = 208.33f;
    w.monthlyInsurance = 41.67f;
    w.monthlyUtilities = 180;
    w.monthlyRepairs = 50;
    w.ownershipCost = 480;
    w.paymentFunds = -123456.5f;
    w.loanAmount = -15343.2f;
    w.salePrice = -17843.95f;
    w.interestRate = 9.5f;
    w.yearsFinanced = 30;
    w.mortgageRatio = 150.5f;
    w.totalRatio = -12.25f;
    ctx.settings.maxMortgageRatio = 28;
    ctx.settings.maxTotalRatio = 36.4f;
}

inline std::filesystem::path goldenDir() {
    return std::filesystem::path(__FILE__).parent_path() / "golden";
}

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string golden(const std::string& name) {
    const std::filesystem::path file = goldenDir() / name;
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    return readBytes(file);
}

// The pages of a byte stream, each up to and with its form feed.
inline std::vector<std::string> splitPages(const std::string& bytes) {
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t ff; (ff = bytes.find('\f', start)) != std::string::npos; start = ff + 1)
        pages.push_back(bytes.substr(start, ff + 1 - start));
    if (start < bytes.size()) pages.push_back(bytes.substr(start));
    return pages;
}

// The "Page N of 3" footers of a byte stream, in order: which pages it holds.
inline std::vector<int> pagesPrinted(const std::string& bytes) {
    std::vector<int> pages;
    const std::string mark = "Page ";
    for (std::size_t at = bytes.find(mark); at != std::string::npos;
         at = bytes.find(mark, at + 1)) {
        if (bytes.compare(at + 6, 5, " of 3") == 0) pages.push_back(bytes[at + 5] - '0');
    }
    return pages;
}

// Bytes made readable for a failure message: control bytes as <hex>.
inline std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n') {
            out += "<0a>\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02x>", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Equal byte streams, or the first line that differs.
inline ::testing::AssertionResult sameBytes(const std::string& expected,
                                            const std::string& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    std::size_t line = 1, start = 0, i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
        if (expected[i] == '\n') {
            ++line;
            start = i + 1;
        }
        ++i;
    }
    auto lineFrom = [&](const std::string& s) {
        const std::size_t end = s.find('\n', start);
        return visible(
            s.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start));
    };
    return ::testing::AssertionFailure()
           << "the bytes differ at line " << line << " (byte " << i << " of " << expected.size()
           << " expected, " << actual.size() << " sent)\n"
           << "expected: " << lineFrom(expected) << "\n"
           << "sent:     " << lineFrom(actual);
}

// A program run whose printer is in memory, with the date fixed.
struct PrintRun : ProgramRun {
    MemoryPrinterPort port;
    PrintRun() {
        ctx.printer = &port;
        term.setToday({1994, 3, 7});
    }
    // The menu with a selection typed; true when it returned.
    bool menu(const std::string& selection) {
        term.type(selection + "\r");
        return run(printMenu);
    }
};

// How many steps (writes) a selection takes on a printer that works, from an
// empty worksheet or the awkward one: the yardstick for failure reports.
inline std::size_t stepsOf(const std::string& selection, bool awkward = false) {
    PrintRun p;
    if (awkward) fillAwkwardWorksheet(p.ctx);
    EXPECT_TRUE(p.menu(selection));
    return p.port.writes.size();
}

}  // namespace kavorin::test
