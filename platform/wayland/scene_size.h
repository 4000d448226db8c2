// The size of one output's scene, from what the compositor told: the surface in logical pixels,
// its buffers in device pixels, and the whole number of device pixels a saver pixel takes. Pure,
// so that the unit tests reach it (tests/unit/scene_size_test.cpp).
//   The surface takes the size the configure gives; a configure of 0x0 leaves it to the client,
//     which takes the output's logical size (xdg_output), never a guess from the mode (at a
//     fractional scale the mode over the integer scale is not what the compositor lays out).
//     Only where the compositor offers no xdg_output, the mode over its integer scale.
//   With a viewport the buffers hold device pixels and are shown at the logical size: the
//     device scale is the compositor's preferred one (wp_fractional_scale, in 120ths) where it
//     tells one, else the output's mode over its logical size; the buffers are the logical size
//     times that, rounded. Without one, the integer buffer scale of wl_output.
//   The drawing scale: the one asked for, else the device scale rounded down, at least 1, so
//     that a star is a block of whole device pixels and no colour is ever blended.
//   A layout in device pixels (mutter's, unless its logical layout is on): xdg_output's logical
//     size is then the mode's, and the compositor draws a surface at wl_output's integer scale;
//     the output's size in surface coordinates is the mode over that scale, and so is the
//     device scale.
//   The surface covers its output: a configure smaller than the output's size (mutter's, as a
//     scale changes, halves the size once more than it scales the window) gives way to the
//     output's; a larger one (cage's, the whole layout) is taken.
// Left out: a surface that spans several outputs of different scales (each scene is on one).
#pragma once

#include <algorithm>
#include <cstdint>

namespace wayland {

struct SizeFacts {
    int configuredW = 0, configuredH = 0;        // the latest configure; 0 x 0: the client's choice
    int outputLogicalW = 0, outputLogicalH = 0;  // xdg_output's logical size; 0: not told
    int modeW = 0, modeH = 0;                    // the current mode, turned as the output is
    int outputScale = 1;                         // wl_output's integer scale
    int preferred120 = 0;                        // the preferred fractional scale, in 120ths; 0: none
    bool viewport = false;                       // the buffers are shown through a viewport
    int askedScale = 0;                          // --scale N; 0: from the device scale
    int maxScale = 8;                            // the largest drawing scale
};

struct SceneSize {
    int logicalW = 0, logicalH = 0;  // the surface (0: no size known yet)
    int deviceW = 0, deviceH = 0;    // its buffers
    int bufferScale = 1;             // wl_surface's buffer scale (1 through a viewport)
    int drawScale = 1;               // a saver pixel as drawScale x drawScale device pixels
    bool operator==(const SceneSize&) const = default;
};

namespace size_detail {
// n * num / den to the nearest whole number, without overflow for screen sizes.
inline int Rounded(int n, int num, int den) {
    return static_cast<int>((2 * static_cast<int64_t>(n) * num + den) / (2 * static_cast<int64_t>(den)));
}
}  // namespace size_detail

inline SceneSize SizeFor(const SizeFacts& f) {
    using size_detail::Rounded;
    SceneSize s;
    const int integer = std::clamp(f.outputScale, 1, f.maxScale);
    const bool deviceLayout =
        integer > 1 && f.outputLogicalW > 0 && f.outputLogicalW == f.modeW && f.outputLogicalH == f.modeH;
    int outputW = f.outputLogicalW, outputH = f.outputLogicalH;
    if (deviceLayout || ((outputW <= 0 || outputH <= 0) && f.modeW > 0 && f.modeH > 0)) {
        outputW = f.modeW / integer;
        outputH = f.modeH / integer;
    }
    const bool outputKnown = outputW > 0 && outputH > 0;
    const bool configured = f.configuredW > 0 && f.configuredH > 0;
    if (configured && !(outputKnown && (f.configuredW < outputW || f.configuredH < outputH))) {
        s.logicalW = f.configuredW;
        s.logicalH = f.configuredH;
    } else if (outputKnown) {
        s.logicalW = outputW;
        s.logicalH = outputH;
    }
    if (s.logicalW <= 0 || s.logicalH <= 0) return SceneSize{};
    if (f.viewport) {
        if (f.preferred120 > 0) {
            s.deviceW = Rounded(s.logicalW, f.preferred120, 120);
            s.deviceH = Rounded(s.logicalH, f.preferred120, 120);
        } else if (deviceLayout) {
            s.deviceW = s.logicalW * integer;
            s.deviceH = s.logicalH * integer;
        } else if (f.outputLogicalW > 0 && f.modeW > 0) {
            // The logical size is the mode over the scale, rounded: the scale comes back to the
            // nearest 120th (the unit of wp_fractional_scale), else 640 over 426 would make a
            // buffer one pixel wider than a compositor at 1.5 draws the surface, so squeezed.
            const int scale120 = Rounded(120, f.modeW, f.outputLogicalW);
            s.deviceW = Rounded(s.logicalW, scale120, 120);
            s.deviceH = Rounded(s.logicalH, scale120, 120);
        } else {
            s.deviceW = s.logicalW * integer;
            s.deviceH = s.logicalH * integer;
        }
        s.deviceW = std::max(s.deviceW, 1);
        s.deviceH = std::max(s.deviceH, 1);
        s.bufferScale = 1;
        const int whole = std::min(s.deviceW / s.logicalW, s.deviceH / s.logicalH);
        s.drawScale = f.askedScale > 0 ? f.askedScale : std::clamp(whole, 1, f.maxScale);
    } else {
        s.bufferScale = integer;
        s.deviceW = s.logicalW * integer;
        s.deviceH = s.logicalH * integer;
        s.drawScale = f.askedScale > 0 ? f.askedScale : integer;
    }
    return s;
}

}  // namespace wayland
