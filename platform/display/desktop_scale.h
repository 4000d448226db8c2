// The scale an X11 desktop asks for, as a pure part without Qt or X: X11 desktops say it with
// Xft.dpi in the root window's RESOURCE_MANAGER property (192 at 200 %), and a star is then
// round(dpi / 96) device pixels across.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace display {

// The last Xft.dpi line's value of the resources' text; 0 when there is none or it is no
// positive number. Lines are "NAME:VALUE", blanks around the value ignored.
inline double XftDpi(std::string_view resources) {
    double dpi = 0;
    size_t begin = 0;
    while (begin < resources.size()) {
        size_t end = resources.find('\n', begin);
        if (end == std::string_view::npos) end = resources.size();
        std::string_view line = resources.substr(begin, end - begin);
        begin = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        if (name != "Xft.dpi") continue;
        const std::string value(line.substr(colon + 1));
        char* rest = nullptr;
        const double v = std::strtod(value.c_str(), &rest);
        while (rest != nullptr && (*rest == ' ' || *rest == '\t' || *rest == '\r')) ++rest;
        dpi = rest != value.c_str() && rest != nullptr && *rest == '\0' && std::isfinite(v) && v > 0 ? v : 0;
    }
    return dpi;
}

// round(dpi / 96), from 1 to most; 1 without a dpi.
inline int ScaleOfDpi(double dpi, int most) {
    if (!(dpi > 0)) return 1;
    const double scale = std::round(dpi / 96.0);
    if (scale < 1) return 1;
    return scale > most ? most : static_cast<int>(scale);
}

}  // namespace display
