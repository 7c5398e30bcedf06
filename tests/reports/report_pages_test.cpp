// The three report pages, byte for byte against checked-in golden files:
// printer set-ups, column stops, blank lines, line ends and form feeds.
#include <gtest/gtest.h>

#include "report_fixture.h"
#include "reports/printer_channel.h"

namespace kavorin {
namespace {

using test::golden;
using test::PrintRun;
using test::sameBytes;
using test::splitPages;

struct PrinterCase {
    const char* name;
    float printerType;
    const char* goldenFile;
};

class AllPages : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(AllPages, FourSendsTheThreePagesOfTheAwkwardWorksheet) {
    PrintRun p;
    test::fillAwkwardWorksheet(p.ctx);
    p.ctx.settings.printerType = GetParam().printerType;
    ASSERT_TRUE(p.menu("4"));
    EXPECT_TRUE(sameBytes(golden(GetParam().goldenFile), p.port.bytes));
    EXPECT_TRUE(p.term.bells().size() == 1) << "only the menu's own beep: no step failed";
}

INSTANTIATE_TEST_SUITE_P(
    PrinterTypes, AllPages,
    ::testing::Values(PrinterCase{"epson", 0, "all_pages_epson.prn"},
                      PrinterCase{"proprinter", 1, "all_pages_proprinter.prn"},
                      PrinterCase{"laserjet", 2, "all_pages_laserjet.prn"},
                      PrinterCase{"half_is_no_type", 0.5f, "all_pages_no_setup.prn"},
                      PrinterCase{"three_is_no_type", 3, "all_pages_no_setup.prn"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each single page is exactly the matching page of "4".
TEST(ReportPages, EachSelectionSendsItsPageAlone) {
    for (const float type : {0.0f, 2.0f}) {
        const std::vector<std::string> pages =
            splitPages(golden(type == 0 ? "all_pages_epson.prn" : "all_pages_laserjet.prn"));
        ASSERT_EQ(pages.size(), 3u);
        for (int page = 1; page <= 3; ++page) {
            PrintRun p;
            test::fillAwkwardWorksheet(p.ctx);
            p.ctx.settings.printerType = type;
            ASSERT_TRUE(p.menu(std::to_string(page)));
            EXPECT_TRUE(sameBytes(pages[static_cast<std::size_t>(page - 1)], p.port.bytes))
                << "page " << page << ", printer type " << type;
        }
    }
}

TEST(ReportPages, AnEmptyWorksheetPrintsZerosAndAnEmptyName) {
    PrintRun p;
    p.ctx.settings.printerType = 2;
    ASSERT_TRUE(p.menu("4"));
    EXPECT_TRUE(sameBytes(golden("all_pages_empty_worksheet.prn"), p.port.bytes));
}

// How many lines each page has before its form feed, with and without the
// set-up line of the Epson and Proprinter.
TEST(ReportPages, PageLengths) {
    struct Case {
        float type;
        std::size_t lines[3];
    };
    for (const Case& c : {Case{0, {55, 56, 57}}, Case{1, {55, 56, 57}}, Case{2, {54, 55, 56}},
                          Case{7, {54, 55, 56}}}) {
        PrintRun p;
        p.ctx.worksheet.clientName = "Short Name";
        p.ctx.settings.printerType = c.type;
        ASSERT_TRUE(p.menu("4"));
        const std::vector<std::string> pages = splitPages(p.port.bytes);
        ASSERT_EQ(pages.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string& page = pages[i];
            EXPECT_EQ(page.back(), '\f');
            EXPECT_EQ(page.substr(page.size() - 3, 2), "\r\n")
                << "the form feed follows the last line end";
            std::size_t lineEnds = 0;
            for (std::size_t at = page.find("\r\n"); at != std::string::npos;
                 at = page.find("\r\n", at + 2))
                ++lineEnds;
            EXPECT_EQ(lineEnds, c.lines[i]) << "page " << i + 1 << ", printer type " << c.type;
        }
    }
}

// The heading's name and address lines: a name of 36 characters or more ends
// past the date's column stop, so "Date" moves to a line of its own; an address
// that long sends its two closing spaces on a line of their own.
TEST(ReportPages, LongNamesAndAddressesAddALine) {
    struct Case {
        std::size_t nameLength, addressLength;
        const char* nameLines;     // what follows "NAME(s) " up to the address line
        const char* addressLines;  // what follows "ADDRESS:" up to the rule
    };
    const std::string n35(35, 'n'), n36(36, 'n'), a35(35, 'a'), a36(36, 'a');
    const std::string pad54(54, ' ');
    const struct {
        std::string name, address, nameLines, addressLines;
    } cases[] = {
        {n35, a35, "  " + n35 + "Date 03-07-1994\r\n", "  " + a35 + "  \r\n"},
        {n36, a36, "  " + n36 + "\r\n" + pad54 + "Date 03-07-1994\r\n",
         "  " + a36 + "\r\n" + pad54 + "  \r\n"},
        {"", "", "  " + std::string(35, ' ') + "Date 03-07-1994\r\n",
         "  " + std::string(35, ' ') + "  \r\n"},
    };
    for (const auto& c : cases) {
        PrintRun p;
        p.ctx.worksheet.clientName = c.name;
        p.ctx.worksheet.clientAddress = c.address;
        p.ctx.settings.printerType = 9;
        ASSERT_TRUE(p.menu("2"));
        const std::string& out = p.port.bytes;
        const std::size_t name = out.find("NAME(s) "), address = out.find("ADDRESS:"),
                          rule = out.find("____");
        ASSERT_NE(name, std::string::npos);
        ASSERT_NE(address, std::string::npos);
        EXPECT_EQ(out.substr(name + 8, address - 9 - name - 8), c.nameLines)
            << "name of " << c.name.size();
        EXPECT_EQ(out.substr(address + 8, rule - 9 - address - 8), c.addressLines)
            << "address of " << c.address.size();
    }
}

// The footer sentence: the signature line has no line end of its own, the
// column stop of the next line ends it; the name is printed whole.
TEST(ReportPages, SignatureSentenceCarriesTheNameWhole) {
    const std::string sixty(60, 'x');
    const struct {
        std::string name, expected;
    } cases[] = {
        {"", "         Prepared By:  " + std::string(30, '_') +
                 ", from Information\r\n         provided by .\r\n"},
        {"Ann Lee", "Information\r\n         provided by Ann Lee.\r\n"},
        // 9 + 12 + 59 characters fill the 80 columns; the full stop starts a new line.
        {std::string(59, 'y'),
         "Information\r\n         provided by " + std::string(59, 'y') + "\r\n.\r\n"},
        {sixty, "Information\r\n         provided by " + sixty.substr(0, 59) + "\r\nx.\r\n"},
    };
    for (const auto& c : cases) {
        PrintRun p;
        p.ctx.worksheet.clientName = c.name;
        p.ctx.settings.printerType = 9;
        ASSERT_TRUE(p.menu("3"));
        EXPECT_NE(p.port.bytes.find(c.expected), std::string::npos)
            << "name of " << c.name.size() << " characters:\n"
            << test::visible(p.port.bytes.substr(p.port.bytes.find("Prepared"), 200));
    }
}

// Control bytes in a name or address (from a worksheet file, say) must not
// reach the printer as commands: they print as blanks, in their own column.
TEST(ReportPages, ControlBytesInTextsPrintAsBlanks) {
    PrintRun p;
    p.ctx.worksheet.clientName = std::string(
                                     "A\x1b"
                                     "E\fB\r\n\x7f",
                                     8) +
                                 "\x82";
    p.ctx.worksheet.clientAddress = std::string("Street\t1\0x", 10);
    p.ctx.settings.printerType = 9;
    ASSERT_TRUE(p.menu("3"));
    const std::string& out = p.port.bytes;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\f'), out.size() - 1) << "the page's own form feed is the only one";
    EXPECT_NE(out.find("NAME(s)   A E B   \x82"), std::string::npos);
    EXPECT_NE(out.find("ADDRESS:  Street 1 x"), std::string::npos);
    EXPECT_NE(out.find("provided by A E B   \x82."), std::string::npos);
}

// The payment including taxes and insurance is summed for the page, in single
// precision, as the main screen shows it.
TEST(ReportPages, PaymentIncludingTaxesAndInsurance) {
    PrintRun p;
    p.ctx.worksheet.paymentFunds = 1000.10f;
    p.ctx.worksheet.monthlyTaxes = 208.33f;
    p.ctx.worksheet.monthlyInsurance = 41.67f;
    p.ctx.settings.printerType = 9;
    ASSERT_TRUE(p.menu("3"));
    const std::string line =
        "Home Mortgage Payment Incl.(Taxes & Ins.)" + std::string(9, ' ') + "$   1250.10\r\n";
    EXPECT_NE(p.port.bytes.find(line), std::string::npos);
}

TEST(ReportPages, APaymentTooLargeForSinglePrecisionIsReportedAndLeftOut) {
    PrintRun p;
    p.ctx.worksheet.paymentFunds = 3e38f;
    p.ctx.worksheet.monthlyTaxes = 3e38f;
    p.ctx.settings.printerType = 9;
    ASSERT_TRUE(p.menu("3"));
    const std::string line =
        "Home Mortgage Payment Incl.(Taxes & Ins.)" + std::string(9, ' ') + "\r\n";
    EXPECT_NE(p.port.bytes.find(line), std::string::npos) << test::visible(p.port.bytes);
    EXPECT_EQ(p.port.bytes.find("INF"), std::string::npos);
    EXPECT_EQ(p.term.bells().size(), 2u) << "the menu's beep and the report";
}

TEST(ReportPages, TheDateIsTheProgramClocks) {
    PrintRun p;
    p.term.setToday({2031, 11, 4});
    p.ctx.settings.printerType = 9;
    ASSERT_TRUE(p.menu("4"));
    for (const std::string& page : splitPages(p.port.bytes))
        EXPECT_NE(page.find("Date 11-04-2031\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kavorin
