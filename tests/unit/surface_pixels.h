// A surface's pixels as colours, whichever form it holds them in, for tests that compare
// pictures: read after the queued writes land, or written as an underlay writes them.
#pragma once

#include "platform/core/objects.h"

#include <cstdint>
#include <vector>

// Every pixel's colour 0x00RRGGBB, row after row.
inline std::vector<uint32_t> PixelColours(Surface& s) {
    s.Flush();
    const size_t n = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
    std::vector<uint32_t> colours(n);
    for (size_t i = 0; i < n; ++i) colours[i] = s.Rgb(i);
    return colours;
}

// Each pixel given its colour at once (Surface::Put), listed nowhere.
inline void PutColours(Surface& s, const std::vector<uint32_t>& colours) {
    for (size_t i = 0; i < colours.size(); ++i) s.Put(i, colours[i]);
}

// A surface made to take words, its pixels as they were: 256 colours asked for besides black,
// none of them drawn, fill its table, and the next takes the words.
inline void TakeWords(Surface& s) {
    for (uint32_t k = 1; !s.wide && k <= SurfaceColours::Most; ++k) s.ValueOf(0x800000u | k);
}
