#pragma once
// The printer port: what the print menu needs of a printer, in place of the PC's
// printer service and its "LPT1:" device. Two operations: the status word, judged
// by the menu's own readiness rule, and a byte channel open for one visit of the
// menu. The back ends (a Linux printer device, a CUPS queue, a file) hide how the
// bytes reach paper; the pages never know which one they write to.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kavorin {

// The bits of the PC printer port's status byte.
namespace printer_status {
inline constexpr std::uint8_t kNotBusy = 0x80;
inline constexpr std::uint8_t kAcknowledge = 0x40;
inline constexpr std::uint8_t kOutOfPaper = 0x20;
inline constexpr std::uint8_t kSelected = 0x10;
inline constexpr std::uint8_t kIoError = 0x08;
inline constexpr std::uint8_t kTimeOut = 0x01;

// What a back end answers when it knows no finer detail. Each one is judged by
// the readiness rule as its name says: the first accepted, the others refused.
inline constexpr std::uint8_t kReady = kNotBusy | kSelected;        // 0x90
inline constexpr std::uint8_t kPaperOut = kOutOfPaper | kSelected;  // 0x30, busy
inline constexpr std::uint8_t kOffline = kIoError;                  // 0x08, busy, not selected
}  // namespace printer_status

// The status word of a status byte: the byte high, the 0 of the request low.
constexpr std::uint16_t statusWord(std::uint8_t statusByte) {
    return static_cast<std::uint16_t>(statusByte << 8);
}

class PrinterPort {
  public:
    virtual ~PrinterPort() = default;

    // The status word: the PC status byte in the high byte, 0 in the low byte.
    virtual std::uint16_t status() = 0;

    // The byte channel. Each call is one step and says whether it worked; the
    // caller reports a failed step. A write on a channel that is not open fails;
    // closing a channel that is not open does nothing and is no failure.
    virtual bool open() = 0;
    virtual bool write(std::string_view bytes) = 0;
    virtual bool close() = 0;

    // Why the last status read not ready, in a few words, where the back end
    // can tell more than "not ready": the module that could not be loaded
    // and the loader's reason, a path that is no device. Empty otherwise.
    virtual std::string notReadyReason() { return {}; }
};

// The port that KAVORIN_PRINTER names (see makePrinterPort below).
std::unique_ptr<PrinterPort> makePrinterPort(const std::filesystem::path& directory);

// The port a setting names:
//   "/dev/..."     a printer device (status from the driver of a parallel port)
//   "cups:QUEUE"   a CUPS queue, "cups:" the default queue (raw jobs)
//   "file:PATH"    the bytes appended to a file; a relative PATH is taken from directory
//   "pdf:PATH"     the pages of each visit drawn as a PDF in PATH (reports/pdf_port.h)
//   ""             /dev/lp0 when it exists, else the CUPS default queue, else not ready
// Anything else is a printer that is never ready.
std::unique_ptr<PrinterPort> makePrinterPort(std::string_view setting,
                                             const std::filesystem::path& directory);

// A device that takes no bytes for stallLimit (a printer switched off in the
// middle of a page) fails the write rather than hanging the program.
std::unique_ptr<PrinterPort> makeDevicePort(
    std::filesystem::path device, std::chrono::milliseconds stallLimit = std::chrono::seconds(10));
std::unique_ptr<PrinterPort> makeFilePort(std::filesystem::path file);
// queue empty: the default queue. Nothing of CUPS is loaded until the first
// status; without the module cups.so or libcups, a port never ready.
std::unique_ptr<PrinterPort> makeCupsPort(std::string queue);
std::unique_ptr<PrinterPort> makeOfflinePort(std::string reason);

// Whether CUPS printing can be loaded (the module cups.so and libcups).
bool cupsAvailable();
// Whether CUPS has a default queue (false where CUPS cannot be loaded).
bool cupsHasDefaultQueue();

// The PC status byte of a parallel port's status register as the Linux driver
// reads it: busy, out of paper and selected mean the same; acknowledge and
// error are inverted.
constexpr std::uint8_t pcStatusFromParallel(int raw) {
    return static_cast<std::uint8_t>((raw & 0xF8) ^ 0x48);
}

}  // namespace kavorin
