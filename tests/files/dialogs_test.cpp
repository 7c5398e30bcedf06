// The file menu and the save and open dialogues on the scripted terminal.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/cp437.h"
#include "core/program.h"
#include "core/records.h"
#include "files/file_menu.h"
#include "files/worksheet_dialogs.h"
#include "files/worksheet_file.h"
#include "files_support.h"
#include "support/program_run.h"
#include "support/worksheet_amounts.h"

namespace kavorin {
namespace {

namespace fs = std::filesystem;

// With _cp an arrow is one byte, so a string's size is the number of cells it fills. This prompt
// is 33 cells; as UTF-8 the two arrows would add 4 bytes and the comparisons with screen rows
// would fail.
const std::string kPrompt{"        Enter File Name ◄Q► Quit "_cp};
const std::string kExists{"             File Exists  ◄ENTER► Overwrite ◄Q► Quit          "_cp};
const std::string kSaving = "              SAVING FILE             ";
// Starts at column 20 with 14 blanks, which puts the F of "File" in column 34.
const std::string kNotFound = "              File Not Found                        ";
const std::string kInvalidEntry = "     Invalid Entry       ";
const std::string kMenu{"◄S► Save File  ◄O► Open File ◄Q► Quit"_cp};

// The amounts are exact in binary, so a worksheet that went through the text of a file can be
// compared with == afterwards.
Worksheet clientWorksheet() {
    Worksheet w;
    w.clientName = "SMITH";
    w.clientAddress = "12 Elm St";
    w.fundItems[1] = 15000;
    w.totalIncome = 4000.5f;
    w.interestRate = 7.25f;
    return w;
}

// The bytes expected of a save: the lines from worksheetLines, the last one included, each ended
// by carriage return and line feed. The tests using it check that the dialogue stores these lines
// unaltered, not how a line is put together.
std::string fileOf(const Worksheet& w) {
    std::string bytes;
    for (const std::string& line : worksheetLines(w)) bytes += line + "\r\n";
    return bytes;
}

// As the main loop leaves it: the normal colours set.
struct DialogRun : test::ProgramRun {
    DialogRun() { ctx.console.setColors(ctx.colors.normal); }
    fs::path at(const std::string& name) const { return dir.path() / name; }
    int bells() const { return static_cast<int>(term.bells().size()); }
    // The first screen shown with text at row, col.
    const Screen* frameWith(int row, int col, const std::string& text) const {
        // Goes through the screens in the order they were shown. Columns count from 1 and string
        // positions from 0, hence col - 1. The result is nullptr if no screen had the text, so
        // callers assert before they use it.
        for (const Screen& s : term.frames())
            if (s.rowText(row).compare(static_cast<std::size_t>(col - 1), text.size(), text) == 0)
                return &s;
        return nullptr;
    }
    // The state in which both dialogues leave the screen, whether they did their work, failed or
    // were left with Q.
    void expectRow23BlankAndCursorBelow() const {
        EXPECT_EQ(cells(23, 1, 80), std::string(80, ' '));
        EXPECT_EQ(ctx.console.cursorRow(), 24);
        EXPECT_EQ(ctx.console.cursorCol(), 1);
        EXPECT_FALSE(ctx.console.cursorVisible());
    }
};

TEST(SaveWorksheet, WritesTheTypedNameWithKvrAfterTheSavingNotice) {
    DialogRun p;
    p.ctx.worksheet = clientWorksheet();
    p.term.type("CLIENT\r");
    ASSERT_TRUE(p.run(saveWorksheet));

    EXPECT_EQ(test::namesIn(p.dir.path()), (std::set<std::string>{"CLIENT.kvr"}));
    EXPECT_EQ(test::readBytes(p.at("CLIENT.kvr")), fileOf(clientWorksheet()));
    EXPECT_EQ(p.ctx.worksheet, clientWorksheet()) << "saving changes nothing in the worksheet";

    const Screen* asking = p.frameWith(23, 20, kPrompt);
    ASSERT_NE(asking, nullptr);
    EXPECT_EQ(asking->rowText(23).substr(0, 19), std::string(19, ' '));
    // The very first screen already has the prompt on an otherwise empty row: 19 blanks, 33 cells
    // of prompt and 28 blanks make 80.
    EXPECT_EQ(p.term.frames().front().rowText(23),
              std::string(19, ' ') + kPrompt + std::string(28, ' '));
    const Screen* saving = p.frameWith(23, 25, kSaving);
    ASSERT_NE(saving, nullptr);
    EXPECT_EQ(saving->at(23, 25), (Cell{' ', 7, 4, false})) << "the notice in the bar colours";
    // The notice is 38 cells wide and starts at column 25, so column 62 is its last cell and
    // column 63 is normal again.
    EXPECT_EQ(saving->at(23, 62).bg, 4);
    EXPECT_EQ(saving->at(23, 63).bg, 1);
    EXPECT_EQ(p.bells(), 1);
    // A tick is 1/18.2 of a second, so 36 ticks are 1978 ms on the scripted terminal's clock.
    EXPECT_EQ(p.term.nowMs(), 1978) << "the notice stays 36 ticks";
    EXPECT_EQ(p.ctx.console.style(), p.ctx.colors.normal);
    p.expectRow23BlankAndCursorBelow();
}

// Only a line that is exactly q or Q leaves. Blanks are not trimmed before that comparison, nor
// from the name: " q" is saved as " q.kvr".
TEST(SaveWorksheet, QLeavesWithoutWritingButAQWithABlankIsAName) {
    for (const char* typed : {"q", "Q"}) {
        DialogRun p;
        p.term.type(std::string(typed) + "\r");
        ASSERT_TRUE(p.run(saveWorksheet));
        EXPECT_TRUE(test::namesIn(p.dir.path()).empty()) << typed;
        EXPECT_EQ(p.bells(), 0);
        EXPECT_FALSE(p.term.showed(23, 25, kSaving));
        p.expectRow23BlankAndCursorBelow();
    }
    DialogRun p;
    p.term.type(" q\r");
    ASSERT_TRUE(p.run(saveWorksheet));
    EXPECT_EQ(test::namesIn(p.dir.path()), (std::set<std::string>{" q.kvr"}));
}

struct OverwriteCase {
    const char* name;
    Key answer;
    bool overwrites;
};

class OverwriteQuestion : public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(OverwriteQuestion, OnlyQKeepsTheFile) {
    const OverwriteCase& c = GetParam();
    DialogRun p;
    test::writeBytes(p.at("CLIENT.kvr"), "the old worksheet");
    p.ctx.worksheet = clientWorksheet();
    // Typed in small letters on purpose of the match: the name finds CLIENT.kvr whatever its case,
    // so the question comes, and an overwrite goes into that file and makes no second one.
    p.term.type("client\r");
    p.term.press(c.answer);
    ASSERT_TRUE(p.run(saveWorksheet));

    const Screen* asked = p.frameWith(23, 10, kExists);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->at(23, 10).bg, 1) << "the question in the normal colours";
    EXPECT_EQ(test::readBytes(p.at("CLIENT.kvr")),
              c.overwrites ? fileOf(clientWorksheet()) : "the old worksheet");
    EXPECT_EQ(test::namesIn(p.dir.path()), (std::set<std::string>{"CLIENT.kvr"}))
        << "client.kvr is the file CLIENT.kvr";
    EXPECT_EQ(p.term.showed(23, 25, kSaving), c.overwrites);
    // The question beeps once, and the saving notice beeps again if the answer lets the save go
    // on.
    EXPECT_EQ(p.bells(), c.overwrites ? 2 : 1);
    p.expectRow23BlankAndCursorBelow();
}

// Anything but q or Q overwrites, Esc and an arrow key included. The arrow also shows that an
// extended key is accepted as an answer.
INSTANTIATE_TEST_SUITE_P(Answers, OverwriteQuestion,
                         ::testing::Values(OverwriteCase{"q", Key::character('q'), false},
                                           OverwriteCase{"Q", Key::character('Q'), false},
                                           OverwriteCase{"enter", Key::character('\r'), true},
                                           OverwriteCase{"esc", Key::character(27), true},
                                           OverwriteCase{"letter", Key::character('n'), true},
                                           OverwriteCase{"digit", Key::character('1'), true},
                                           OverwriteCase{"arrow", Key::extended(scan::Up), true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailedSaveCase {
    const char* name;
    // A plain function pointer, so the cases can use lambdas without captures. It gets the run as
    // const and changes only the directory on disk.
    void (*prepare)(const DialogRun&);
    const char* typed;
    bool asks;  // something of that name is there, so the overwrite question comes first
};

class SaveThatCannotBeMade : public ::testing::TestWithParam<FailedSaveCase> {};

TEST_P(SaveThatCannotBeMade, ReportsTheOpenAndEveryWriteAndKeepsTheOldFile) {
    const FailedSaveCase& c = GetParam();
    DialogRun p;
    const std::string old = fileOf(Worksheet{});
    test::writeBytes(p.at("CLIENT.kvr"), old);
    c.prepare(p);
    // Listed after prepare, so that a directory made by the case belongs to the expected names. A
    // temporary file left behind by the failed save would show up as a difference.
    const auto before = test::namesIn(p.dir.path());
    p.ctx.worksheet = clientWorksheet();
    p.term.type(std::string(c.typed) + "\r");
    // This Enter answers the overwrite question. It is typed only where the question comes.
    if (c.asks) p.term.type("\r");
    ASSERT_TRUE(p.run(saveWorksheet));

    // Gives the owner write permission on the directory again after the read-only case; without it
    // the files inside could not be removed.
    fs::permissions(p.dir.path(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(test::readBytes(p.at("CLIENT.kvr")), old);
    EXPECT_EQ(test::namesIn(p.dir.path()), before);
    EXPECT_TRUE(p.term.showed(23, 29, kInvalidEntry));
    EXPECT_TRUE(p.term.showed(23, 25, kSaving)) << "the notice and its pause still come";
    // The open and the five writes report; the close of a file that is not
    // open does not; one beep more for the notice and one for the question.
    EXPECT_EQ(p.bells(), 6 + 1 + (c.asks ? 1 : 0));
    p.expectRow23BlankAndCursorBelow();
}

// The empty name becomes ".kvr", which here is a directory. "*" matches the CLIENT.kvr that is
// already there, so the question is asked, yet nothing is written to it. In a missing directory
// there is nothing to overwrite, so that case goes straight to the failing open.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SaveThatCannotBeMade,
    ::testing::Values(
        FailedSaveCase{
            "read_only_file",
            [](const DialogRun& p) { fs::permissions(p.at("CLIENT.kvr"), fs::perms(0444)); },
            "CLIENT", true},
        FailedSaveCase{"read_only_directory",
                       [](const DialogRun& p) { fs::permissions(p.dir.path(), fs::perms(0555)); },
                       "NEW", false},
        FailedSaveCase{"directory_of_that_name",
                       [](const DialogRun& p) { fs::create_directory(p.at("FOLDER.kvr")); },
                       "folder", true},
        FailedSaveCase{"hidden_directory",
                       [](const DialogRun& p) { fs::create_directory(p.at(".kvr")); }, "", true},
        FailedSaveCase{"wildcard_matching_a_worksheet", [](const DialogRun&) {}, "*", true},
        FailedSaveCase{"no_such_directory", [](const DialogRun&) {}, "nowhere/CLIENT", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The key at 800 ms cuts the pause of 1978 ms short, after the file has been written. It is not
// used up by the pause: the next waitKey still returns it.
TEST(SaveWorksheet, AKeyDuringTheSavingPauseEndsItAndWaitsForTheNextRead) {
    DialogRun p;
    p.term.type("CLIENT\r");
    p.term.pressAt(800, Key::character('7'));
    ASSERT_TRUE(p.run(saveWorksheet));
    EXPECT_EQ(p.term.nowMs(), 800);
    EXPECT_TRUE(fs::exists(p.at("CLIENT.kvr")));
    EXPECT_EQ(p.ctx.console.waitKey(), "7");
}

TEST(OpenWorksheet, ReplacesTheWorksheetWithTheFile) {
    DialogRun p;
    test::writeBytes(p.at("CLIENT.kvr"), fileOf(clientWorksheet()));
    // A name and a term that differ from the file's show that opening replaces the whole worksheet
    // and does not merge the two.
    p.ctx.worksheet.clientName = "SOMEONE ELSE";
    p.ctx.worksheet.yearsFinanced = 30;
    p.term.type("Client\r");
    ASSERT_TRUE(p.run(openWorksheet));
    EXPECT_EQ(p.ctx.worksheet, clientWorksheet());
    EXPECT_EQ(p.term.frames().front().rowText(23),
              std::string(19, ' ') + kPrompt + std::string(28, ' '));
    EXPECT_EQ(p.bells(), 0);
    EXPECT_EQ(p.term.nowMs(), 0) << "no pause after the retrieving notice";
    p.expectRow23BlankAndCursorBelow();
}

// dup.kvr and DUP.kvr made outside the program: each is reached by its own
// name, any other spelling reaches the first in byte order (DUP.kvr), and
// a save under a name replaces the file that an open of it reads.
TEST(OpenWorksheet, TwoFilesThatDifferOnlyInCaseAreEachReachedByTheirName) {
    const struct {
        const char* typed;
        const char* file;
    } cases[] = {{"dup", "dup.kvr"}, {"DUP", "DUP.kvr"}, {"Dup", "DUP.kvr"}};
    for (const auto& c : cases) {
        DialogRun p;
        Worksheet lower = clientWorksheet(), upper = clientWorksheet();
        lower.clientName = "lower";
        upper.clientName = "UPPER";
        test::writeBytes(p.at("dup.kvr"), fileOf(lower));
        test::writeBytes(p.at("DUP.kvr"), fileOf(upper));
        // One side is made a std::string so that the characters are compared; two const char
        // pointers would be compared by address.
        const Worksheet& expected = c.file == std::string("dup.kvr") ? lower : upper;

        p.term.type(std::string(c.typed) + "\r");
        ASSERT_TRUE(p.run(openWorksheet)) << c.typed;
        EXPECT_EQ(p.ctx.worksheet, expected) << "opened " << c.typed;

        // Changes the worksheet just opened, so that the file written by the save can be told from
        // both files as they were.
        p.ctx.worksheet.clientName = "saved";
        p.term.type(std::string(c.typed) + "\r\r");  // the name, then Enter: overwrite
        ASSERT_TRUE(p.run(saveWorksheet)) << c.typed;
        EXPECT_TRUE(p.term.showed(23, 10, kExists)) << c.typed;
        for (const char* name : {"dup.kvr", "DUP.kvr"}) {
            const Worksheet& before = name == std::string("dup.kvr") ? lower : upper;
            // The file the name stands for holds the new worksheet, and the other one must still
            // have its old bytes.
            EXPECT_EQ(test::readBytes(p.at(name)),
                      fileOf(name == std::string(c.file) ? p.ctx.worksheet : before))
                << "saved under " << c.typed << ": " << name;
        }
        EXPECT_EQ(test::namesIn(p.dir.path()), (std::set<std::string>{"dup.kvr", "DUP.kvr"}));
        EXPECT_EQ(p.bells(), 2) << c.typed << ": the question and the saving notice, no failure";
    }
}

TEST(OpenWorksheet, AsksAgainAfterANameThatDoesNotExist) {
    DialogRun p;
    test::writeBytes(p.at("CLIENT.kvr"), fileOf(clientWorksheet()));
    p.term.type("CLIENT.kvr\r");  // asks for CLIENT.kvr.kvr
    p.term.type("client\r");
    ASSERT_TRUE(p.run(openWorksheet));
    const Screen* notFound = p.frameWith(23, 20, kNotFound);
    ASSERT_NE(notFound, nullptr);
    EXPECT_EQ(notFound->at(23, 34).ch, 'F');
    EXPECT_EQ(notFound->at(23, 34).bg, 1) << "in the normal colours";
    EXPECT_EQ(p.bells(), 1);
    // The second name was already waiting when the pause began and does not end it; a key that
    // arrives during the pause does, as the test with "lient" shows.
    EXPECT_EQ(p.term.nowMs(), 1978) << "keys typed ahead do not shorten the pause";
    EXPECT_EQ(p.ctx.worksheet, clientWorksheet());
    p.expectRow23BlankAndCursorBelow();
}

// Q is accepted at the second asking as well. The single beep is the one for the missing file.
TEST(OpenWorksheet, QAfterAMissingNameLeavesTheWorksheetAsItWas) {
    DialogRun p;
    p.ctx.worksheet = clientWorksheet();
    p.term.type("NOPE\rq\r");
    ASSERT_TRUE(p.run(openWorksheet));
    EXPECT_EQ(p.ctx.worksheet, clientWorksheet());
    EXPECT_EQ(p.bells(), 1);
    p.expectRow23BlankAndCursorBelow();
}

TEST(OpenWorksheet, AKeyDuringTheNotFoundPauseIsTheFirstKeyOfTheNextName) {
    DialogRun p;
    test::writeBytes(p.at("CLIENT.kvr"), fileOf(clientWorksheet()));
    p.term.type("NOPE\r");
    // The c arrives 500 ms into the pause, ends it, and is then read as the start of the name, so
    // that with the keys after it the line is "client".
    p.term.pressAt(500, Key::character('c'));
    p.term.type("lient\r");
    ASSERT_TRUE(p.run(openWorksheet));
    EXPECT_EQ(p.ctx.worksheet, clientWorksheet());
    EXPECT_EQ(p.term.nowMs(), 500);
}

struct UnreadableCase {
    const char* name;
    void (*prepare)(const DialogRun&);
    const char* typed;
};

class OpenThatCannotBeRead : public ::testing::TestWithParam<UnreadableCase> {};

// Something of that name is found, so this is not the missing-file case: the message is the
// general one and the name is not asked for again.
TEST_P(OpenThatCannotBeRead, ReportsTheOpenAndEveryReadAndChangesNothing) {
    const UnreadableCase& c = GetParam();
    DialogRun p;
    c.prepare(p);
    p.ctx.worksheet = clientWorksheet();
    p.term.type(std::string(c.typed) + "\r");
    ASSERT_TRUE(p.run(openWorksheet)) << "the dialogue ends; it does not ask again";
    EXPECT_EQ(p.ctx.worksheet, clientWorksheet());
    EXPECT_TRUE(p.term.showed(23, 29, kInvalidEntry));
    EXPECT_FALSE(p.term.showed(23, 29, "     File Not Found      "));
    // One report for the open and one for each of the five read steps, which are still gone
    // through after the open has failed.
    EXPECT_EQ(p.bells(), 6);
    p.expectRow23BlankAndCursorBelow();
}

// The wildcard needs a file it can match; OTHER.kvr is there for that. It counts as found but is
// not opened in place of "*".
INSTANTIATE_TEST_SUITE_P(Names, OpenThatCannotBeRead,
                         ::testing::Values(UnreadableCase{"directory",
                                                          [](const DialogRun& p) {
                                                              fs::create_directory(
                                                                  p.at("FOLDER.kvr"));
                                                          },
                                                          "FOLDER"},
                                           UnreadableCase{"wildcard",
                                                          [](const DialogRun& p) {
                                                              test::writeBytes(p.at("OTHER.kvr"),
                                                                               fileOf(Worksheet{}));
                                                          },
                                                          "*"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Here the open succeeds, so there are five reports and not six. The 1, 2 and 3 were read without
// trouble before the first report and still must not reach the worksheet.
TEST(OpenWorksheet, AShortFileReportsEveryStepAndLeavesTheWorksheetAsItWas) {
    DialogRun p;
    test::writeBytes(p.at("SHORT.kvr"), "1,2,3\r\n");
    p.ctx.worksheet = clientWorksheet();
    p.term.type("short\r");
    ASSERT_TRUE(p.run(openWorksheet));
    EXPECT_EQ(p.ctx.worksheet, clientWorksheet()) << "no mix of the file and the worksheet";
    EXPECT_EQ(p.bells(), 5) << "each read step reports, the first at the end of line 1";
    p.expectRow23BlankAndCursorBelow();
}

// A worksheet with a figure in every place, and another one to be opened.
Worksheet everyFigure(float base, std::string name) {
    Worksheet w;
    float v = base;
    // Counts up by 1.25, so no two figures of a worksheet are equal and a value that lands in the
    // wrong place is noticed. Steps of a quarter are exact in single precision at this size.
    auto fill = [&v](auto& values) {
        for (float& x : values) x = (v += 1.25f);
    };
    fill(w.fundItems);
    fill(w.incomeItems);
    fill(w.expenseItems);
    fill(w.spareAmounts);
    // The amounts that are not part of an array, reached through pointers so that they can be set
    // in the same rising sequence.
    for (float* x : test::singleAmounts(w)) *x = (v += 1.25f);
    w.clientName = std::move(name);
    w.clientAddress = "1 Elm St";
    return w;
}

// The figures here start just above 1000 and those of kOther just above 50000. The ranges do not
// meet, so even one figure taken over from the file would show.
const Worksheet kKnown = everyFigure(1000, "KNOWN CLIENT");
const std::string kOther = fileOf(everyFigure(50000, "OTHER CLIENT"));

// kOther with the n-th item (counted from 0) replaced by text.
std::string otherWithItem(int n, const std::string& text) {
    // Each round moves start past the next comma or line feed; with n = 0 it stays at the first
    // item. The item ends before a comma or a carriage return. n must be less than the number of
    // items: past the last one the search returns npos, and npos + 1 is 0, the first item again.
    std::string bytes = kOther;
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) start = bytes.find_first_of(",\n", start) + 1;
    const std::size_t end = bytes.find_first_of(",\r", start);
    return bytes.replace(start, end - start, text);
}

// 4096 bytes of a fixed pseudo-random sequence.
std::string binaryBlob() {
    // The standard fixes the sequence of mt19937 for a given seed, so the same 4096 bytes are used
    // on all platforms and in all runs.
    std::mt19937 bits(13);
    std::string bytes;
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(bits() & 0xFF);
    return bytes;
}

// The stream in it contains zero bytes. The test case therefore passes the length, sizeof less 1
// for the closing zero; taken as a C string the text would end at the first zero byte.
const char kPdf[] =
    "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>\nendobj\n"
    "4 0 obj\n<< /Length 44 /Filter /FlateDecode >>\nstream\n"
    "x\x9c\x03\x00\x00\x00\x00\x01\x1a\xff\x00\x13\x37\n"
    "endstream\nendobj\n"
    "xref\n0 5\n0000000000 65535 f \n0000000015 00000 n \n"
    "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n420\n%%EOF\n";

struct DamagedCase {
    const char* name;
    std::string bytes;
};

// GoogleTest finds this through the type's namespace and uses it to print a parameter. Without it
// a failing case would be printed with its raw bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedFile : public ::testing::TestWithParam<DamagedCase> {};

// The worksheet in memory is saved, the damaged file opened, and the
// worksheet saved again: the two saves are the same bytes.
TEST_P(DamagedFile, ReportsAndLeavesTheWorksheetInMemoryByteForByte) {
    DialogRun p;
    p.ctx.worksheet = kKnown;
    p.term.type("BEFORE\r");
    ASSERT_TRUE(p.run(saveWorksheet));
    test::writeBytes(p.at("DAMAGED.kvr"), GetParam().bytes);
    p.term.type("damaged\r");
    ASSERT_TRUE(p.run(openWorksheet));
    EXPECT_TRUE(p.term.showed(23, 29, kInvalidEntry));
    // Read before the second save, whose own notice adds another beep.
    const int bellsAfterOpen = p.bells();
    p.term.type("AFTER\r");
    ASSERT_TRUE(p.run(saveWorksheet));

    // One beep comes from the notice of the BEFORE save, so a total of 2 or more proves that the
    // open reported something.
    EXPECT_GE(bellsAfterOpen, 2) << "the save's notice and at least one report";
    EXPECT_EQ(test::readBytes(p.at("AFTER.kvr")), test::readBytes(p.at("BEFORE.kvr")));
    EXPECT_EQ(p.ctx.worksheet, kKnown);
    p.expectRow23BlankAndCursorBelow();
}

// Item 40 is 3.5E+38, just above the single-precision limit of about 3.4E+38, and comes after 40
// good numbers, which must not have been stored on the way. The 130 zeros with a 5 would only be
// the number 5; it is the length of 131 characters that is refused.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFile,
    ::testing::Values(
        DamagedCase{"pdf_renamed", std::string(kPdf, sizeof kPdf - 1)},
        DamagedCase{"half_a_worksheet", kOther.substr(0, kOther.size() / 2)},
        DamagedCase{"without_its_text_line", kOther.substr(0, kOther.rfind("\"OTHER"))},
        DamagedCase{"binary_blob", binaryBlob()},
        DamagedCase{"too_large_for_single_precision_in_the_middle", otherWithItem(40, "3.5E+38")},
        DamagedCase{"number_of_131_characters_first",
                    otherWithItem(0, std::string(130, '0') + "5")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenWorksheet, AFileThatReadsCleanlyOpensWholeWhateverItsNumbers) {
    DialogRun p;
    p.ctx.worksheet = kKnown;
    // Items that are no numbers read as 0, "12abc" as 12; the items may stand
    // on other lines than a save puts them; a Ctrl-Z ends the file.
    std::string odd = "12abc,abc,,  1 500,&H1F,9%,\"5\",2.5e1,-0,1d2\r\n";
    // The first line holds items 0 to 9, and this adds items 10 to 71, one to a line, which
    // completes the 72 numbers that come before the texts.
    for (int i = 10; i < 72; ++i) odd += "0\r\n";
    // A comma inside quotes belongs to the name, while the unquoted address loses the blanks at
    // its end.
    odd += "\"NAME, WITH COMMA\",ADDRESS  ,\"\",\"\",\"\",\"\",\"\",\"\"\r\n\x1a garbage";
    test::writeBytes(p.at("ODD.kvr"), odd);
    p.term.type("odd\r");
    ASSERT_TRUE(p.run(openWorksheet));

    Worksheet expected;
    // Item 0 is the cash amount and item n + 1 is expenseItems[n]: "1 500" is item 3 and goes to
    // [2], &H1F is item 4 and gives 31 in [3]. The quoted 5, item 6, reads as 0. Everything not
    // set here is 0 although kKnown had figures there, so the old worksheet is gone completely.
    expected.cashChecking = 12;
    expected.expenseItems[2] = 1500;
    expected.expenseItems[3] = 31;
    expected.expenseItems[4] = 9;
    expected.expenseItems[6] = 25;
    expected.expenseItems[8] = 100;
    expected.clientName = "NAME, WITH COMMA";
    expected.clientAddress = "ADDRESS";
    EXPECT_EQ(p.ctx.worksheet, expected);
    EXPECT_EQ(p.bells(), 0) << "nothing reported";
    EXPECT_FALSE(p.term.showed(23, 29, kInvalidEntry));
}

struct MenuCase {
    const char* name;
    // The choice with its Enter, followed for S and O by the file name that the dialogue then asks
    // for.
    std::string typed;
    enum { Leaves, Saves, Opens } does;
};

class FileMenuChoice : public ::testing::TestWithParam<MenuCase> {};

TEST_P(FileMenuChoice, SaveOpenOrLeaveSilently) {
    const MenuCase& c = GetParam();
    DialogRun p;
    test::writeBytes(p.at("OLD.kvr"), fileOf(clientWorksheet()));
    // OLD.kvr has 0 years, so 15 still being there at the end shows that it was not opened.
    p.ctx.worksheet.yearsFinanced = 15;
    p.term.type(c.typed);
    ASSERT_TRUE(p.run(fileMenu));

    const Screen* menu = p.frameWith(23, 20, kMenu);
    ASSERT_NE(menu, nullptr);
    // The menu's 37 cells and 7 blanks fill columns 20 to 63, which takes in column 60, where the
    // choice is typed.
    EXPECT_EQ(menu->rowText(23).substr(19, 44), kMenu + std::string(7, ' '));
    EXPECT_EQ(p.term.bells().front(), 0) << "the menu beeps as it opens";
    switch (c.does) {
        case MenuCase::Leaves:
            // Just the beep of the opening menu: a wrong choice is not reported and not asked for
            // again.
            EXPECT_EQ(p.bells(), 1);
            EXPECT_FALSE(p.term.showed(23, 20, kPrompt));
            EXPECT_EQ(test::namesIn(p.dir.path()), (std::set<std::string>{"OLD.kvr"}));
            EXPECT_EQ(p.ctx.worksheet.yearsFinanced, 15);
            break;
        case MenuCase::Saves:
            EXPECT_TRUE(fs::exists(p.at("NEW.kvr")));
            break;
        case MenuCase::Opens:
            EXPECT_EQ(p.ctx.worksheet, clientWorksheet());
            break;
    }
    // Whatever was chosen, the menu's stretch of row 23 is empty at the end and the cursor is
    // hidden below it.
    EXPECT_EQ(p.cells(23, 20, 44), std::string(44, ' '));
    EXPECT_EQ(p.ctx.console.cursorRow(), 24);
    EXPECT_FALSE(p.ctx.console.cursorVisible());
}

// The typed line is compared as a whole, in either case: "save", "S " and " O" are not the letters
// S or O and leave the menu as Q does.
INSTANTIATE_TEST_SUITE_P(Choices, FileMenuChoice,
                         ::testing::Values(MenuCase{"S", "S\rNEW\r", MenuCase::Saves},
                                           MenuCase{"s", "s\rNEW\r", MenuCase::Saves},
                                           MenuCase{"O", "O\rold\r", MenuCase::Opens},
                                           MenuCase{"o", "o\rOLD\r", MenuCase::Opens},
                                           MenuCase{"Q", "Q\r", MenuCase::Leaves},
                                           MenuCase{"q", "q\r", MenuCase::Leaves},
                                           MenuCase{"empty", "\r", MenuCase::Leaves},
                                           MenuCase{"word_save", "save\r", MenuCase::Leaves},
                                           MenuCase{"S_blank", "S \r", MenuCase::Leaves},
                                           MenuCase{"blank_O", " O\r", MenuCase::Leaves}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileMenu, TheChoiceIsTypedAtColumn60AndStaysOnTheLine) {
    DialogRun p;
    p.term.type("xyz");
    // No Enter is typed, so the run stops while the choice is still being read. The three
    // characters stand in columns 60 to 62 and the cursor waits in column 63.
    EXPECT_FALSE(p.run(fileMenu));
    EXPECT_EQ(p.cells(23, 60, 3), "xyz");
    EXPECT_EQ(p.term.lastCursor().row, 23);
    EXPECT_EQ(p.term.lastCursor().col, 63);
}

TEST(FileMenu, TheMainLoopOpensItWithF) {
    DialogRun p;
    p.ctx.worksheet = clientWorksheet();
    // F opens the menu from the main loop, s chooses saving and FROMLOOP is the name. The menu
    // returns after that one save, so the q is read by the main loop and ends it.
    p.term.type("F\rs\rFROMLOOP\rq\r");
    ASSERT_TRUE(p.run(mainLoop));
    EXPECT_TRUE(fs::exists(p.at("FROMLOOP.kvr")));
}

}  // namespace
}  // namespace kavorin
