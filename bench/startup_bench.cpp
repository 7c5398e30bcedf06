// What a start costs: runs programs in an 80x25 pseudo-terminal and measures
// each up to its first complete frame, the moment it has drawn its screen
// and waits for a key.
//
//   kavorin_startup_bench [--rounds N] KAVORIN BARE
//       KAVORIN and the bare ncursesw program side by side, alternating,
//       and the ratios of their medians.
//   kavorin_startup_bench --directories [--rounds N] KAVORIN
//       KAVORIN started in a directory of 10, 10,000 and 100,000 files.
//
// The first frame is complete when the program blocks reading the terminal
// (/proc/PID/syscall shows read on fd 0, or a poll or select) with all it
// wrote drained; its time is that of the last byte read. At that moment the
// peak and current resident set and its anonymous part (/proc/PID/status)
// and the shared libraries mapped (/proc/PID/maps) are taken; the CPU time
// is the program's own (user + system, from wait4) up to then. The anonymous
// part (heap, stack, and the pages of libraries it wrote to) is what only
// this process can have; the rest of the resident set is pages of files,
// shared with every process that maps the same library.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Start {
    double frameMs = 0;   // from fork to the last byte of the first frame
    double cpuMs = 0;     // the program's CPU time up to then
    long peakKb = 0;      // VmHWM
    long residentKb = 0;  // VmRSS
    long anonKb = 0;      // RssAnon
    int libraries = 0;    // shared objects mapped
    std::size_t bytes = 0;
    bool ok = false;
};

long statusField(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

int librariesMapped(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> objects;
    for (std::string line; std::getline(in, line);) {
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        const std::string name = fs::path(path).filename().string();
        const std::size_t so = name.find(".so");
        if (so != std::string::npos && (so + 3 == name.size() || name[so + 3] == '.'))
            objects.insert(path);
    }
    return static_cast<int>(objects.size());
}

// Whether the process is blocked waiting for terminal input.
bool waitingForInput(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, arg0;
    if (!(in >> number >> arg0)) return false;
    if (number == "running") return false;
    const long n = std::atol(number.c_str());
    constexpr long kRead = 0, kPoll = 7, kSelect = 23, kPselect6 = 270, kPpoll = 271;
    if (n == kRead) return arg0 == "0x0";
    return n == kPoll || n == kSelect || n == kPselect6 || n == kPpoll;
}

std::size_t drain(int master) {
    char buffer[65536];
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) return total;
        total += static_cast<std::size_t>(n);
    }
}

Start startOnce(const std::string& program, const fs::path& directory) {
    Start s;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const auto begin = Clock::now();
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return s;
    if (pid == 0) {
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::unsetenv("LC_ALL");
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    auto lastByte = begin;
    const auto giveUp = begin + std::chrono::seconds(10);
    while (Clock::now() < giveUp) {
        pollfd p{master, POLLIN, 0};
        const timespec wait{0, 50'000};
        ::ppoll(&p, 1, &wait, nullptr);
        if (const std::size_t n = drain(master)) {
            s.bytes += n;
            lastByte = Clock::now();
            continue;
        }
        if (p.revents & (POLLHUP | POLLERR)) break;  // it ended before waiting
        if (s.bytes == 0 || !waitingForInput(pid)) continue;
        // Blocked: whatever it wrote before blocking is in the terminal now.
        if (const std::size_t n = drain(master)) {
            s.bytes += n;
            lastByte = Clock::now();
            continue;
        }
        s.peakKb = statusField(pid, "VmHWM");
        s.residentKb = statusField(pid, "VmRSS");
        s.anonKb = statusField(pid, "RssAnon");
        s.libraries = librariesMapped(pid);
        s.frameMs = std::chrono::duration<double, std::milli>(lastByte - begin).count();
        s.ok = true;
        break;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ::close(master);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    s.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    return s;
}

template <typename Field>
double median(const std::vector<Start>& runs, Field field) {
    std::vector<double> v;
    for (const Start& s : runs) v.push_back(static_cast<double>(field(s)));
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Summary {
    double frameMs, cpuMs, peakKb, residentKb, anonKb, libraries, bytes;
};

Summary summarize(const std::vector<Start>& runs) {
    return {median(runs, [](const Start& s) { return s.frameMs; }),
            median(runs, [](const Start& s) { return s.cpuMs; }),
            median(runs, [](const Start& s) { return s.peakKb; }),
            median(runs, [](const Start& s) { return s.residentKb; }),
            median(runs, [](const Start& s) { return s.anonKb; }),
            median(runs, [](const Start& s) { return s.libraries; }),
            median(runs, [](const Start& s) { return s.bytes; })};
}

void printRow(const char* name, const Summary& m) {
    std::printf("%-22s %9.2f %9.2f %9.0f %9.0f %9.0f %6.0f %7.0f\n", name, m.frameMs, m.cpuMs,
                m.peakKb, m.residentKb, m.anonKb, m.libraries, m.bytes);
}

void printHeader() {
    std::printf("%-22s %9s %9s %9s %9s %9s %6s %7s\n", "medians", "frame ms", "cpu ms", "peak kB",
                "rss kB", "anon kB", "libs", "bytes");
}

bool collect(std::vector<Start>& into, const std::string& program, const fs::path& directory) {
    const Start s = startOnce(program, directory);
    if (!s.ok) {
        std::fprintf(stderr, "%s never waited for a key\n", program.c_str());
        return false;
    }
    into.push_back(s);
    return true;
}

fs::path makeDirectory(const fs::path& parent, int files) {
    const fs::path dir = parent / ("files-" + std::to_string(files));
    fs::create_directories(dir);
    std::ofstream(dir / "kavorin.ini") << "0,0,28,36,\"\"\r\n";
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "client%06d.kvr", i);
        std::ofstream(dir / name);
    }
    return dir;
}

int sideBySide(const std::string& kavorin, const std::string& bare, int rounds,
               const fs::path& work) {
    std::vector<Start> a, b;
    const fs::path desk = work / "desk";
    fs::create_directories(desk);
    std::ofstream(desk / "kavorin.ini") << "0,0,28,36,\"\"\r\n";
    for (int round = 0; round < rounds; ++round) {
        // Alternating, and each second round the other first, so that both
        // see the same machine.
        const bool kavorinFirst = round % 2 == 0;
        if (!collect(kavorinFirst ? a : b, kavorinFirst ? kavorin : bare, desk)) return 1;
        if (!collect(kavorinFirst ? b : a, kavorinFirst ? bare : kavorin, desk)) return 1;
    }
    const Summary ka = summarize(a), ba = summarize(b);
    std::printf("start-up to the first frame, %d runs each, 80x25 pty, TERM=xterm-256color\n",
                rounds);
    printHeader();
    printRow("kavorin", ka);
    printRow("bare ncursesw", ba);
    std::printf(
        "ratio kavorin / bare: first frame %.2fx, cpu %.2fx, peak RSS %.2fx, RSS %.2fx, "
        "anon %.2fx; shared libraries %.0f vs %.0f\n",
        ka.frameMs / ba.frameMs, ka.cpuMs / ba.cpuMs, ka.peakKb / ba.peakKb,
        ka.residentKb / ba.residentKb, ka.anonKb / ba.anonKb, ka.libraries, ba.libraries);
    return 0;
}

int directories(const std::string& kavorin, int rounds, const fs::path& work) {
    std::printf("start-up to the first frame in a directory of N files, %d runs each\n", rounds);
    printHeader();
    for (const int files : {10, 10'000, 100'000}) {
        const fs::path dir = makeDirectory(work, files);
        std::vector<Start> runs;
        for (int round = 0; round < rounds; ++round)
            if (!collect(runs, kavorin, dir)) return 1;
        printRow(("kavorin, " + std::to_string(files) + " files").c_str(), summarize(runs));
        fs::remove_all(dir);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 21;
    bool inDirectories = false;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--directories")
            inDirectories = true;
        else
            programs.push_back(fs::absolute(arg).string());
    }
    if (programs.size() != (inDirectories ? 1u : 2u)) {
        std::fprintf(stderr,
                     "usage: %s [--rounds N] KAVORIN BARE\n"
                     "       %s --directories [--rounds N] KAVORIN\n",
                     argv[0], argv[0]);
        return 2;
    }
    char pattern[] = "/tmp/kavorin-startup.XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path work = pattern;
    const int result = inDirectories ? directories(programs[0], rounds, work)
                                     : sideBySide(programs[0], programs[1], rounds, work);
    fs::remove_all(work);
    return result;
}
