// A picture as the render hands it to its encoders (png_writer.h, capture.h): the saver
// window's surface, or its blocks at a scale, in the surface's own form. No toolkit and no
// library: the encoders' tests build pictures of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace render {

struct Picture {
    int width = 0;
    int height = 0;
    // Palette indices, a byte a pixel, rows one after another; null when the picture is words.
    const uint8_t* indices = nullptr;
    // The colour 0x00RRGGBB of each of the 256 indices; no two indices in use share a colour.
    const uint32_t* colours = nullptr;
    // Words 0x00RRGGBB, rows one after another, when there are no indices.
    const uint32_t* words = nullptr;
    // Pictures of one numbering give each index the same colour (their table may have grown
    // between them, never changed): indices of two such pictures compare as colours.
    uint32_t numbering = 0;

    uint32_t Rgb(size_t i) const { return indices != nullptr ? colours[indices[i]] : words[i]; }
};

}  // namespace render
