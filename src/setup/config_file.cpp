#include "setup/config_file.h"

#include <string>

#include "console/format.h"
#include "core/context.h"
#include "files/text_file.h"

namespace kavorin {

// The reader opens the file under one spelling and the writer under another;
// names are matched without regard to case, so both are the same file.
constexpr std::string_view kReadName = "kavorin.Ini";
constexpr std::string_view kWriteName = "kavorin.ini";

void loadSettings(Context& ctx) {
    Settings& s = ctx.settings;
    TextFile file(ctx);
    file.openForReading(kReadName);
    // One read step of five items; whatever follows them is never read.
    file.readItems({numberItem(s.monitorType), numberItem(s.printerType),
                    numberItem(s.maxMortgageRatio), numberItem(s.maxTotalRatio),
                    textItem(s.reservedText)});
    file.close();
}

void saveSettings(Context& ctx) {
    const Settings& s = ctx.settings;
    TextFile file(ctx);
    file.openForWriting(kWriteName);
    // The fifth item is always written empty, whatever was read at start-up.
    file.writeLine(numberText(s.monitorType) + "," + numberText(s.printerType) + "," +
                   numberText(s.maxMortgageRatio) + "," + numberText(s.maxTotalRatio) + ",\"\"");
    file.close();
}

}  // namespace kavorin
