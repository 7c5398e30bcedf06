#pragma once
// The printer back ends that need a big library (CUPS, cairo) are loadable
// modules, so that a start of the program that never prints pays nothing for
// them. Each module exports one C function, named below, that returns its
// table; the program checks the table's version and size before it uses
// anything in it, and refuses a module built for another version.
//
// A module is opened the first time its printer's status is asked and stays
// loaded for the life of the program. Where it, or a library it needs, is
// missing, its printer is simply not ready.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kavorin {

// Changes whenever a table below changes.
inline constexpr int kPrinterModuleVersion = 2;

// The tables hold only C types (numbers, byte strings, opaque handles and
// functions of them) and no exception leaves a module: program and module
// need not share a C++ runtime, so the program may carry its own.
extern "C" {

// How every table begins.
struct PrinterModuleHeader {
    int version;       // kPrinterModuleVersion as the module was built
    std::size_t size;  // the size of the whole table as the module was built
};

// The module cups.so: CUPS queues. A queue is a handle the module made; each
// call is one operation of reports/printer_port.h on it (1 for true).
struct CupsModule {
    PrinterModuleHeader header;
    void* (*openQueue)(const char* queue);  // empty: the default queue; null when out of memory
    std::uint16_t (*status)(void* queue);
    int (*open)(void* queue);
    int (*write)(void* queue, const char* bytes, std::size_t length);
    int (*close)(void* queue);
    void (*release)(void* queue);
    int (*hasDefaultQueue)();
};

// Where the PDF goes, a piece at a time; 1 when the piece was written.
using PdfWriter = int (*)(void* closure, const unsigned char* data, std::size_t length);

// The module pdf.so: the drawing of printed sheets as a PDF.
struct PdfModule {
    PrinterModuleHeader header;
    // sheetCount sheets; sheet i has lineCounts[i] lines, taken in order from
    // lines, each line its characters from column 1 as UTF-8 text. 1 when the
    // PDF was drawn and every piece written.
    int (*drawPdf)(const char* const* lines, const std::size_t* lineCounts, std::size_t sheetCount,
                   PdfWriter write, void* closure);
};

}  // extern "C"

inline constexpr const char* kCupsModuleFile = "cups.so";
inline constexpr const char* kCupsModuleEntry = "kavorin_cups_module";
inline constexpr const char* kPdfModuleFile = "pdf.so";
inline constexpr const char* kPdfModuleEntry = "kavorin_pdf_module";

// Where modules are looked for: the directory KAVORIN_MODULE_DIR names, alone,
// when it is set (and the program does not run set-user-id or set-group-id);
// otherwise beside the program, as installed (BIN/../lib/kavorin) and in the
// build tree (the program's own directory, lib/kavorin).
std::vector<std::filesystem::path> moduleDirectories();

// The table of a module: the file opened from the first of directories that
// holds it, its entry point called, its version and size checked. Null when
// no directory has it, it or its directory (also where a link leads) is not
// owned by root or the user the program runs as or may be written by its
// group or anyone, it cannot be loaded (a library it needs is missing), or it
// is of another version; then error says why. A module once loaded is never
// unloaded.
const void* loadPrinterModule(const std::vector<std::filesystem::path>& directories,
                              const char* file, const char* entry, std::size_t size,
                              std::string* error = nullptr);

// The two modules, loaded from moduleDirectories() on first use. A module that
// could not be loaded is tried again at the next call (a package installed
// while the program runs is found at the next visit of the print menu).
// Where one cannot be loaded, why says why (the error of loadPrinterModule).
const CupsModule* cupsModule(std::string* why = nullptr);
const PdfModule* pdfModule(std::string* why = nullptr);

}  // namespace kavorin
