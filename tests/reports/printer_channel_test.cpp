// The printer channel's line model: column stops, line ends, the line width,
// form feeds, printer commands and failed steps.
#include "reports/printer_channel.h"

#include <gtest/gtest.h>

#include "report_fixture.h"

namespace kavorin {
namespace {

// The base is built before ch and destroyed after it, so the context and the port outlive the
// channel that uses them.
struct ChannelRun : test::PrintRun {
    PrinterChannel ch{ctx};
    ChannelRun() { ch.open(); }
};

TEST(PrinterChannel, ColumnStops) {
    struct Case {
        std::size_t printed;  // characters on the line before the stop
        int column;
        std::string sent;  // what the stop sends
    };
    // Columns count from 1, so after 5 characters the position is 6 and a stop at 10 sends 4
    // spaces. After 10 characters it is 11, already past, and the stop moves to a new line.
    const Case cases[] = {
        {0, 10, std::string(9, ' ')},  // before: spaces up to the column
        {5, 10, std::string(4, ' ')},
        {9, 10, ""},                             // at it: nothing
        {10, 10, "\r\n" + std::string(9, ' ')},  // past it: a new line and column - 1 spaces
        {71, 10, "\r\n" + std::string(9, ' ')},
        {0, 1, ""},
        {1, 1, "\r\n"},
        {59, 60, ""},
        {80, 60, "\r\n" + std::string(59, ' ')},
    };
    for (const Case& c : cases) {
        ChannelRun r;
        r.ch.text(std::string(c.printed, 'x')).stop(c.column).send();
        EXPECT_EQ(r.port.bytes, std::string(c.printed, 'x') + c.sent)
            << c.printed << " printed, stop at " << c.column;
        EXPECT_EQ(r.ch.position(), c.column);
    }
}

TEST(PrinterChannel, ALineEndIsCarriageReturnLineFeedAndStartsAtColumnOne) {
    ChannelRun r;
    r.ch.text("abc").lineEnd().stop(3).text("d").send();
    // The line end puts the position back to 1, so the stop at 3 sends two spaces.
    EXPECT_EQ(r.port.bytes, "abc\r\n  d");
}

TEST(PrinterChannel, TextPastColumn80StartsANewLine) {
    ChannelRun r;
    r.ch.text(std::string(80, 'a')).lineEnd().send();
    // The break is held back until an 81st character arrives; breaking right at column 80 would
    // add a blank line after each full one.
    EXPECT_EQ(r.port.bytes, std::string(80, 'a') + "\r\n") << "a full line gets one line end";
    r.ch.text(std::string(81, 'b')).send();
    // 82 skips the 80 characters and the two-byte line end of the first send.
    EXPECT_EQ(r.port.bytes.substr(82), std::string(80, 'b') + "\r\nb");
    EXPECT_EQ(r.ch.position(), 2);
}

TEST(PrinterChannel, AFormFeedEndsThePageWithoutALineEnd) {
    ChannelRun r;
    r.ch.text("abc").formFeed().stop(4).text("x").send();
    // The form feed also resets the column: "abc" had reached 4, where a stop at 4 would send
    // nothing, yet three spaces follow.
    EXPECT_EQ(r.port.bytes, "abc\f   x");
}

TEST(PrinterChannel, CommandsGoOutAsTheyAreAndDoNotMoveThePosition) {
    ChannelRun r;
    r.ch.text("ab")
        .command(
            "\x1b"
            "&l6D")
        .stop(5)
        .send();
    // After "ab" the position is 3, so two spaces reach column 5. Counting the five bytes of the
    // command would make it 8, and the stop would start a new line.
    EXPECT_EQ(r.port.bytes, "ab\x1b&l6D  ");
}

TEST(PrinterChannel, EachSendIsOneWrite) {
    ChannelRun r;
    r.ch.stop(15).text("Label").stop(60).send();
    r.ch.text("12.00").lineEnd().send();
    ASSERT_EQ(r.port.writes.size(), 2u);
    // Text and stops gather until send, which hands them over as one write. The 14, 5 and 40
    // characters end at column 59, so the next send begins at 60.
    EXPECT_EQ(r.port.writes[0], std::string(14, ' ') + "Label" + std::string(40, ' '));
    EXPECT_EQ(r.port.writes[1], "12.00\r\n");
}

TEST(PrinterChannel, AFailedStepIsReportedAndLeavesThePositionWhereTheLastStepLeftIt) {
    ChannelRun r;
    // The end of the range is not included: only write 1, the second, fails.
    r.port.failWritesFrom = 1;
    r.port.failWritesTo = 2;
    r.ch.text("abcdef").send();
    r.ch.text("xyz").send();  // lost
    EXPECT_EQ(r.term.bells().size(), 1u);
    EXPECT_TRUE(r.term.showed(23, 29, "     Invalid Entry       "));
    // The position is still 7 from "abcdef", so one space reaches 8. Had the lost "xyz" counted,
    // it would be 10 and the stop would break the line.
    r.ch.stop(8).text("g").send();
    EXPECT_EQ(r.port.bytes, "abcdef g");
}

TEST(PrinterChannel, OpenAndCloseFailuresAreReportedAndAClosedChannelSendsNothing) {
    test::PrintRun p;
    p.port.refuseOpen = true;
    PrinterChannel ch(p.ctx);
    ch.open();
    EXPECT_FALSE(ch.isOpen());
    EXPECT_EQ(p.term.bells().size(), 1u);
    ch.text("abc").send();
    EXPECT_EQ(p.term.bells().size(), 2u);
    EXPECT_EQ(p.port.writeCalls, 0) << "nothing is handed to a port that is not open";
    ch.close();  // not open: nothing, no report
    EXPECT_EQ(p.term.bells().size(), 2u);
    EXPECT_EQ(p.port.closes, 0);

    p.port.refuseOpen = false;
    p.port.failClose = true;
    // The same channel can be opened again after a refused open. A failed close is reported, but
    // the channel counts as closed all the same.
    ch.open();
    ch.close();
    EXPECT_EQ(p.term.bells().size(), 3u);
    EXPECT_FALSE(ch.isOpen());
}

TEST(PrinterChannel, NoPrinterAtAllFailsTheOpen) {
    test::PrintRun p;
    p.ctx.printer = nullptr;
    PrinterChannel ch(p.ctx);
    ch.open();
    ch.text("a").send();
    ch.close();
    // One bell for the open and one for the send; closing a channel that never opened adds none.
    EXPECT_EQ(p.term.bells().size(), 2u);
}

TEST(PrinterChannel, AChannelLeftOpenIsClosedQuietly) {
    test::PrintRun p;
    {
        PrinterChannel ch(p.ctx);
        ch.open();
        EXPECT_TRUE(p.port.isOpen);
    }
    EXPECT_FALSE(p.port.isOpen);
    EXPECT_EQ(p.term.bells().size(), 0u);
}

}  // namespace
}  // namespace kavorin
