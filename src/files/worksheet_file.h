#pragma once
// The worksheet file: five lines of CP437 text, each ended by CR LF. Lines 1
// to 4 hold 18 numbers each (the monthly budget; the funds; ownership cost
// and loan; 18 reserved zeros), line 5 holds 8 quoted texts (name, address,
// six reserved). No header, no version, no checksum.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_names.h"
#include "files/items.h"

namespace kavorin {

struct Context;
struct Worksheet;
class TextFile;

// A name or address as a worksheet file holds it. The file quotes its texts
// and has no way to escape a double quote inside one, so each double quote
// becomes an apostrophe: the save writes SMITH "JR" as "SMITH 'JR'", and the
// reader (files/items.h) makes the same of a double quote that a file written
// by hand holds in an unquoted text, so that a name opened, saved, exported
// and imported is the same name.
std::string worksheetText(std::string_view text);

// The five lines of a worksheet as they stand in the file, without their CR LF.
std::array<std::string, 5> worksheetLines(const Worksheet& ws);

// Five read steps into the Worksheet, each value stored as soon as it is
// read; nothing is recomputed afterwards.
void readWorksheetRecords(Context& ctx, TextFile& file);
void readWorksheetRecords(Worksheet& ws, ItemSource& file);

// Writes ws as the worksheet file `file` (a name already looked up,
// files/file_names.h): open, five lines, close, each a step of its own. The
// old file stays whole until the close has put the new one in its place.
// afterOpen runs between the open and the first line (the save shows its
// notice there). Every failure goes to onFailure as it happens; true when no
// step failed. The save and the import both write through here.
bool writeWorksheetFile(const FoundFile& file, const Worksheet& ws, const FailureHandler& onFailure,
                        const std::function<void()>& afterOpen = {});

// Opens, reads and closes the worksheet file `name` (looked up from directory
// in any spelling) into a scratch copy of `current`. Every failure goes to
// onFailure as it happens; the worksheet read comes back only when no step
// failed, so a damaged or foreign file never leaves a mix of two worksheets.
std::optional<Worksheet> readWorksheetFile(const std::filesystem::path& directory,
                                           std::string_view name, const Worksheet& current,
                                           const FailureHandler& onFailure);
// The same for a name already looked up (files/file_names.h).
std::optional<Worksheet> readWorksheetFile(const FoundFile& file, const Worksheet& current,
                                           const FailureHandler& onFailure);

}  // namespace kavorin
