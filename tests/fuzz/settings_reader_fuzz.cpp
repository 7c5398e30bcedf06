// Any bytes at all as kavorin.ini. The reader must come through without a
// fault the sanitizers see, report nothing but the end of the file and
// numbers it cannot read, store only finite settings and a bounded fifth
// item; and the settings saved and read back must be stable from the first
// save on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/records.h"
#include "files/items.h"
#include "setup/config_file.h"

namespace {

using namespace kavorin;

Settings readFrom(std::string bytes, int& reports) {
    Settings s;
    StringItems file(std::move(bytes), [&reports](Failure f) {
        if (f != Failure::EndOfFile && f != Failure::Overflow) std::abort();
        ++reports;
    });
    readSettings(s, file);
    return s;
}

bool finite(const Settings& s) {
    return std::isfinite(s.monitorType) && std::isfinite(s.printerType) &&
           std::isfinite(s.maxMortgageRatio) && std::isfinite(s.maxTotalRatio);
}

bool sameNumbers(const Settings& a, const Settings& b) {
    return a.monitorType == b.monitorType && a.printerType == b.printerType &&
           a.maxMortgageRatio == b.maxMortgageRatio && a.maxTotalRatio == b.maxTotalRatio;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int reports = 0;
    const Settings read = readFrom(std::string(reinterpret_cast<const char*>(data), size), reports);
    // One report per number at most, or one for the end of the file.
    if (reports > 5) std::abort();
    if (!finite(read)) std::abort();
    if (read.reservedText.size() > kMaxTextItem) std::abort();

    // The saved line reads back without a report and with an empty fifth
    // item; each number is then the value of its 7-digit text, which the
    // next save writes again unchanged.
    int again = 0;
    const std::string first = settingsLine(read);
    const Settings saved = readFrom(first + "\r\n", again);
    if (again != 0 || !saved.reservedText.empty() || !finite(saved)) std::abort();
    const std::string second = settingsLine(saved);
    int third = 0;
    const Settings savedAgain = readFrom(second + "\r\n", third);
    if (third != 0 || second != settingsLine(savedAgain) || !sameNumbers(saved, savedAgain))
        std::abort();
    // A setting that was already a 7-digit value is written as it was read.
    if (sameNumbers(read, saved) && first != second) std::abort();
    return 0;
}
