// Any bytes at all as the JSON of --import. The import must come through
// without a fault the sanitizers see, however deep the input nests, and
// refuse with a message or give a worksheet that a worksheet file can hold:
// texts within their limit, without a NUL or a double quote, that come back
// from the file as they are; finite figures; and its own export imports as
// the same worksheet again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cli/worksheet_json.h"
#include "core/records.h"
#include "files/items.h"
#include "files/worksheet_file.h"
#include "support/worksheet_amounts.h"

namespace {

using namespace kavorin;

bool keepable(const std::string& text) {
    return text.size() <= kMaxTextItem && text.find('\0') == std::string::npos &&
           text.find('"') == std::string::npos;
}

bool finite(Worksheet w) {
    auto all = [](const auto& amounts) {
        for (const float v : amounts)
            if (!std::isfinite(v)) return false;
        return true;
    };
    for (const float* v : test::singleAmounts(w))
        if (!std::isfinite(*v)) return false;
    return all(w.fundItems) && all(w.incomeItems) && all(w.expenseItems) && all(w.spareAmounts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<Worksheet> w = worksheetFromJson(text, error);
    if (!w) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!keepable(w->clientName) || !keepable(w->clientAddress) || !finite(*w)) std::abort();

    // The texts come back from the worksheet file unchanged.
    std::string file;
    for (const std::string& line : worksheetLines(*w)) file += line + "\r\n";
    Worksheet read;
    StringItems items(std::move(file), [](Failure) { std::abort(); });
    readWorksheetRecords(read, items);
    if (read.clientName != w->clientName || read.clientAddress != w->clientAddress) std::abort();

    // The export of what was imported imports as the same worksheet.
    const std::string exported = worksheetJson("x.kvr", *w, DerivedFigures{}).dump();
    const std::optional<Worksheet> again = worksheetFromJson(exported, error);
    if (!again || !(*again == *w)) std::abort();
    return 0;
}
