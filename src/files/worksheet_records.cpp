// The worksheet records through the program's open file, as the save and
// open dialogues call them.
#include "core/context.h"
#include "files/text_file.h"
#include "files/worksheet_file.h"

namespace kavorin {

void writeWorksheetRecords(Context& ctx, TextFile& file) {
    for (const std::string& line : worksheetLines(ctx.worksheet)) file.writeLine(line);
}

void readWorksheetRecords(Context& ctx, TextFile& file) {
    readWorksheetRecords(ctx.worksheet, file);
}

std::optional<Worksheet> readWorksheetFile(const std::filesystem::path& directory,
                                           std::string_view name, const Worksheet& current,
                                           const FailureHandler& onFailure) {
    return readWorksheetFile(findFile(directory, name), current, onFailure);
}

std::optional<Worksheet> readWorksheetFile(const FoundFile& found, const Worksheet& current,
                                           const FailureHandler& onFailure) {
    bool clean = true;
    // The name is looked up already: the directory is never used.
    TextFile file(std::filesystem::path(), [&](Failure f) {
        clean = false;
        onFailure(f);
    });
    file.openForReading(found);
    Worksheet scratch = current;
    readWorksheetRecords(scratch, file);
    file.close();
    if (!clean) return std::nullopt;
    return scratch;
}

}  // namespace kavorin
