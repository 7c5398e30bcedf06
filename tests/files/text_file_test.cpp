// The file layer: names without regard to case, the existence test, and
// saves that either replace the old file whole or leave it as it was.
#include "files/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/end_request.h"
#include "files/file_names.h"
#include "files_support.h"
#include "support/case_name.h"
#include "support/program_run.h"

namespace kavorin {
namespace {

namespace fs = std::filesystem;
using test::namesIn;
using test::readBytes;
using test::writeBytes;

struct Dir {
    test::TempDir temp;
    test::Reports reports;
    const fs::path& path() const { return temp.path(); }
    fs::path at(const std::string& name) const { return temp.path() / name; }
    TextFile file() { return TextFile(temp.path(), reports.handler()); }
};

// Writes lines through the layer the way a save does: open, lines, close.
void save(TextFile& f, const std::string& name, std::initializer_list<std::string_view> lines) {
    f.openForWriting(name);
    for (std::string_view line : lines) f.writeLine(line);
    f.close();
}

std::string readFirstText(TextFile& f, const std::string& name) {
    std::string text = "(nothing read)";
    f.openForReading(name);
    f.readItems({textItem(text)});
    f.close();
    return text;
}

TEST(TextFile, StepsOnAFileThatIsNotOpenReportAndDoNothing) {
    Dir d;
    TextFile f = d.file();
    float x = 3;
    f.openForReading("MISSING.kvr");
    f.readItems({numberItem(x)});
    f.writeLine("1");
    f.close();
    f.close();
    EXPECT_EQ(x, 3);
    EXPECT_EQ(d.reports.seen, (std::vector<Failure>{Failure::FileNotFound, Failure::FileNotOpen,
                                                    Failure::FileNotOpen}))
        << "closing a file that is not open is no failure";
    EXPECT_TRUE(namesIn(d.path()).empty());
}

TEST(TextFile, WritesLinesWithCrLfAndReadsThemBack) {
    Dir d;
    TextFile f = d.file();
    save(f, "NOTES.txt", {"\"first\",2", "", "3"});
    EXPECT_EQ(readBytes(d.at("NOTES.txt")), "\"first\",2\r\n\r\n3\r\n");
    float two = 0, three = 0;
    std::string first;
    f.openForReading("NOTES.txt");
    f.readItems({textItem(first), numberItem(two), numberItem(three)});
    f.close();
    EXPECT_EQ(first, "first");
    EXPECT_EQ(two + three, 5);
    EXPECT_TRUE(d.reports.seen.empty());
}

TEST(TextFile, AFileLargerThanOneBufferReadsWhole) {
    Dir d;
    std::string bytes;
    for (int i = 0; i < 20000; ++i) bytes += std::to_string(i) + ",";
    writeBytes(d.at("BIG"), bytes + "\"end\"");
    TextFile f = d.file();
    f.openForReading("BIG");
    std::vector<float> values(20000);
    std::vector<Item> items;
    for (float& v : values) items.push_back(numberItem(v));
    std::string end;
    f.readItems(items);
    f.readItems({textItem(end)});
    f.close();
    EXPECT_EQ(values[12345], 12345);
    EXPECT_EQ(values[19999], 19999);
    EXPECT_EQ(end, "end");
    EXPECT_TRUE(d.reports.seen.empty());
}

// Asked to end while a file is read: the read fails at once instead of
// going on through the file, and what was read before stays read.
TEST(TextFile, ARequestToEndFailsTheReadAtOnce) {
    Dir d;
    std::string big = "\"first\",\"";
    big += std::string(1 << 20, 'A');
    big += "\",\"last\"";
    writeBytes(d.at("BIG.kvr"), big);
    TextFile f = d.file();
    std::string first, middle = "(old)", last = "(old)";
    f.openForReading("BIG.kvr");
    f.readItems({textItem(first)});
    noteEndRequest(SIGHUP);
    f.readItems({textItem(middle), textItem(last)});
    clearEndRequest();
    f.close();
    EXPECT_EQ(first, "first");
    EXPECT_EQ(last, "(old)") << "the item after the huge one is never reached";
    EXPECT_EQ(d.reports.seen, (std::vector<Failure>{Failure::Io}));
}

TEST(TextFile, OpensANameInAnySpelling) {
    Dir d;
    writeBytes(d.at("Client.KVR"), "\"mixed\"");
    TextFile f = d.file();
    EXPECT_EQ(readFirstText(f, "CLIENT.kvr"), "mixed");
    EXPECT_EQ(readFirstText(f, "client.kvr"), "mixed");
    EXPECT_TRUE(d.reports.seen.empty());
}

// Two files that differ only in case: a name typed exactly as one of them is
// that one; any other spelling is the first of them in byte order ("A" before
// "a"). Reading and saving agree.
TEST(TextFile, TheExactNameWinsWhenTwoFilesDifferOnlyInCase) {
    const struct {
        const char* typed;
        const char* file;
    } cases[] = {
        {"a.kvr", "a.kvr"},
        {"A.kvr", "A.kvr"},
        {"a.KVR", "A.kvr"},
        {"A.KVR", "A.kvr"},
    };
    for (const auto& c : cases) {
        Dir d;
        writeBytes(d.at("a.kvr"), "\"a.kvr\"");
        writeBytes(d.at("A.kvr"), "\"A.kvr\"");
        TextFile f = d.file();
        EXPECT_EQ(readFirstText(f, c.typed), c.file) << c.typed;
        save(f, c.typed, {"\"new\""});
        for (const char* name : {"a.kvr", "A.kvr"})
            EXPECT_EQ(readBytes(d.at(name)),
                      name == std::string(c.file) ? "\"new\"\r\n" : "\"" + std::string(name) + "\"")
                << "saved under " << c.typed << ", " << name;
        EXPECT_EQ(namesIn(d.path()), (std::set<std::string>{"a.kvr", "A.kvr"})) << c.typed;
        EXPECT_TRUE(d.reports.seen.empty()) << c.typed;
    }
}

// The same for a directory on the way.
TEST(TextFile, TheExactDirectoryNameWinsWhenTwoDifferOnlyInCase) {
    Dir d;
    fs::create_directories(d.at("Dup"));
    fs::create_directories(d.at("dup"));
    writeBytes(d.at("Dup/x.kvr"), "\"in Dup\"");
    writeBytes(d.at("dup/x.kvr"), "\"in dup\"");
    TextFile f = d.file();
    EXPECT_EQ(readFirstText(f, "dup/x.kvr"), "in dup");
    EXPECT_EQ(readFirstText(f, "Dup/x.kvr"), "in Dup");
    EXPECT_EQ(readFirstText(f, "DUP/x.kvr"), "in Dup") << "no exact name: the first in byte order";
}

TEST(TextFile, DirectoriesOnTheWayAreMatchedWithoutRegardToCase) {
    Dir d;
    fs::create_directories(d.at("Clients/2026"));
    writeBytes(d.at("Clients/2026/doe.kvr"), "\"found\"");
    TextFile f = d.file();
    EXPECT_EQ(readFirstText(f, "CLIENTS/2026/DOE.KVR"), "found");
    EXPECT_TRUE(fileExists(d.path(), "clients/2026/doe.kvr"));
    EXPECT_TRUE(fileExists(d.path(), (d.path() / "CLIENTS/2026/D*.KVR").string()));
    save(f, "clients/2026/new.kvr", {"\"x\""});
    EXPECT_EQ(readBytes(d.at("Clients/2026/new.kvr")), "\"x\"\r\n");
    EXPECT_FALSE(fs::exists(d.at("clients"))) << "no second directory of another spelling";
    EXPECT_TRUE(d.reports.seen.empty());
}

TEST(TextFile, WildcardsInADirectoryNameAreJustCharacters) {
    Dir d;
    fs::create_directories(d.at("a?b"));
    TextFile f = d.file();
    save(f, "a?b/x.kvr", {"\"kept\""});
    EXPECT_EQ(readFirstText(f, "a?b/x.kvr"), "kept");
    EXPECT_TRUE(d.reports.seen.empty());
}

TEST(TextFile, SavingUnderAnotherSpellingReplacesTheFileThere) {
    Dir d;
    writeBytes(d.at("a.KVR"), "old contents");
    TextFile f = d.file();
    save(f, "A.kvr", {"new"});
    EXPECT_EQ(namesIn(d.path()), (std::set<std::string>{"a.KVR"}));
    EXPECT_EQ(readBytes(d.at("a.KVR")), "new\r\n");
    EXPECT_TRUE(d.reports.seen.empty());
}

TEST(TextFile, NamesResolveFromTheProgramsDirectoryNotTheProcesss) {
    Dir d;
    Dir elsewhere;
    fs::create_directory(d.at("sub"));
    TextFile f(d.path(), d.reports.handler());
    save(f, "sub/IN.kvr", {"1"});
    save(f, (elsewhere.path() / "ABS.kvr").string(), {"2"});
    EXPECT_EQ(readBytes(d.at("sub") / "IN.kvr"), "1\r\n");
    EXPECT_EQ(readBytes(elsewhere.at("ABS.kvr")), "2\r\n");
    EXPECT_FALSE(fs::exists(fs::current_path() / "sub" / "IN.kvr"));
    EXPECT_TRUE(d.reports.seen.empty());
}

TEST(TextFile, CodePageNamesBecomeUtf8FileNames) {
    Dir d;
    TextFile f = d.file();
    save(f, "M\x9aLLER.kvr", {"1"});  // CP437 0x9A is Ü
    EXPECT_EQ(namesIn(d.path()), (std::set<std::string>{"MÜLLER.kvr"}));
    EXPECT_EQ(fileSystemName("\x9a\x81"), "Üü");
}

TEST(TextFile, OnlyARegularFileOpensForReading) {
    Dir d;
    fs::create_directory(d.at("FOLDER.kvr"));
    ASSERT_EQ(::mkfifo(d.at("PIPE.kvr").c_str(), 0600), 0);
    for (const char* name : {"FOLDER.kvr", "folder.KVR", "PIPE.kvr", "."}) {
        d.reports.seen.clear();
        TextFile f = d.file();
        f.openForReading(name);  // a FIFO must not make the open wait
        EXPECT_FALSE(f.isOpen()) << name;
        EXPECT_EQ(d.reports.seen, (std::vector<Failure>{Failure::Io}))
            << name << ": not \"not found\"";
    }
}

TEST(TextFile, FollowsALinkAndKeepsIt) {
    Dir d;
    writeBytes(d.at("real.kvr"), "old");
    fs::create_symlink("real.kvr", d.at("LINK.kvr"));
    TextFile f = d.file();
    save(f, "link.kvr", {"new"});
    EXPECT_TRUE(fs::is_symlink(d.at("LINK.kvr")));
    EXPECT_EQ(readBytes(d.at("real.kvr")), "new\r\n");
    EXPECT_EQ(namesIn(d.path()), (std::set<std::string>{"LINK.kvr", "real.kvr"}));
}

TEST(TextFile, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    Dir d;
    writeBytes(d.at("OLD.kvr"), "old");
    fs::permissions(d.at("OLD.kvr"), fs::perms(0640));
    const mode_t saved = ::umask(027);
    TextFile f = d.file();
    save(f, "OLD.kvr", {"x"});
    save(f, "NEW.kvr", {"y"});
    ::umask(saved);
    struct stat st;
    ASSERT_EQ(::stat(d.at("OLD.kvr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(d.at("NEW.kvr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "0666 less the umask 027";
}

TEST(TextFile, TheOldFileStaysUntilTheCloseCommits) {
    Dir d;
    writeBytes(d.at("W.kvr"), "old");
    {
        TextFile f = d.file();
        f.openForWriting("W.kvr");
        f.writeLine("new");
        EXPECT_EQ(readBytes(d.at("W.kvr")), "old") << "between the steps the old file is whole";
        f.close();
        EXPECT_EQ(readBytes(d.at("W.kvr")), "new\r\n");
    }
    {
        TextFile f = d.file();
        f.openForWriting("W.kvr");
        f.writeLine("abandoned");
    }  // never closed: the program stopped half-way through a save
    EXPECT_EQ(readBytes(d.at("W.kvr")), "new\r\n");
    EXPECT_EQ(namesIn(d.path()), (std::set<std::string>{"W.kvr"})) << "no temporary file is left";
    EXPECT_TRUE(d.reports.seen.empty());
}

// A process that has begun a save and stays in the middle of it until
// finish(); or, killed, one that died midway.
class SaveInAnotherProcess {
  public:
    SaveInAnotherProcess(const fs::path& dir, bool killed) {
        int started[2], release[2];
        if (::pipe(started) != 0 || ::pipe(release) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ < 0) std::abort();
        if (pid_ == 0) {
            ::close(started[0]);
            ::close(release[1]);
            TextFile f(dir, {});
            f.openForWriting("W.kvr");
            f.writeLine("half a worksheet");
            if (killed) ::raise(SIGKILL);
            char c = 1;
            (void)!::write(started[1], &c, 1);
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(started[1]);
        ::close(release[0]);
        release_ = release[1];
        waiting_ = true;
        if (killed) {
            finish();
        } else {
            char c;
            (void)!::read(started[0], &c, 1);
        }
        ::close(started[0]);
    }
    ~SaveInAnotherProcess() { finish(); }
    void finish() {
        if (release_ >= 0) ::close(release_);
        release_ = -1;
        if (waiting_) ::waitpid(pid_, nullptr, 0);
        waiting_ = false;
    }
    // The temporary file's name begins so.
    static std::string prefixOf(pid_t pid) { return ".kavorin-" + std::to_string(pid) + "-"; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool waiting_ = false;
};

std::vector<std::string> namesStartingWith(const fs::path& dir, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& name : namesIn(dir))
        if (name.starts_with(prefix)) found.push_back(name);
    return found;
}

TEST(TextFile, TheTemporaryFileNamesItsWriter) {
    Dir d;
    TextFile f = d.file();
    f.openForWriting("W.kvr");
    const auto temps = namesStartingWith(d.path(), ".kavorin-");
    ASSERT_EQ(temps.size(), 1u);
    const std::string prefix = SaveInAnotherProcess::prefixOf(::getpid());
    EXPECT_TRUE(temps[0].starts_with(prefix)) << temps[0];
    EXPECT_EQ(temps[0].size(), prefix.size() + 6);
    f.close();
}

// A file's last change set this many seconds back.
void age(const fs::path& file, int seconds) {
    const struct timespec times[2] = {{::time(nullptr) - seconds, 0},
                                      {::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
}

// A temporary file is stale when no writer holds it locked and nothing wrote
// it for a minute: its process id says nothing (a writer in a container or
// on another host has ids of its own), so a running save's file stays even
// when old, and a fresh one stays even when nobody holds it.
TEST(TextFile, ASaveRemovesWhatKilledSavesLeftButNotWhatARunningOneWrites) {
    Dir d;
    writeBytes(d.at("W.kvr"), "old");
    pid_t dead = 0;
    {
        SaveInAnotherProcess killed(d.path(), true);
        dead = killed.pid();
    }
    const std::string deadPrefix = SaveInAnotherProcess::prefixOf(dead);
    const auto leftovers = namesStartingWith(d.path(), deadPrefix);
    ASSERT_EQ(leftovers.size(), 1u) << "the killed save's leftover";
    age(d.at(leftovers[0]), 120);
    SaveInAnotherProcess running(d.path(), false);
    const auto runningTemps =
        namesStartingWith(d.path(), SaveInAnotherProcess::prefixOf(running.pid()));
    ASSERT_EQ(runningTemps.size(), 1u);
    age(d.at(runningTemps[0]), 120);  // a long wait in the middle of a save
    // A leftover named after a process that runs (process 1 always does),
    // as one from another host may be: unlocked and old, it goes too.
    writeBytes(d.at(".kavorin-1-Ab12Cd"), "left on another host");
    age(d.at(".kavorin-1-Ab12Cd"), 120);
    // Unlocked but fresh: its writer may be between making it and locking it.
    writeBytes(d.at(".kavorin-1-Fresh0"), "just made");
    // Names of other shapes are not this program's temporary files.
    const std::set<std::string> others{".kavorin-Ab12Cd", deadPrefix + "abc",
                                       deadPrefix + "abcdefg",
                                       "kavorin-" + std::to_string(dead) + "-abcdef"};
    for (const std::string& name : others) {
        writeBytes(d.at(name), "not ours");
        age(d.at(name), 120);
    }
    fs::create_directory(d.at(deadPrefix + "Folder"));
    age(d.at(deadPrefix + "Folder"), 120);

    TextFile f = d.file();
    save(f, "NEW.kvr", {"saved"});

    std::set<std::string> expected = others;
    expected.insert(
        {"W.kvr", "NEW.kvr", deadPrefix + "Folder", runningTemps[0], ".kavorin-1-Fresh0"});
    EXPECT_EQ(namesIn(d.path()), expected);
    EXPECT_EQ(readBytes(d.at("W.kvr")), "old");
    EXPECT_TRUE(d.reports.seen.empty());
}

// Two first saves of one name in two spellings at the same moment: each
// found no file when it began, and one file is left whichever ends first.
TEST(TextFile, TwoNewSpellingsSavedAtOnceMakeOneFile) {
    for (const bool upperFirst : {true, false}) {
        Dir d;
        TextFile upper = d.file(), lower = d.file();
        upper.openForWriting("SAME.kvr");
        lower.openForWriting("same.kvr");
        upper.writeLine("upper");
        lower.writeLine("lower");
        (upperFirst ? upper : lower).close();
        (upperFirst ? lower : upper).close();
        EXPECT_EQ(namesIn(d.path()), std::set<std::string>{"SAME.kvr"}) << upperFirst;
        EXPECT_EQ(readBytes(d.at("SAME.kvr")), upperFirst ? "lower\r\n" : "upper\r\n")
            << "the save that ended last is the file, under the first spelling in byte order";
        EXPECT_TRUE(d.reports.seen.empty());
    }
}

// A save that the program never finishes: it ends with the file open.
TextFile* g_unfinished = nullptr;

// Every way out removes the temporary file of a save still being written,
// also a request to end the program in the middle of the save, which ends it
// without unwinding.
TEST(TextFile, AProgramThatEndsInTheMiddleOfASaveLeavesNoTemporaryFile) {
    Dir d;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_unfinished = new TextFile(d.path(), {});  // never destroyed
        g_unfinished->openForWriting("W.kvr");
        g_unfinished->writeLine("half");
        std::exit(143);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 143);
    EXPECT_TRUE(namesIn(d.path()).empty());
}

struct RefusedSave {
    const char* name;
    void (*prepare)(const Dir&);
    const char* typed;  // the name handed to the open
    Failure openFailure;
};

class FailedSave : public ::testing::TestWithParam<RefusedSave> {};

TEST_P(FailedSave, LeavesTheOldFileByteForByteAndReportsEveryStep) {
    const RefusedSave& c = GetParam();
    Dir d;
    const std::string old = "1,2,3\r\n\"the old worksheet\"\r\n";
    writeBytes(d.at("KEEP.kvr"), old);
    c.prepare(d);
    const std::set<std::string> before = namesIn(d.path());

    TextFile f = d.file();
    f.openForWriting(c.typed);
    for (int i = 0; i < 5; ++i) f.writeLine("0,0,0");
    f.close();

    fs::permissions(d.path(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(readBytes(d.at("KEEP.kvr")), old);
    EXPECT_EQ(namesIn(d.path()), before) << "nothing created, nothing left behind";
    std::vector<Failure> expected{c.openFailure};
    expected.insert(expected.end(), 5, Failure::FileNotOpen);
    EXPECT_EQ(d.reports.seen, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, FailedSave,
    ::testing::Values(
        RefusedSave{"read_only_file",
                    [](const Dir& d) { fs::permissions(d.at("KEEP.kvr"), fs::perms(0444)); },
                    "keep.kvr", Failure::Io},
        RefusedSave{"read_only_directory",
                    [](const Dir& d) { fs::permissions(d.path(), fs::perms(0555)); }, "KEEP.kvr",
                    Failure::Io},
        RefusedSave{"directory_in_the_way",
                    [](const Dir& d) { fs::create_directory(d.at("SUB.kvr")); }, "sub.KVR",
                    Failure::Io},
        RefusedSave{"fifo_in_the_way", [](const Dir& d) { ::mkfifo(d.at("P.kvr").c_str(), 0600); },
                    "P.kvr", Failure::Io},
        RefusedSave{"no_such_directory", [](const Dir&) {}, "nowhere/KEEP.kvr", Failure::Io},
        RefusedSave{"a_file_as_directory", [](const Dir&) {}, "KEEP.kvr/X.kvr", Failure::Io},
        RefusedSave{"wildcard", [](const Dir&) {}, "*.kvr", Failure::BadFileName},
        RefusedSave{"question_mark", [](const Dir&) {}, "KEE?.kvr", Failure::BadFileName},
        RefusedSave{"ends_in_a_slash", [](const Dir&) {}, "sub/", Failure::BadFileName},
        RefusedSave{"link_loop",
                    [](const Dir& d) { fs::create_symlink("LOOP.kvr", d.at("LOOP.kvr")); },
                    "LOOP.kvr", Failure::Io}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextFile, AWriteThatFailsHalfWayLeavesTheOldFile) {
    Dir d;
    const std::string old(100, 'o');
    writeBytes(d.at("FULL.kvr"), old);
    // A file size limit makes the disk "full" after 4096 bytes.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    TextFile f = d.file();
    f.openForWriting("FULL.kvr");
    f.writeLine("first line");
    f.writeLine(std::string(5000, 'x'));
    f.writeLine("after the failure");
    f.close();

    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(readBytes(d.at("FULL.kvr")), old);
    EXPECT_EQ(namesIn(d.path()), (std::set<std::string>{"FULL.kvr"}));
    EXPECT_EQ(d.reports.seen, (std::vector<Failure>{Failure::Io, Failure::Io}))
        << "each write that fails reports; the close drops the save without a report of its own";
}

struct ExistsCase {
    const char* name;
    bool exists;
};

class FileExists : public ::testing::TestWithParam<ExistsCase> {
  protected:
    static void SetUpTestSuite() {
        dir_ = new Dir;
        writeBytes(dir_->at("CLIENT.kvr"), "x");
        writeBytes(dir_->at(".hidden.kvr"), "x");
        writeBytes(dir_->at("Müller.kvr"), "x");
        fs::create_directory(dir_->at("FOLDER.kvr"));
        fs::create_directory(dir_->at("sub"));
        writeBytes(dir_->at("sub") / "deep.kvr", "x");
        fs::create_symlink("nowhere", dir_->at("DANGLING.kvr"));
        fs::permissions(dir_->at("CLIENT.kvr"), fs::perms(0000));
    }
    static void TearDownTestSuite() { delete dir_; }
    static Dir* dir_;
};
Dir* FileExists::dir_ = nullptr;

TEST_P(FileExists, AdmitsEveryKindOfEntryAndMatchesWildcards) {
    const Dir* d = dir_;
    const ExistsCase& c = GetParam();
    EXPECT_EQ(fileExists(d->path(), c.name), c.exists) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileExists,
    ::testing::Values(ExistsCase{"CLIENT.kvr", true}, ExistsCase{"client.KVR", true},
                      ExistsCase{"CLIENT", false}, ExistsCase{"CLIENT.kvr.kvr", false},
                      ExistsCase{".hidden.kvr", true}, ExistsCase{".HIDDEN.kvr", true},
                      ExistsCase{"folder.kvr", true}, ExistsCase{"DANGLING.kvr", true},
                      ExistsCase{"sub/DEEP.kvr", true}, ExistsCase{"SUB/deep.kvr", true},
                      ExistsCase{"nowhere/CLIENT.kvr", false}, ExistsCase{"*.kvr", true},
                      ExistsCase{"*.KVR", true}, ExistsCase{"c?ient.kvr", true},
                      ExistsCase{"C*T.kvr", true}, ExistsCase{"*x*", false},
                      ExistsCase{"sub/*", true}, ExistsCase{"M?ller.kvr", true},
                      ExistsCase{"M\x9aLLER.kvr", true}, ExistsCase{"M\x81ller.kvr", true},
                      ExistsCase{"m\x81LLER.KVR", true}, ExistsCase{"MULLER.kvr", false},
                      ExistsCase{"?", false}, ExistsCase{"", false}, ExistsCase{"sub/", false}),
    [](const auto& info) { return test::caseName(info.index, info.param.name); });

TEST(FileExistsName, ANulByteNamesNothing) {
    Dir d;
    writeBytes(d.at("CLIENT.kvr"), "x");
    EXPECT_TRUE(fileExists(d.path(), "CLIENT.kvr"));
    EXPECT_FALSE(fileExists(d.path(), std::string("CLIENT.kvr\0.kvr", 15)));
}

// The letters of code page 437 that it has in both cases match without
// regard to case like A-Z; accents are never dropped, and a letter it has in
// one case only matches only itself. Names are UTF-8 as this program writes
// them, or the CP437 bytes of a name copied from an old PC.
TEST(NamesIgnoringCase, TheCodePagesOwnLetterPairs) {
    struct Row {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Row& r : {
             Row{"CLIENT.kvr", "client.KVR", true},
             Row{"MÜLLER", "müller", true},
             Row{"ÉCOLE", "école", true},
             Row{"PEÑA", "peña", true},
             Row{"ÇA", "ça", true},
             Row{"ÄÅÆÖ", "äåæö", true},
             Row{"ΣΦ", "σφ", true},
             Row{"MÜLLER", "MULLER", false},
             Row{"école", "ecole", false},
             Row{"à", "À", false},  // code page 437 has no À: à has no partner
             Row{"straße", "STRASSE", false},
             Row{"M\x81LLER", "MÜLLER", true},  // a PC's CP437 ü
             Row{"M\x9aLLER", "müller", true},  // a PC's CP437 Ü
             Row{"\xc3", "Ã", false},           // a broken UTF-8 byte is its CP437 character, ├
             Row{"müller", "müllerx", false},
             Row{"", "", true},
         })
        EXPECT_EQ(sameNameIgnoringCase(r.a, r.b), r.same) << r.a << " " << r.b;
}

TEST(TextFile, ANameMatchesItsFileWhateverTheCaseOfItsCodePageLetters) {
    Dir d;
    writeBytes(d.at("müller.kvr"), "\"müller\"\r\n");
    writeBytes(d.at("ÉCOLE.kvr"), "\"école\"\r\n");
    writeBytes(d.at("pe\xa4"
                    "a.kvr"),
               "\"peña\"\r\n");  // named on a PC: CP437 ñ
    TextFile f = d.file();
    EXPECT_EQ(readFirstText(f, "M\x9aLLER.kvr"), "müller");  // typed in CP437: MÜLLER
    EXPECT_EQ(readFirstText(f,
                            "\x82"
                            "cole.kvr"),
              "école");  // école
    EXPECT_EQ(readFirstText(f,
                            "PE\xa5"
                            "A.kvr"),
              "peña");  // PEÑA
    save(f, "M\x9aLLER.kvr", {"new"});
    EXPECT_EQ(readBytes(d.at("müller.kvr")), "new\r\n") << "the file there keeps its spelling";
    EXPECT_EQ(namesIn(d.path()), (std::set<std::string>{"müller.kvr", "ÉCOLE.kvr",
                                                        "pe\xa4"
                                                        "a.kvr"}));
    EXPECT_TRUE(d.reports.seen.empty());
}

TEST(Wildcards, StarAndQuestionMark) {
    struct Row {
        const char* pattern;
        const char* name;
        bool match;
    };
    for (const Row& r :
         {Row{"*", "", true}, Row{"*", "anything", true}, Row{"?", "", false},
          Row{"a*b*c", "aXbYbZc", true}, Row{"a*b*c", "aXbYbZ", false},
          Row{"*.kvr", "x.kvr.bak", false}, Row{"**x", "abx", true}, Row{"?ller", "üller", true},
          Row{"??ller", "üller", false}, Row{"ABC", "abc", true}, Row{"abc", "abd", false},
          Row{"M?LLER", "müller", true}, Row{"*ÜLLER", "Müller", true}, Row{"É*", "école", true},
          Row{"?ller", "\x81ller", true}})
        EXPECT_EQ(wildcardMatch(r.pattern, r.name), r.match) << r.pattern << " " << r.name;
}

}  // namespace
}  // namespace kavorin
