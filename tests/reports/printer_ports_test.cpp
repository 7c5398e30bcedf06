// The printer back ends that need no server: printer devices, files, and
// the choice among them by the KAVORIN_PRINTER setting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "report_fixture.h"
#include "reports/printer_port.h"

namespace kavorin {
namespace {

using test::PrintRun;

bool ready(PrinterPort& port) {
    return static_cast<std::int16_t>(port.status()) / 28672 != 0;
}

// A program run whose printer is the port a setting names.
struct SettingRun : PrintRun {
    std::unique_ptr<PrinterPort> real;
    explicit SettingRun(std::string_view setting) : real(makePrinterPort(setting, dir.path())) {
        ctx.printer = real.get();
    }
};

TEST(FilePrinter, PagesAreAppendedToTheFile) {
    SettingRun r("file:pages.prn");
    ASSERT_TRUE(ready(*r.real));
    ASSERT_TRUE(r.menu("1"));
    ASSERT_TRUE(r.menu("2"));
    const std::string bytes = test::readBytes(r.dir.path() / "pages.prn");
    EXPECT_EQ(test::pagesPrinted(bytes), (std::vector<int>{1, 2}));
    EXPECT_EQ(r.term.bells().size(), 2u) << "two menu beeps and no failure";
}

TEST(FilePrinter, AnAbsolutePathIsTakenAsItIs) {
    test::TempDir elsewhere;
    const std::filesystem::path file = elsewhere.path() / "out.prn";
    SettingRun r("file:" + file.string());
    ASSERT_TRUE(r.menu("3"));
    EXPECT_EQ(test::pagesPrinted(test::readBytes(file)), std::vector<int>{3});
}

TEST(FilePrinter, ReadyOnlyWhileTheFileCanBeWritten) {
    test::TempDir dir;
    std::ofstream(dir.path() / "plain") << "x";
    std::filesystem::create_directory(dir.path() / "folder");
    // Read-only for everyone: refused even when the tests run as the
    // superuser, whom the system would let write there.
    std::ofstream(dir.path() / "readonly") << "x";
    std::filesystem::permissions(dir.path() / "readonly", std::filesystem::perms(0444));
    std::filesystem::create_directory(dir.path() / "locked");
    std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms(0555));
    // A worksheet, in any spelling, also behind a link, takes no pages.
    std::ofstream(dir.path() / "client.kvr") << "0,0\r\n";
    std::filesystem::create_symlink(dir.path() / "client.kvr", dir.path() / "to-client.prn");
    const struct {
        std::string setting;
        bool ready;
        const char* why = "";
    } cases[] = {
        {"file:new.prn", true},
        {"file:plain", true},
        {"file:folder", false},
        {"file:missing/new.prn", false},
        {"file:plain/new.prn", false},
        {"file:", false},
        {"file:readonly", false},
        {"file:locked/new.prn", false},
        {"file:client.kvr", false, "client.kvr is a worksheet, not a file for printed pages"},
        {"file:CLIENT.KVR", false, "CLIENT.KVR is a worksheet"},
        {"file:new.Kvr", false, "new.Kvr is a worksheet"},
        {"file:to-client.prn", false, "to-client.prn is a worksheet"},
        {"file:client.kvr.prn", true},
        // Nor is it replaced by a PDF.
        {"pdf:client.kvr", false, "client.kvr is a worksheet, not a file for printed pages"},
        {"pdf:NEW.KVR", false, "NEW.KVR is a worksheet"},
        {"pdf:to-client.prn", false, "to-client.prn is a worksheet"},
        {"file:/dev/tty", false, "/dev/tty is the program's own terminal"},
    };
    for (const auto& c : cases) {
        const auto port = makePrinterPort(c.setting, dir.path());
        EXPECT_EQ(ready(*port), c.ready) << c.setting;
        EXPECT_NE(port->notReadyReason().find(c.why), std::string::npos)
            << c.setting << ": " << port->notReadyReason();
        EXPECT_EQ(port->open(), c.ready) << c.setting;
        port->close();
    }
    EXPECT_EQ(test::readBytes(dir.path() / "client.kvr"), "0,0\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "new.Kvr"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "NEW.KVR"));
    EXPECT_EQ(test::readBytes(dir.path() / "plain"), "x")
        << "opening appends, it does not truncate";
    EXPECT_EQ(test::readBytes(dir.path() / "readonly"), "x");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "locked" / "new.prn"));
    std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms(0755));
}

// A disk that fills up in the middle: every step that fails is reported and
// the menu still returns with its row cleared.
TEST(FilePrinter, ADiskThatIsFullReportsEachStep) {
    SettingRun r("file:/dev/full");
    ASSERT_TRUE(ready(*r.real));
    ASSERT_TRUE(r.menu("1"));
    EXPECT_EQ(r.term.bells().size(), 1 + test::stepsOf("1"))
        << "the menu's beep and one report for each step";
    EXPECT_TRUE(r.term.showed(23, 29, "     Invalid Entry       "));
    EXPECT_EQ(r.row(23), std::string(80, ' '));
}

// "All pages" to a full disk: the first page reports each step that fails,
// and the printer, not ready after it, gets neither of the others.
TEST(FilePrinter, ADiskThatIsFullGetsNoFurtherPage) {
    SettingRun r("file:/dev/full");
    ASSERT_TRUE(r.menu("4"));
    EXPECT_EQ(r.term.bells().size(), 1 + test::stepsOf("1"))
        << "the menu's beep and the first page's steps only";
    EXPECT_EQ(r.row(23), std::string(80, ' '));
    EXPECT_TRUE(ready(*r.real)) << "the next visit tries the printer afresh";
}

// A pipe or socket as file: would take the bytes somewhere else, or wait for
// a reader: refused before anything is sent.
TEST(FilePrinter, APipeOrSocketIsNeverReady) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    const int reader = ::open((dir.path() / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string socketPath = (dir.path() / "sock").string();
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    for (const char* target : {"file:pipe", "file:sock"}) {
        const auto port = makePrinterPort(target, dir.path());
        EXPECT_FALSE(ready(*port)) << target;
        EXPECT_NE(port->notReadyReason().find("is a pipe or socket"), std::string::npos)
            << port->notReadyReason();
        EXPECT_FALSE(port->open()) << target;
    }
    char c;
    EXPECT_EQ(::read(reader, &c, 1), 0) << "nothing reached the pipe";
    ::close(reader);
    ::close(sock);
}

// A printer device must be one: a path to a file, read-only or not, or to a
// worksheet, is not ready and is left exactly as it was, as is anything
// else that is no character device. A link to a device is followed.
TEST(DevicePrinter, APathThatIsNoDeviceIsNeverWritten) {
    test::TempDir dir;
    const std::filesystem::path d = dir.path();
    std::ofstream(d / "plain.txt") << "x";
    std::ofstream(d / "ro.txt") << "x";
    std::filesystem::permissions(d / "ro.txt", std::filesystem::perms(0444));
    std::ofstream(d / "client.kvr") << "0,0\r\n";
    std::filesystem::create_directory(d / "folder");
    ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(d / "plain.txt", d / "link-to-file");
    std::filesystem::create_symlink("/dev/null", d / "link-to-null");
    std::filesystem::create_symlink("/dev/tty", d / "link-to-tty");
    const struct {
        const char* name;
        bool ready;
        const char* why;
    } cases[] = {
        {"plain.txt", false, "is not a printer device"},
        {"ro.txt", false, "is not a printer device"},
        {"client.kvr", false, "is not a printer device"},
        {"folder", false, "is a directory"},
        {"pipe", false, "is a pipe or socket"},
        {"link-to-file", false, "is not a printer device"},
        {"link-to-null", true, ""},
        // Whichever terminal the program runs in: the pages would land over its screen.
        {"/dev/tty", false, "/dev/tty is the program's own terminal"},
        {"link-to-tty", false, "is the program's own terminal"},
    };
    for (const auto& c : cases) {
        SettingRun r((d / c.name).string());
        EXPECT_EQ(ready(*r.real), c.ready) << c.name;
        EXPECT_NE(r.real->notReadyReason().find(c.why), std::string::npos)
            << c.name << ": " << r.real->notReadyReason();
        ASSERT_TRUE(r.menu("4"));
        if (!c.ready) {
            EXPECT_TRUE(r.term.showed(23, 25, "      Printer not ready   ")) << c.name;
            EXPECT_FALSE(r.real->open()) << c.name;
            EXPECT_FALSE(r.real->write("x")) << c.name;
        }
    }
    EXPECT_EQ(test::readBytes(d / "plain.txt"), "x");
    EXPECT_EQ(test::readBytes(d / "ro.txt"), "x");
    EXPECT_EQ(test::readBytes(d / "client.kvr"), "0,0\r\n");
}

// A device that no one may write (no write bit for anyone) is refused as a
// read-only file is, also to the superuser, whom the system would let in.
TEST(DevicePrinter, ADeviceNoOneMayWriteIsNeverReady) {
    test::TempDir dir;
    const std::filesystem::path node = dir.path() / "null";
    if (::mknod(node.c_str(), S_IFCHR | 0444, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs the superuser";
    for (const std::string& setting : {node.string(), "file:" + node.string()}) {
        const auto port = makePrinterPort(setting, dir.path());
        EXPECT_FALSE(ready(*port)) << setting;
        EXPECT_FALSE(port->open()) << setting;
    }
}

// The terminal on the program's standard input, by its own name or another
// one, as a device or as file:, is never a printer; the same terminal is
// one when it is not the program's.
TEST(DevicePrinter, TheTerminalOfStandardInputIsNeverReady) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    const int savedInput = ::dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(::dup2(slave, STDIN_FILENO), STDIN_FILENO);
    test::TempDir dir;
    for (const std::string& setting : {terminal, "file:" + terminal, std::string("/dev/stdin"),
                                       std::string("/proc/self/fd/0")}) {
        const auto port = makePrinterPort(setting, dir.path());
        EXPECT_FALSE(ready(*port)) << setting;
        EXPECT_NE(port->notReadyReason().find("is the program's own terminal"), std::string::npos)
            << setting << ": " << port->notReadyReason();
        EXPECT_FALSE(port->open()) << setting;
        EXPECT_FALSE(port->write("x")) << setting;
    }
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    const auto port = makePrinterPort(terminal, dir.path());
    EXPECT_TRUE(ready(*port)) << "no longer the program's: " << port->notReadyReason();
    char c;
    EXPECT_EQ(::read(master, &c, 1), -1) << "nothing reached the terminal";
    ::close(slave);
    ::close(master);
}

TEST(DevicePrinter, AnotherDeviceIsReadyWhileItCanBeOpened) {
    SettingRun r("/dev/null");
    EXPECT_TRUE(ready(*r.real));
    ASSERT_TRUE(r.menu("4"));
    EXPECT_EQ(r.term.bells().size(), 1u) << "everything taken";
}

TEST(DevicePrinter, AMissingDeviceIsNotReady) {
    SettingRun r("/dev/kavorin-no-such-printer");
    EXPECT_FALSE(ready(*r.real));
    EXPECT_FALSE(r.real->open());
    EXPECT_FALSE(r.real->write("x"));
    EXPECT_TRUE(r.real->close());
    ASSERT_TRUE(r.run(printMenu));
    EXPECT_TRUE(r.term.showed(23, 25, "      Printer not ready   "));
}

TEST(DevicePrinter, ADeviceThatFailsMidwayReportsEachStep) {
    SettingRun r("/dev/full");
    ASSERT_TRUE(ready(*r.real));
    ASSERT_TRUE(r.menu("2"));
    EXPECT_EQ(r.term.bells().size(), 1 + test::stepsOf("2"));
    EXPECT_EQ(r.row(23), std::string(80, ' '));
}

// A printer that stops taking bytes (switched off in the middle of a page)
// fails the write after the stall limit instead of hanging the program.
// The printer is a pseudo-terminal, a character device like a printer's,
// whose other side reads nothing.
TEST(DevicePrinter, APrinterThatTakesNothingFailsTheWriteInsteadOfHanging) {
    const int reader = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::grantpt(reader), 0);
    ASSERT_EQ(::unlockpt(reader), 0);
    const std::filesystem::path device = ::ptsname(reader);
    const auto port = makeDevicePort(device, std::chrono::milliseconds(100));
    EXPECT_TRUE(ready(*port));
    ASSERT_TRUE(port->open());
    EXPECT_TRUE(port->write("fits in the pipe"));
    EXPECT_FALSE(port->write(std::string(4 << 20, 'x'))) << "more than the device holds";
    // Room again in the device, but the printer stalled once this visit: the
    // later steps fail at once rather than each waiting out the limit.
    char buf[65536];
    while (::read(reader, buf, sizeof buf) > 0) {
    }
    EXPECT_FALSE(port->write("after the stall"));
    EXPECT_FALSE(ready(*port)) << "not ready for the rest of the visit";
    EXPECT_TRUE(port->close());
    ASSERT_TRUE(port->open()) << "the next visit tries the printer afresh";
    EXPECT_TRUE(port->write("next visit"));
    EXPECT_TRUE(port->close());
    ::close(reader);
}

TEST(PrinterSetting, WhatIsNotAKnownBackEndIsNeverReady) {
    for (const char* setting : {"lpt1", "LPT1:", "printer", "FILE:x.prn", "Cups:"}) {
        const auto port = makePrinterPort(setting, std::filesystem::temp_directory_path());
        EXPECT_FALSE(ready(*port)) << setting;
        EXPECT_FALSE(port->open()) << setting;
    }
}

TEST(PrinterSetting, ReadFromTheEnvironment) {
    test::TempDir dir;
    ::setenv("KAVORIN_PRINTER", "file:from-env.prn", 1);
    const auto port = makePrinterPort(dir.path());
    ::unsetenv("KAVORIN_PRINTER");
    ASSERT_TRUE(port->open());
    EXPECT_TRUE(port->write("abc"));
    EXPECT_TRUE(port->close());
    EXPECT_EQ(test::readBytes(dir.path() / "from-env.prn"), "abc");
}

TEST(PrinterSetting, UnsetWithNoPrinterDeviceAndNoCupsIsNotReady) {
    if (std::filesystem::exists("/dev/lp0")) GTEST_SKIP() << "this machine has /dev/lp0";
    test::TempDir dir;
    // A CUPS server that is not there: no default queue either.
    ::setenv("CUPS_SERVER", (dir.path() / "no-server.sock").c_str(), 1);
    SettingRun r("");
    EXPECT_FALSE(ready(*r.real));
    ASSERT_TRUE(r.run(printMenu));
    EXPECT_TRUE(r.term.showed(23, 25, "      Printer not ready   "));
    ::unsetenv("CUPS_SERVER");
}

}  // namespace
}  // namespace kavorin
