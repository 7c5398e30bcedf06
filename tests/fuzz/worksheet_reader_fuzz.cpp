// Any bytes at all as a worksheet file. The reader must come through without
// a fault the sanitizers see, report nothing but the end of the file and
// numbers too large, keep texts within their limit, and a worksheet it read
// must save and read back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/records.h"
#include "files/items.h"
#include "files/worksheet_file.h"

namespace {

using namespace kavorin;

std::string fileOf(const Worksheet& w) {
    std::string bytes;
    for (const std::string& line : worksheetLines(w)) bytes += line + "\r\n";
    return bytes;
}

// Reads a worksheet from bytes; the number of reports goes to reports.
Worksheet readFrom(std::string bytes, int& reports) {
    Worksheet w;
    StringItems file(std::move(bytes), [&reports](Failure f) {
        if (f != Failure::EndOfFile && f != Failure::Overflow) std::abort();
        ++reports;
    });
    readWorksheetRecords(w, file);
    return w;
}

bool holdsQuote(const std::string& s) {
    return s.find('"') != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int reports = 0;
    const Worksheet read =
        readFrom(std::string(reinterpret_cast<const char*>(data), size), reports);
    // At most one report per number read, and one per step that meets the end.
    if (reports > 72 + 5) std::abort();
    if (read.clientName.size() > kMaxTextItem || read.clientAddress.size() > kMaxTextItem)
        std::abort();

    // A text with a double quote in it cannot survive being quoted; every
    // other worksheet comes back from its own file.
    if (holdsQuote(read.clientName) || holdsQuote(read.clientAddress)) return 0;
    int again = 0;
    const Worksheet saved = readFrom(fileOf(read), again);
    if (again != 0) std::abort();
    if (saved.clientName != read.clientName || saved.clientAddress != read.clientAddress)
        std::abort();
    // Each figure is now the value of its 7-digit text, which it keeps from
    // then on: saving and opening again changes nothing.
    int third = 0;
    if (!(readFrom(fileOf(saved), third) == saved) || third != 0) std::abort();
    return 0;
}
