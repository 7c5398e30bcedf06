// The worksheet kept when the program is made to end: where it goes, that it
// reads back as it was, what is said, and what happens when it cannot be kept.
#include "files/rescue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "core/program.h"
#include "core/records.h"
#include "core/safe_replace.h"
#include "files/worksheet_file.h"
#include "files_support.h"
#include "support/program_run.h"

namespace kavorin {
namespace {

namespace fs = std::filesystem;
using test::ProgramRun;

// The program asked to end where it waits for its next key.
ProgramEnded endWhileWaiting(ProgramRun& p, EndRequest request) {
    // The request is made before the wait begins, so waitKey has it pending and is expected to
    // throw ProgramEnded rather than hand back a key.
    p.term.requestEnd(request);
    try {
        p.ctx.console.waitKey();
    } catch (const ProgramEnded& ended) {
        return ended;
    }
    // Reached only when waitKey returns normally. ADD_FAILURE records the failure without
    // returning, which a function with a result needs, and the status -1 then also fails the
    // callers' checks for 129, 143 or 1.
    ADD_FAILURE() << "the program did not end";
    return ProgramEnded(-1, "");
}

// One fixed worksheet serves both as what is kept and, through fileBytes, as what is expected, so
// two calls must give equal figures. The 30 years also matter to the changed_back case, which
// types 15 and then 30 to return to them.
Worksheet someFigures() {
    Worksheet w;
    w.yearsFinanced = 30;
    w.interestRate = 6.5f;
    w.fundItems[1] = 12345.67f;
    w.incomeItems[0] = 5000;
    w.spareAmounts[3] = 7;
    w.clientName = "SMITH, JOHN";
    w.clientAddress = "12 Elm St";
    return w;
}

// The bytes expected in a saved file: the lines from worksheetLines, each ended by CR LF, the last
// one too. The lines themselves are taken as given, so a comparison with this shows that a file is
// whole and has the right line ends, not that worksheetLines is right.
std::string fileBytes(const Worksheet& w) {
    std::string bytes;
    for (const std::string& line : worksheetLines(w)) bytes += line + "\r\n";
    return bytes;
}

TEST(Rescue, FiguresTypedInAreKeptAndOpenAgainAsTheyWere) {
    ProgramRun p;
    p.writeSettings();
    // Through the start-up to the main screen, the term and the rate typed
    // in, and the hang-up while the selection prompt waits.
    p.term.type(
        " \x1b"
        "6\r30\r"
        "7\r6.5\r");
    // Asked for before runProgram starts, yet the keys queued above must be taken first: if the
    // request cut in ahead of them, the checks for 30 and 6.5 below would fail.
    p.term.requestEnd(EndRequest::HangUp);
    try {
        runProgram(p.ctx);
        FAIL() << "the program did not end";
    } catch (const ProgramEnded& ended) {
        // 129 is 128 plus 1, the number of SIGHUP, which is how a shell reports a program ended by
        // that signal.
        EXPECT_EQ(ended.status, 129);
        const fs::path saved = p.dir.path() / "kavorin.save.kvr";
        EXPECT_NE(ended.farewell.find("saved as " + saved.string()), std::string::npos)
            << ended.farewell;
        // The name to open is given without its .kvr ending, as the user would type it at the open
        // prompt.
        EXPECT_NE(ended.farewell.find("open kavorin.save (F, then O)"), std::string::npos)
            << ended.farewell;
    }
    // These two checks show that the typed figures reached the worksheet. Without them the
    // comparison at the end could pass on two empty worksheets.
    EXPECT_EQ(p.ctx.worksheet.yearsFinanced, 30);
    EXPECT_EQ(p.ctx.worksheet.interestRate, 6.5f);
    test::Reports reports;
    // The file is read by the ordinary worksheet reader, starting from an empty Worksheet, so the
    // figures in the result can only have come from the file.
    const auto read =
        readWorksheetFile(p.dir.path(), "kavorin.save.kvr", Worksheet{}, reports.handler());
    EXPECT_TRUE(reports.seen.empty());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, p.ctx.worksheet);
}

// A directory as the rescue finds it and the name it must choose there. openAs is expected without
// its .kvr, and both are written out so that the farewell is checked against fixed text.
struct NameCase {
    const char* name;
    std::function<void(const fs::path&)> prepare;  // what the directory holds already
    const char* expected;                          // the file the worksheet goes to
    const char* openAs;
};

class RescueName : public ::testing::TestWithParam<NameCase> {};

// Takes the names and contents in the directory before the rescue and compares them afterwards:
// the contents must be the same, and the names must differ by exactly the expected one.
TEST_P(RescueName, TakesTheFirstFreeNameAndLeavesEveryOtherFileAsItWas) {
    ProgramRun p;
    GetParam().prepare(p.dir.path());
    std::set<std::string> names = test::namesIn(p.dir.path());
    std::map<std::string, std::string> before;
    // is_regular_file follows links, so a link to a file is recorded with the bytes of the file it
    // names. Directories and dangling links have no bytes to compare and are covered by the set of
    // names alone.
    for (const std::string& name : test::namesIn(p.dir.path()))
        if (fs::is_regular_file(p.dir.path() / name))
            before[name] = test::readBytes(p.dir.path() / name);

    p.ctx.worksheet = someFigures();
    const ProgramEnded ended = endWhileWaiting(p, EndRequest::Terminate);
    // 143 is 128 plus 15, the number of SIGTERM.
    EXPECT_EQ(ended.status, 143);
    const fs::path saved = p.dir.path() / GetParam().expected;
    EXPECT_EQ(test::readBytes(saved), fileBytes(someFigures()));
    EXPECT_NE(ended.farewell.find("told to end (SIGTERM)"), std::string::npos) << ended.farewell;
    // The colon is part of the search so that the path must end there; a longer name that merely
    // starts with the expected one does not match.
    EXPECT_NE(ended.farewell.find("saved as " + saved.string() + ":"), std::string::npos)
        << ended.farewell;
    EXPECT_NE(ended.farewell.find(std::string("open ") + GetParam().openAs + " (F, then O)"),
              std::string::npos)
        << ended.farewell;
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(test::readBytes(p.dir.path() / name), bytes) << name << " was changed";
    names.insert(GetParam().expected);
    // Comparing whole sets catches a temporary file left behind as well as a file that has
    // vanished or been renamed.
    EXPECT_EQ(test::namesIn(p.dir.path()), names) << "one new file, nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(
    Directories, RescueName,
    ::testing::Values(
        NameCase{"empty", [](const fs::path&) {}, "kavorin.save.kvr", "kavorin.save"},
        NameCase{"first_taken",
                 [](const fs::path& d) { test::writeBytes(d / "kavorin.save.kvr", "older"); },
                 "kavorin.save.1.kvr", "kavorin.save.1"},
        NameCase{"taken_in_other_spellings",
                 [](const fs::path& d) {
                     // A name counts as taken whatever its letter case. KAVORIN.SAVE.KVR uses up
                     // the plain name and Kavorin.Save.1.kvr the number 1, so the worksheet goes
                     // to number 2, even where the file system would hold both spellings side by
                     // side.
                     test::writeBytes(d / "KAVORIN.SAVE.KVR", "older");
                     test::writeBytes(d / "Kavorin.Save.1.kvr", "old");
                 },
                 "kavorin.save.2.kvr", "kavorin.save.2"},
        NameCase{"directory_in_the_way",
                 [](const fs::path& d) { fs::create_directory(d / "kavorin.save.kvr"); },
                 "kavorin.save.1.kvr", "kavorin.save.1"},
        // A link planted at the name is left alone, and so is what it names.
        NameCase{"link_at_the_name",
                 [](const fs::path& d) {
                     test::writeBytes(d / "elsewhere", "someone's file");
                     fs::create_symlink(d / "elsewhere", d / "kavorin.save.kvr");
                     // The target of this link does not exist, so a test that follows links would
                     // call the name free, and writing through it would create the file nowhere.
                     // It must count as taken, which moves the rescue on to number 2.
                     fs::create_symlink(d / "nowhere", d / "kavorin.save.1.kvr");
                 },
                 "kavorin.save.2.kvr", "kavorin.save.2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rescue, AnEmptyWorksheetIsNotWritten) {
    ProgramRun p;
    const ProgramEnded ended = endWhileWaiting(p, EndRequest::HangUp);
    // The status still tells of the hang-up: having nothing to keep is not a failure.
    EXPECT_EQ(ended.status, 129);
    EXPECT_EQ(ended.farewell, "");
    EXPECT_TRUE(test::namesIn(p.dir.path()).empty());
}

// A client name counts as content even when no figure has been entered, so such a worksheet must
// not be passed over as empty.
TEST(Rescue, AWorksheetOfOnlyANameIsKept) {
    ProgramRun p;
    p.ctx.worksheet.clientName = "JONES";
    endWhileWaiting(p, EndRequest::HangUp);
    EXPECT_TRUE(fs::exists(p.dir.path() / "kavorin.save.kvr"));
}

TEST(Rescue, AWorksheetThatCannotBeKeptIsSaidToBeLostAndTheProgramFails) {
    ProgramRun p;
    p.ctx.worksheet = someFigures();
    // Mode 0555 takes away write permission, so no file can be created in the directory, neither
    // the rescue file nor a temporary one.
    fs::permissions(p.dir.path(), fs::perms(0555));
    const ProgramEnded ended = endWhileWaiting(p, EndRequest::HangUp);
    // Write permission has to come back before anything in the directory can be removed again. The
    // end has already happened by then, so this does not affect the result.
    fs::permissions(p.dir.path(), fs::perms::owner_all, fs::perm_options::add);
    // A lost worksheet outranks the signal: the status is 1 here, not the 129 of a hang-up that
    // went well.
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.farewell.find("the terminal was closed (SIGHUP)"), std::string::npos);
    EXPECT_NE(ended.farewell.find("could not be saved as " +
                                  (p.dir.path() / "kavorin.save.kvr").string() +
                                  " (the directory is read-only)"),
              std::string::npos)
        << ended.farewell;
    EXPECT_NE(ended.farewell.find("lost"), std::string::npos) << ended.farewell;
    EXPECT_TRUE(test::namesIn(p.dir.path()).empty()) << "no temporary file left behind";
}

// A thousand names taken, some in other spellings, one of them with a
// number that is no name of the program's: the names go on past 999.
TEST(Rescue, TheNamesGoOnPastAThousandAndNothingIsReplaced) {
    ProgramRun p;
    test::writeBytes(p.dir.path() / "kavorin.save.kvr", "older");
    // Every seventh number is written in capitals, 994 (7 times 142) being the last of them, so a
    // search that minds letter case would stop at number 7 and call it free.
    for (int n = 1; n <= 999; ++n)
        test::writeBytes(p.dir.path() / ((n % 7 == 0 ? "KAVORIN.SAVE." : "kavorin.save.") +
                                         std::to_string(n) + ".kvr"),
                         "older");
    // The leading zero makes this a different name, so it must not use up number 1000 although its
    // digits have the same value.
    test::writeBytes(p.dir.path() / "kavorin.save.01000.kvr", "not the name of 1000");
    p.ctx.worksheet = someFigures();
    const ProgramEnded ended = endWhileWaiting(p, EndRequest::Terminate);
    EXPECT_EQ(ended.status, 143) << ended.farewell;
    const fs::path saved = p.dir.path() / "kavorin.save.1000.kvr";
    EXPECT_NE(ended.farewell.find("saved as " + saved.string() + ":"), std::string::npos)
        << ended.farewell;
    EXPECT_EQ(test::readBytes(saved), fileBytes(someFigures()));
    // The plain name, the 999 numbered ones, the one with the leading zero and the new file make
    // 1002.
    EXPECT_EQ(test::namesIn(p.dir.path()).size(), 1002u);
    // One name from each spelling is sampled: 999 is no multiple of 7 and so is in small letters,
    // 994 is in capitals.
    EXPECT_EQ(test::readBytes(p.dir.path() / "kavorin.save.999.kvr"), "older");
    EXPECT_EQ(test::readBytes(p.dir.path() / "KAVORIN.SAVE.994.kvr"), "older");
}

// Sets an environment variable for the life of the object.
class Environment {
  public:
    // Only the pointer to the name is kept for the destructor, so the name must outlive the
    // object, as a string literal does. The value is copied by setenv and may be a temporary.
    Environment(const char* name, const std::string& value) : name_(name) {
        ::setenv(name, value.c_str(), 1);
    }
    // Runs on every way out of a test, a failed ASSERT included, so that later tests in the same
    // process do not write to this note.
    ~Environment() { ::unsetenv(name_); }
    // A copy would unset the variable at its own end while the first object still relied on it.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

  private:
    const char* name_;
};

// One hang-up with a note asked for. prepare gets both the program's directory and the path of the
// note, so a case can spoil either one without the other.
struct NoteCase {
    const char* name;
    std::function<void(const fs::path& dir, const fs::path& note)> prepare;
    bool figures;          // a worksheet with something in it to keep
    const char* note;      // what the note holds afterwards; null: there is none
    int status;            // the hang-up's exit status
    const char* farewell;  // a part of what standard error says
};

class RescueNote : public ::testing::TestWithParam<NoteCase> {};

// KAVORIN_RESCUE_NOTE: once the rescue file is in place, its name in the
// program's directory replaces what the note held; no rescue, no note; and
// a note that cannot be written changes nothing of the rescue.
TEST_P(RescueNote, NamesTheRescueFileOnceItIsInPlace) {
    const NoteCase& c = GetParam();
    ProgramRun p;
    // The note lies outside the program's directory. It can therefore still be written when that
    // directory is read-only, and its absence in the_rescue_failed shows that it was held back,
    // not that it could not be made.
    test::TempDir elsewhere;
    const fs::path note = elsewhere.path() / "rescue.note";
    c.prepare(p.dir.path(), note);
    const Environment set("KAVORIN_RESCUE_NOTE", note.string());
    if (c.figures) p.ctx.worksheet = someFigures();
    const ProgramEnded ended = endWhileWaiting(p, EndRequest::HangUp);
    // Only the_rescue_failed took the permission away; for the other cases adding it again changes
    // nothing that is checked.
    fs::permissions(p.dir.path(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(ended.status, c.status);
    EXPECT_NE(ended.farewell.find(c.farewell), std::string::npos) << ended.farewell;
    // A null note means no regular file at the path rather than nothing at all, because
    // a_note_that_cannot_be_written puts a directory there.
    if (c.note)
        EXPECT_EQ(test::readBytes(note), c.note);
    else
        EXPECT_FALSE(fs::is_regular_file(note));
    // Both conditions are needed: nothing_to_keep_leaves_an_old_note expects a note, but its text
    // "earlier" names no rescue file.
    if (c.note && c.figures) {
        std::string named = c.note;
        named.pop_back();  // the line end
        EXPECT_EQ(test::readBytes(p.dir.path() / named), fileBytes(someFigures()))
            << "the file the note names holds the worksheet";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Notes, RescueNote,
    ::testing::Values(
        NoteCase{"names_the_file", [](const fs::path&, const fs::path&) {}, true,
                 "kavorin.save.kvr\n", 129, "saved as "},
        NoteCase{"names_the_next_free_name_and_replaces_the_note_whole",
                 [](const fs::path& d, const fs::path& n) {
                     // With the plain name taken the rescue goes to number 1. The old note has 32
                     // bytes and the new one 19, so writing over its start without cutting it off
                     // would leave a tail that the comparison finds.
                     test::writeBytes(d / "kavorin.save.kvr", "older");
                     test::writeBytes(n, "kavorin.save.12345.kvr\nand more\n");
                 },
                 true, "kavorin.save.1.kvr\n", 129, "open kavorin.save.1 (F, then O)"},
        NoteCase{"nothing_to_keep", [](const fs::path&, const fs::path&) {}, false, nullptr, 129,
                 ""},
        NoteCase{"nothing_to_keep_leaves_an_old_note",
                 [](const fs::path&, const fs::path& n) { test::writeBytes(n, "earlier\n"); },
                 false, "earlier\n", 129, ""},
        NoteCase{"the_rescue_failed",
                 [](const fs::path& d, const fs::path&) { fs::permissions(d, fs::perms(0555)); },
                 true, nullptr, 1, "could not be saved"},
        NoteCase{"a_note_that_cannot_be_written",
                 [](const fs::path&, const fs::path& n) { fs::create_directory(n); }, true, nullptr,
                 129, "the worksheet was saved as "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rescue, KeptOnQuitIsNamedInTheNote) {
    ProgramRun p;
    p.writeSettings();
    test::TempDir elsewhere;
    const fs::path note = elsewhere.path() / "rescue.note";
    const Environment set("KAVORIN_RESCUE_NOTE", note.string());
    p.term.type(
        " \x1b"
        "6\r30\r"
        "q\r");
    ASSERT_TRUE(p.run(runProgram));
    EXPECT_FALSE(fs::exists(note)) << "nothing is said before the program ends";
    // runProgram itself leaves the note alone on Q; keepOnQuit is the separate step after it that
    // writes both the rescue file and the note.
    const EndReport report = keepOnQuit(p.ctx);
    EXPECT_FALSE(report.failed);
    EXPECT_EQ(test::readBytes(note), "kavorin.save.kvr\n");
}

// The step that names the rescued file, against what may appear at a name
// after it was found free: nothing there is ever replaced or followed, and
// the contents stay held for the next name.
TEST(Rescue, ANewFileIsNeverPutInThePlaceOfAnything) {
    test::TempDir dir;
    const fs::path d = dir.path();
    test::writeBytes(d / "file", "someone's file");
    test::writeBytes(d / "target", "what a link names");
    fs::create_symlink(d / "target", d / "link");
    fs::create_symlink(d / "nowhere", d / "dangling");
    fs::create_directory(d / "folder");
    SafeReplace out;
    // The order matters: beginNew opens the contents in the directory, write fills them, and
    // placeNew gives them a name. The first two are asserted because the placings mean nothing
    // without them.
    ASSERT_TRUE(out.beginNew(d));
    ASSERT_TRUE(out.write("the worksheet"));
    for (const char* taken : {"file", "link", "dangling", "folder"})
        EXPECT_EQ(out.placeNew(d / taken), SafeReplace::Placing::Taken) << taken;
    // The same object has been refused four times by now. The bytes read back next show that a
    // refusal neither drops nor alters what was written.
    EXPECT_EQ(out.placeNew(d / "free"), SafeReplace::Placing::Placed);
    EXPECT_EQ(test::readBytes(d / "free"), "the worksheet");
    EXPECT_EQ(test::readBytes(d / "file"), "someone's file");
    EXPECT_EQ(test::readBytes(d / "target"), "what a link names");
    EXPECT_TRUE(fs::is_symlink(d / "link"));
    // If placing had followed the dangling link, the worksheet would have been created under this
    // name.
    EXPECT_FALSE(fs::exists(d / "nowhere"));
    EXPECT_EQ(test::namesIn(d),
              (std::set<std::string>{"file", "target", "link", "dangling", "folder", "free"}))
        << "no temporary file left";
}

struct QuitCase {
    const char* name;
    const char* keys;  // from the main screen to Q
    bool kept;         // a kavorin.save.kvr is written
};

class KeptOnQuit : public ::testing::TestWithParam<QuitCase> {};

// Q ends the program as it always did; a worksheet that differs from the
// one last saved or opened is kept first, as a hang-up keeps it.
TEST_P(KeptOnQuit, OnlyAWorksheetThatAQuitWouldLoseIsWritten) {
    // The session runs up to Q, keepOnQuit is called as the step after it, and then the screen,
    // the file and the report are checked against the case.
    const QuitCase& c = GetParam();
    ProgramRun p;
    p.writeSettings();
    // Written for every case, so that client is there both to be opened and to be in the way of a
    // save.
    test::writeBytes(p.dir.path() / "client.kvr", fileBytes(someFigures()));
    p.term.type(std::string(" \x1b") + c.keys + "q\r");
    ASSERT_TRUE(p.run(runProgram));
    // Taken between the end of the program and keepOnQuit, so a difference can only come from
    // keepOnQuit.
    const Screen atQuit = p.screen();
    const EndReport report = keepOnQuit(p.ctx);
    EXPECT_EQ(p.screen().toUtf8(), atQuit.toUtf8()) << "nothing on the screen changes";
    const fs::path saved = p.dir.path() / "kavorin.save.kvr";
    EXPECT_EQ(fs::exists(saved), c.kept);
    EXPECT_FALSE(report.failed);
    if (!c.kept) {
        EXPECT_EQ(report.message, "");
        return;
    }
    EXPECT_EQ(report.message,
              "kavorin: ended with Q before the worksheet was saved; the worksheet "
              "was saved as " +
                  saved.string() +
                  ": to go on with it, start kavorin in that directory and open "
                  "kavorin.save (F, then O)");
    test::Reports reports;
    const auto read =
        readWorksheetFile(p.dir.path(), "kavorin.save.kvr", Worksheet{}, reports.handler());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, p.ctx.worksheet);
}

// What counts is whether the figures differ from those last saved or opened, not whether keys were
// typed. A save that failed or was turned down does not count as a save, so those worksheets are
// kept.
INSTANTIATE_TEST_SUITE_P(
    Quits, KeptOnQuit,
    ::testing::Values(QuitCase{"untouched", "", false},
                      QuitCase{"a_figure_typed_in", "6\r30\r", true},
                      QuitCase{"typed_in_and_saved", "6\r30\rF\rS\rSMITH\r", false},
                      QuitCase{"saved_then_changed", "6\r30\rF\rS\rSMITH\r7\r6.5\r", true},
                      QuitCase{"opened", "F\rO\rclient\r", false},
                      QuitCase{"opened_then_changed", "F\rO\rclient\r6\r15\r", true},
                      // Back to what was opened: a save would write the same file.
                      QuitCase{"changed_back", "F\rO\rclient\r6\r15\r6\r30\r", false},
                      QuitCase{"saved_over_a_file_that_exists", "6\r30\rF\rS\rclient\r\r", false},
                      QuitCase{"a_save_that_failed", "6\r30\rF\rS\rnowhere/SMITH\r", true},
                      QuitCase{"a_save_not_made_over_a_file", "6\r30\rF\rS\rclient\rq", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Kept on Q under the next free name, never over a file that is there.
TEST(Rescue, KeptOnQuitTakesTheNextFreeName) {
    ProgramRun p;
    p.writeSettings();
    test::writeBytes(p.dir.path() / "kavorin.save.kvr", "older");
    p.term.type(
        " \x1b"
        "6\r30\r"
        "q\r");
    ASSERT_TRUE(p.run(runProgram));
    const EndReport report = keepOnQuit(p.ctx);
    EXPECT_NE(report.message.find("open kavorin.save.1 (F, then O)"), std::string::npos)
        << report.message;
    EXPECT_EQ(test::readBytes(p.dir.path() / "kavorin.save.kvr"), "older");
    EXPECT_TRUE(fs::exists(p.dir.path() / "kavorin.save.1.kvr"));
}

TEST(Rescue, AGoneDirectoryIsSaidSo) {
    // Called directly, without a program run. The worksheet has figures in it, so the outcome
    // cannot be that there was nothing to keep.
    const RescueOutcome outcome = rescueWorksheet("/nonexistent/kavorin-test", someFigures());
    EXPECT_EQ(outcome.kind, RescueOutcome::Kind::Failed);
    // The reason is distinct from the one for a read-only directory, so the user learns which of
    // the two happened.
    EXPECT_EQ(outcome.reason, "the directory is no longer there");
}

}  // namespace
}  // namespace kavorin
