// Printing to CUPS, against a private CUPS server of the test's own: no
// system service, a socket in a temporary directory, and a raw queue whose
// small backend appends every job to a file, byte for byte.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "report_fixture.h"
#include "reports/printer_port.h"

extern char** environ;

namespace kavorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kQueue = "kavorin-test";

std::string findTool(const char* name) {
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        const fs::path tool = fs::path(dir) / name;
        if (::access(tool.c_str(), X_OK) == 0) return tool.string();
    }
    return "";
}

// Runs one of the CUPS tools with the test server in its environment, its
// output to outFile (or nowhere); true when it exits with status 0.
bool run(std::vector<std::string> args, const std::string& outFile = "/dev/null") {
    args[0] = findTool(args[0].c_str());
    if (args[0].empty()) return false;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

template <typename Done>
bool waitFor(Done done, std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// libcups, once asked, keeps the server it found: make it read CUPS_SERVER
// again. It is in the process only through the module, which the test loads
// as the program does.
void forgetCupsServer() {
    void* cups = ::dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!cups) return;
    if (auto* setServer = reinterpret_cast<void (*)(const char*)>(::dlsym(cups, "cupsSetServer")))
        setServer(nullptr);
    ::dlclose(cups);
}

class CupsServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!cupsAvailable())
            GTEST_SKIP() << "CUPS printing cannot be loaded: build with libcups2-dev installed";
        cupsd_ = findTool("cupsd");
        if (cupsd_.empty() || findTool("lpadmin").empty() || findTool("lpstat").empty() ||
            findTool("lp").empty() || findTool("lpoptions").empty())
            GTEST_SKIP()
                << "needs a CUPS server to test against: install cups-daemon and cups-client";

        const fs::path& d = dir_.path();
        for (const char* sub : {"conf", "bin/backend", "spool", "cache", "state", "tmp", "log"})
            fs::create_directories(d / sub);
        // The server's helpers (cups-exec among them) from the installed CUPS.
        for (const char* sub : {"daemon", "filter", "notifier"}) {
            std::error_code ec;
            fs::create_directory_symlink(fs::path("/usr/lib/cups") / sub, d / "bin" / sub, ec);
        }
        const fs::path backend = d / "bin/backend/capture";
        std::ofstream(backend)
            << "#!/bin/sh\n"
               "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
               "out=\"${DEVICE_URI#capture:}\"\n"
               // With a reasons file, the job only sets the printer's state reasons.
               "[ -e \"$out.reasons\" ] && { echo \"STATE: $(cat \"$out.reasons\")\" >&2; exit 0; "
               "}\n"
               "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi >> \"$out\"\n";
        fs::permissions(backend, fs::perms::owner_all);  // 0700: run as the server's own user

        std::ofstream(d / "conf/cups-files.conf")
            << "ServerRoot " << (d / "conf").string() << "\nServerBin " << (d / "bin").string()
            << "\nRequestRoot " << (d / "spool").string() << "\nCacheDir " << (d / "cache").string()
            << "\nStateDir " << (d / "state").string() << "\nTempDir " << (d / "tmp").string()
            << "\nAccessLog " << (d / "log/access_log").string() << "\nErrorLog "
            << (d / "log/error_log").string() << "\nPageLog " << (d / "log/page_log").string()
            << "\nPrintcap " << (d / "printcap").string() << "\nSystemGroup root\n";
        socket_ = d / "cups.sock";
        std::ofstream(d / "conf/cupsd.conf")
            << "Listen " << socket_.string()
            << "\nBrowsing No\nWebInterface No\n"
               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
               "  </Limit>\n</Policy>\n";

        const std::string conf = (d / "conf/cupsd.conf").string(),
                          files = (d / "conf/cups-files.conf").string();
        std::vector<std::string> args = {cupsd_, "-f", "-c", conf, "-s", files};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&pid_, cupsd_.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        ASSERT_TRUE(waitFor([&] { return fs::exists(socket_); }))
            << "the test server did not start";

        ::setenv("CUPS_SERVER", socket_.c_str(), 1);
        forgetCupsServer();
        captured_ = d / "captured";
        ASSERT_TRUE(run({"lpadmin", "-p", kQueue, "-E", "-v", "capture:" + captured_.string()}));
    }

    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ::unsetenv("CUPS_SERVER");
        ::unsetenv("KAVORIN_PRINTER");
    }

    std::string captured() const { return test::readBytes(captured_); }

    // The jobs the queue has seen, finished or not.
    std::size_t jobs() const {
        const fs::path list = dir_.path() / "jobs.txt";
        EXPECT_TRUE(run({"lpstat", "-W", "all", "-o", kQueue}, list.string()));
        std::ifstream in(list);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) n += !line.empty();
        return n;
    }

    // Runs a job that leaves the queue with exactly these state reasons.
    void setReasons(const std::string& reasons) {
        std::ofstream(captured_.string() + ".reasons") << reasons;
        const fs::path job = dir_.path() / "job.txt";
        std::ofstream(job) << "x";
        ASSERT_TRUE(run({"lp", "-d", kQueue, "-o", "raw", job.string()}));
        const fs::path options = dir_.path() / "options.txt";
        ASSERT_TRUE(waitFor([&] {
            run({"lpoptions", "-p", kQueue}, options.string());
            const std::string shown = test::readBytes(options) + " ";
            const std::size_t at = shown.find(" printer-state-reasons=" + reasons);
            const std::size_t end = at + 23 + reasons.size();
            return at != std::string::npos && (shown[end] == ' ' || shown[end] == '\n');
        })) << "the queue never reported "
            << reasons;
        fs::remove(captured_.string() + ".reasons");
    }

    test::TempDir dir_;
    std::string cupsd_;
    fs::path socket_, captured_;
    pid_t pid_ = -1;
};

TEST_F(CupsServer, FourPrintsAsOneRawJobThenPaperOutIsNotReady) {
    ::setenv("KAVORIN_PRINTER", ("cups:" + std::string(kQueue)).c_str(), 1);
    test::PrintRun p;
    const auto port = makePrinterPort(p.dir.path());
    p.ctx.printer = port.get();
    test::fillAwkwardWorksheet(p.ctx);
    p.ctx.settings.printerType = 0;

    ASSERT_TRUE(p.menu("4"));
    EXPECT_EQ(p.term.bells().size(), 1u) << "no step failed";
    const std::string expected = test::golden("all_pages_epson.prn");
    ASSERT_TRUE(waitFor([&] { return captured().size() >= expected.size(); }))
        << "the job did not arrive";
    EXPECT_TRUE(test::sameBytes(expected, captured()));
    EXPECT_EQ(jobs(), 1u) << "the three pages are one job";

    ASSERT_TRUE(p.menu("q"));
    EXPECT_EQ(jobs(), 1u) << "a visit that prints nothing leaves no job";

    // The printer runs out of paper while printing a job.
    setReasons("media-empty-error");
    EXPECT_EQ(port->status(), statusWord(printer_status::kPaperOut));
    ASSERT_TRUE(p.run(printMenu));
    EXPECT_TRUE(p.term.showed(23, 25, "      Printer not ready   "));
    EXPECT_EQ(captured(), expected) << "nothing more reached the printer";
}

// Out of paper is an error reason; the same reason as a warning or a report
// does not stop the printer.
TEST_F(CupsServer, PaperReasons) {
    const auto port = makeCupsPort(kQueue);
    const struct {
        const char* reasons;
        bool ready;
    } cases[] = {
        {"media-empty-error", false},
        {"media-empty", false},
        {"media-needed-error", false},
        {"media-empty-warning", true},
        {"media-empty-report", true},
        {"media-low-warning", true},
        {"toner-low-report,media-needed", false},
        {"none", true},
    };
    for (const auto& c : cases) {
        setReasons(c.reasons);
        EXPECT_EQ(port->status(),
                  statusWord(c.ready ? printer_status::kReady : printer_status::kPaperOut))
            << c.reasons;
    }
}

TEST_F(CupsServer, QueueStates) {
    const std::string q = kQueue;
    const auto named = makeCupsPort(q);
    EXPECT_EQ(named->status(), statusWord(printer_status::kReady)) << "idle and accepting";
    EXPECT_EQ(makeCupsPort("no-such-queue")->status(), statusWord(printer_status::kOffline));

    EXPECT_FALSE(cupsHasDefaultQueue());
    EXPECT_EQ(makeCupsPort("")->status(), statusWord(printer_status::kOffline))
        << "no default queue yet";
    ASSERT_TRUE(run({"lpadmin", "-d", q}));
    EXPECT_TRUE(cupsHasDefaultQueue());
    EXPECT_EQ(makeCupsPort("")->status(), statusWord(printer_status::kReady));
    if (!fs::exists("/dev/lp0")) {
        // Unset, the program finds the default queue and prints to it.
        test::PrintRun p;
        const auto port = makePrinterPort("", p.dir.path());
        p.ctx.printer = port.get();
        ASSERT_TRUE(p.menu("2"));
        ASSERT_TRUE(waitFor([&] { return test::pagesPrinted(captured()) == std::vector<int>{2}; }));
    }

    ASSERT_TRUE(run({"cupsdisable", q}));
    EXPECT_EQ(named->status(), statusWord(printer_status::kOffline)) << "stopped";
    ASSERT_TRUE(run({"cupsenable", q}));
    ASSERT_TRUE(run({"cupsreject", q}));
    EXPECT_EQ(named->status(), statusWord(printer_status::kOffline)) << "not accepting jobs";
    ASSERT_TRUE(run({"cupsaccept", q}));
    EXPECT_EQ(named->status(), statusWord(printer_status::kReady));
}

// A queue that goes away between the check and the pages: each step that
// fails is reported, nothing hangs, and nothing is printed half.
TEST_F(CupsServer, AQueueRemovedBeforePrintingReportsTheFailures) {
    test::PrintRun p;
    const auto port = makeCupsPort(kQueue);
    p.ctx.printer = port.get();
    ASSERT_TRUE(port->open());
    ASSERT_TRUE(run({"lpadmin", "-x", kQueue}));
    EXPECT_FALSE(port->write("abc"));
    EXPECT_FALSE(port->write("def")) << "once the job failed, every later write fails";
    port->close();
    EXPECT_EQ(test::readBytes(captured_), "");
}

}  // namespace
}  // namespace kavorin
