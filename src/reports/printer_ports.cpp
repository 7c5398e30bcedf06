// The printer back ends that need nothing beyond Linux itself: a printer
// device, a file that collects the bytes, a printer that is never there, and
// the choice among them by KAVORIN_PRINTER.
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/write_all.h"
#include "reports/pdf_port.h"
#include "reports/printer_port.h"

namespace kavorin {
namespace {

using namespace printer_status;

// The character-device major number of the parallel printer driver.
constexpr unsigned kParallelMajor = 6;

bool closeChecked(int& fd) {
    if (fd < 0) return true;
    const int result = ::close(fd);
    fd = -1;
    // A close interrupted by a signal has still released the descriptor on Linux.
    return result == 0 || errno == EINTR;
}

// /dev/tty: whichever terminal the program runs in.
constexpr unsigned kTtyMajor = 5;
constexpr unsigned kTtyMinor = 0;

// The terminal the program itself runs in, by any name (/dev/tty, its
// /dev/pts/N, /dev/stdout): pages sent there would land over the screen.
bool isOwnTerminal(const struct stat& st) {
    if (!S_ISCHR(st.st_mode)) return false;
    if (major(st.st_rdev) == kTtyMajor && minor(st.st_rdev) == kTtyMinor) return true;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        struct stat own {};
        if (::isatty(fd) && ::fstat(fd, &own) == 0 && S_ISCHR(own.st_mode) &&
            own.st_rdev == st.st_rdev)
            return true;
    }
    return false;
}

// Why a file or device may not be printed to, or nothing when it may: the
// kinds a target may be, never the program's own terminal, and read-only (no
// write bit for anyone), which is refused even to the superuser, whom the
// system itself would let write.
std::string refusal(const std::filesystem::path& path, const struct stat& st, bool fileAllowed) {
    if (isOwnTerminal(st)) return path.string() + " is the program's own terminal";
    if (S_ISCHR(st.st_mode) || (fileAllowed && S_ISREG(st.st_mode)))
        return (st.st_mode & 0222) == 0 ? path.string() + " is read-only" : std::string();
    if (S_ISDIR(st.st_mode)) return path.string() + " is a directory";
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return path.string() + " is a pipe or socket, not a file";
    return path.string() + (fileAllowed ? " is not a file" : " is not a printer device");
}

// Why a write to path failed, as writeAll left errno: a printer that took no
// bytes for the stall limit, or the system's own reason (a full disk).
std::string writeFailure(const std::filesystem::path& path) {
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK)
        return path.string() + ": took no bytes for too long";
    return path.string() + ": " + std::strerror(error != 0 ? error : EIO);
}

// A device or a file held open by its descriptor for one visit of the
// print menu. Once a write has failed or stalled, the printer is not ready
// for the rest of the visit: the later steps fail at once (each still
// reported) instead of each trying or waiting out the stall limit again, and
// its status says so (the print menu sends no further page); reason_ says why.
class DescriptorPort : public PrinterPort {
  public:
    ~DescriptorPort() override { closeChecked(fd_); }

    bool write(std::string_view bytes) override {
        if (fd_ < 0 || failed_) return false;
        if (writeAll(fd_, bytes, stallLimit_)) return true;
        failed_ = true;
        reason_ = writeFailure(target());
        return false;
    }

    // The visit is over: the next one tries the printer afresh.
    bool close() override {
        failed_ = false;
        return closeChecked(fd_);
    }
    std::string notReadyReason() override { return reason_; }

  protected:
    explicit DescriptorPort(std::chrono::milliseconds stallLimit) : stallLimit_(stallLimit) {}
    // The device or the file, as the reason of a failed write names it.
    virtual const std::filesystem::path& target() const = 0;

    int fd_ = -1;
    bool failed_ = false;
    std::string reason_;

  private:
    std::chrono::milliseconds stallLimit_;
};

// A Linux printer device: a character device (a link to one is followed),
// never anything else, so that a mistyped path cannot append pages to a
// file. A parallel port reports its status register through the driver;
// any other device (a USB printer, /dev/null) counts as ready while it can
// be opened for writing.
class DevicePort : public DescriptorPort {
  public:
    DevicePort(std::filesystem::path device, std::chrono::milliseconds stallLimit)
        : DescriptorPort(stallLimit), device_(std::move(device)) {}

    std::uint16_t status() override {
        if (failed_) return statusWord(kOffline);  // reason_ says why the write failed
        reason_.clear();
        // Non-blocking, so that the parallel driver does not refuse or wait
        // on a printer that is off line: the status register tells that.
        const int fd = openDevice(O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return statusWord(kOffline);
        std::uint8_t byte = kReady;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            byte = kOffline;
        } else if (major(st.st_rdev) == kParallelMajor) {
            int raw = 0;
            byte = ::ioctl(fd, LPGETSTATUS, &raw) == 0 ? pcStatusFromParallel(raw) : kOffline;
        }
        ::close(fd);
        return statusWord(byte);
    }

    bool open() override {
        if (fd_ >= 0) return true;
        failed_ = false;
        fd_ = openDevice(O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        return fd_ >= 0;
    }

  private:
    const std::filesystem::path& target() const override { return device_; }

    // The device opened as flags say, once it is known to be a character
    // device that someone may write; -1 (and the reason) otherwise. The
    // path is looked at again through the opened file, which is what the
    // bytes would reach.
    int openDevice(int flags) {
        struct stat st {};
        if (::stat(device_.c_str(), &st) != 0) {
            reason_ = device_.string() + ": " + std::strerror(errno);
            return -1;
        }
        if (reason_ = refusal(device_, st, false); !reason_.empty()) return -1;
        const int fd = ::open(device_.c_str(), flags);
        if (fd < 0) {
            reason_ = device_.string() + ": " + std::strerror(errno);
            return -1;
        }
        if (::fstat(fd, &st) != 0 || !(reason_ = refusal(device_, st, false)).empty()) {
            if (reason_.empty()) reason_ = device_.string() + ": " + std::strerror(errno);
            ::close(fd);
            return -1;
        }
        return fd;
    }

    std::filesystem::path device_;
};

// A worksheet (NAME.kvr in any spelling, also where a link leads) is never
// the file of a printer, as it is never a printer device: pages appended to
// it, or a PDF in its place, would spoil it.
std::string worksheetRefusal(const std::filesystem::path& file) {
    auto isWorksheet = [](const std::filesystem::path& p) {
        std::string ext = p.extension().string();
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return ext == ".kvr";
    };
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(file, ec);
    if (isWorksheet(file) || (!ec && isWorksheet(real)))
        return file.string() + " is a worksheet, not a file for printed pages";
    return {};
}

// A file that collects the bytes, appended at its end; ready while it can be
// written (or, before it exists, created in its directory) and is not
// read-only. A character device (/dev/null) may stand in for the file; a
// pipe or socket, which would take the bytes somewhere else or wait for a
// reader, may not.
class FilePort : public DescriptorPort {
  public:
    explicit FilePort(std::filesystem::path file)
        : DescriptorPort(std::chrono::seconds(10)), file_(std::move(file)) {}

    std::uint16_t status() override { return statusWord(writable() ? kReady : kOffline); }

    bool open() override {
        if (fd_ >= 0) return true;
        failed_ = false;
        if (file_.empty() || readOnly() || !worksheetRefusal(file_).empty()) return false;
        struct stat st {};
        if (::stat(file_.c_str(), &st) == 0 && !refusal(file_, st, true).empty()) return false;
        fd_ = ::open(file_.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd_ < 0) return false;
        if (::fstat(fd_, &st) != 0 || !refusal(file_, st, true).empty()) {
            closeChecked(fd_);
            return false;
        }
        return true;
    }

  private:
    const std::filesystem::path& target() const override { return file_; }

    std::filesystem::path directory() const {
        std::filesystem::path dir = file_.parent_path();
        return dir.empty() ? "." : dir;
    }

    // Read-only means no write bit for anyone, on the file or, before it
    // exists, on its directory: then nothing is written, even by the
    // superuser, whom the system itself would let through (as a save refuses).
    bool readOnly() const {
        struct stat st {};
        if (::stat(file_.c_str(), &st) == 0) return (st.st_mode & 0222) == 0;
        return errno == ENOENT && ::stat(directory().c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
    }

    bool writable() {
        if (failed_) return false;  // reason_ says why the write failed
        reason_.clear();
        if (file_.empty()) return false;
        if (reason_ = worksheetRefusal(file_); !reason_.empty()) return false;
        if (readOnly()) {
            reason_ = file_.string() + " is read-only";
            return false;
        }
        struct stat st {};
        if (::stat(file_.c_str(), &st) == 0) {
            if (reason_ = refusal(file_, st, true); !reason_.empty()) return false;
            const int fd =
                ::open(file_.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                reason_ = file_.string() + ": " + std::strerror(errno);
                return false;
            }
            ::close(fd);
            return true;
        }
        if (errno != ENOENT) {
            reason_ = file_.string() + ": " + std::strerror(errno);
            return false;
        }
        const std::filesystem::path dir = directory();
        const bool usable = ::stat(dir.c_str(), &st) == 0 &&
                            (S_ISDIR(st.st_mode) || (errno = ENOTDIR, false)) &&
                            ::access(dir.c_str(), W_OK | X_OK) == 0;
        if (!usable) reason_ = dir.string() + ": " + std::strerror(errno);
        return usable;
    }

    std::filesystem::path file_;
};

// No printer at all: never ready, and nothing can be sent.
class OfflinePort : public PrinterPort {
  public:
    explicit OfflinePort(std::string reason) : reason_(std::move(reason)) {}
    std::uint16_t status() override { return statusWord(kOffline); }
    bool open() override { return false; }
    bool write(std::string_view) override { return false; }
    bool close() override { return true; }
    std::string notReadyReason() override { return reason_; }

  private:
    std::string reason_;
};

// The printer when none is named: /dev/lp0 when it is there, else the CUPS
// default queue, else none. Chosen afresh at each status query, so a printer
// plugged in or set up while the program runs is found at the next visit.
class AutomaticPort : public PrinterPort {
  public:
    std::uint16_t status() override {
        // During a visit the printer chosen at its start stays the printer.
        if (open_ && chosen_) return chosen_->status();
        std::error_code ec;
        if (std::filesystem::exists(kParallelDevice, ec))
            chosen_ = makeDevicePort(kParallelDevice);
        else if (cupsHasDefaultQueue())
            chosen_ = makeCupsPort("");
        else
            chosen_ = makeOfflinePort(std::string(kParallelDevice) +
                                      " is not there and CUPS has no default queue");
        return chosen_->status();
    }
    bool open() override { return open_ = chosen_ && chosen_->open(); }
    bool write(std::string_view bytes) override { return chosen_ && chosen_->write(bytes); }
    bool close() override {
        open_ = false;
        return !chosen_ || chosen_->close();
    }
    std::string notReadyReason() override { return chosen_ ? chosen_->notReadyReason() : ""; }

  private:
    static constexpr const char* kParallelDevice = "/dev/lp0";
    std::unique_ptr<PrinterPort> chosen_;
    bool open_ = false;
};

}  // namespace

std::unique_ptr<PrinterPort> makeDevicePort(std::filesystem::path device,
                                            std::chrono::milliseconds stallLimit) {
    return std::make_unique<DevicePort>(std::move(device), stallLimit);
}

std::unique_ptr<PrinterPort> makeFilePort(std::filesystem::path file) {
    return std::make_unique<FilePort>(std::move(file));
}

std::unique_ptr<PrinterPort> makeOfflinePort(std::string reason) {
    return std::make_unique<OfflinePort>(std::move(reason));
}

std::unique_ptr<PrinterPort> makePrinterPort(std::string_view setting,
                                             const std::filesystem::path& directory) {
    constexpr std::string_view kCups = "cups:";
    constexpr std::string_view kFile = "file:";
    constexpr std::string_view kPdf = "pdf:";
    if (setting.empty()) return std::make_unique<AutomaticPort>();
    if (setting.starts_with('/')) return makeDevicePort(std::filesystem::path(setting));
    if (setting.starts_with(kCups)) return makeCupsPort(std::string(setting.substr(kCups.size())));
    if (setting.starts_with(kFile)) {
        const std::filesystem::path file(setting.substr(kFile.size()));
        if (file.empty()) return makeOfflinePort("file: names no file");
        return makeFilePort(file.is_absolute() ? file : directory / file);
    }
    if (setting.starts_with(kPdf)) {
        const std::filesystem::path file(setting.substr(kPdf.size()));
        if (file.empty()) return makeOfflinePort("pdf: names no file");
        const std::filesystem::path pdf = file.is_absolute() ? file : directory / file;
        if (std::string why = worksheetRefusal(pdf); !why.empty()) return makeOfflinePort(why);
        return makePdfPort(pdf);
    }
    return makeOfflinePort(
        "not a printer: a device path starting with /, cups:QUEUE, cups:, file:PATH or pdf:PATH");
}

std::unique_ptr<PrinterPort> makePrinterPort(const std::filesystem::path& directory) {
    const char* setting = std::getenv("KAVORIN_PRINTER");
    return makePrinterPort(setting ? std::string_view(setting) : std::string_view(), directory);
}

}  // namespace kavorin
