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

void readSettings(Settings& s, ItemSource& file) {
    file.readItems({numberItem(s.monitorType), numberItem(s.printerType),
                    numberItem(s.maxMortgageRatio), numberItem(s.maxTotalRatio),
                    textItem(s.reservedText)});
}

std::string settingsLine(const Settings& s) {
    return numberText(s.monitorType) + "," + numberText(s.printerType) + "," +
           numberText(s.maxMortgageRatio) + "," + numberText(s.maxTotalRatio) + ",\"\"";
}

void loadSettings(Context& ctx) {
    TextFile file(ctx);
    file.openForReading(kReadName);
    readSettings(ctx.settings, file);
    file.close();
}

void saveSettings(Context& ctx) {
    TextFile file(ctx);
    file.openForWriting(kWriteName);
    file.writeLine(settingsLine(ctx.settings));
    file.close();
}

}  // namespace kavorin
