#include "core/records.h"

namespace kavorin {

void chooseColorScheme(const Settings& settings, ColorScheme& colors) {
    if (settings.monitorType > 0 || settings.noColor) {
        colors = ColorScheme{{7, 0}, {0, 7}, {0, 7}, 23};
    } else {
        colors = ColorScheme{{14, 1}, {7, 4}, {1, 7}, 30};
    }
}

}  // namespace kavorin
