/*
 * Picks the monochrome or the colour scheme from the settings and replaces all four styles
 * together.
 */
#include "core/records.h"

namespace kavorin {

void chooseColorScheme(const Settings& settings, ColorScheme& colors) {
    using enum Color;
    constexpr bool kBlinking = true;
    // Either condition is enough: noColor gives monochrome even when monitorType is 0. Only the
    // alert style blinks.
    if (settings.monitorType > 0 || settings.noColor) {
        colors = ColorScheme{.normal = {White, Black},
                             .bar = {Black, White},
                             .field = {Black, White},
                             .alert = {White, Black, kBlinking}};
    } else {
        colors = ColorScheme{.normal = {Yellow, Blue},
                             .bar = {White, Red},
                             .field = {Blue, White},
                             .alert = {Yellow, Blue, kBlinking}};
    }
}

}  // namespace kavorin
