#include "setup/config_file.h"

#include <string>

#include "console/format.h"
#include "core/context.h"
#include "files/text_file.h"

namespace kavorin {

// The reader and the writer name the file under one spelling, so that both
// find the same file also where two differ only in case (the one of exactly
// this spelling, else the first in byte order); any spelling of the file is
// found when it is the only one.
constexpr std::string_view kReadName = "kavorin.ini";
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
    readSettingsFile(ctx.currentDirectory, ctx.settings, [&ctx](Failure f) { ctx.fail(f); });
}

void readSettingsFile(const std::filesystem::path& directory, Settings& settings,
                      const FailureHandler& onFailure) {
    TextFile file(directory, onFailure);
    file.openForReading(kReadName);
    readSettings(settings, file);
    file.close();
}

void saveSettings(Context& ctx) {
    TextFile file(ctx);
    file.openForWriting(kWriteName);
    file.writeLine(settingsLine(ctx.settings));
    file.close();
}

}  // namespace kavorin
