#pragma once
// kavorin.ini: the four settings kept between runs, one line of five items.
#include <filesystem>
#include <string>

#include "console/failure.h"

namespace kavorin {
struct Context;
struct Settings;
class ItemSource;

// Reads the settings at start-up, before any screen is drawn.
void loadSettings(Context& ctx);

// The same read into settings from the kavorin.ini of directory, every
// failure going to onFailure: what the command line uses without a screen.
void readSettingsFile(const std::filesystem::path& directory, Settings& settings,
                      const FailureHandler& onFailure);

// Rewrites the file from the settings; the old file stays whole if any step fails.
void saveSettings(Context& ctx);

// The one read step of the file: four numbers and a text; whatever follows
// them is never read.
void readSettings(Settings& settings, ItemSource& file);

// The line the file holds, without its CR LF. The fifth item is always
// written empty, whatever was read at start-up.
std::string settingsLine(const Settings& settings);
}  // namespace kavorin
