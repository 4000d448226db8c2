// The seed of each screen's universe when one run shows a scene on several screens (monitors on
// X11, outputs on Wayland), each in a process of its own.
#pragma once

#include <cstddef>
#include <cstdint>

// Screen i's universe is seeded with the clock (or the pinned seed) plus i steps of a large odd
// number: screen 0 keeps the seed a single scene would have, and the others stay clear of the
// seeds that the next seconds' runs start from.
inline uint32_t SceneSeed(uint32_t base, size_t index) { return base + static_cast<uint32_t>(index) * 0x9E3779B9u; }
