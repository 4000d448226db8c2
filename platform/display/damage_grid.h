// Which parts of a surface an output still has to send, for the outputs that damage tiles
// rather than pixels (Wayland's 16-pixel tiles, the Qt window's 64-pixel ones): a grid of square
// tiles, so that marking a change costs a division and a store, and the rectangles handed out
// are runs of marked tiles along each row of tiles (few requests, never a pixel outside a marked
// tile), or, for a compositor's damage, a few rectangles around them (damage_cover.h). No
// connection and no toolkit, so that it is tested on its own.
#pragma once

#include "../core/scaled_copy.h"
#include "damage_cover.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace display {

class DamageGrid {
public:
    // An empty grid over a width x height surface in tiles of tile x tile pixels.
    void Reset(int width, int height, int tile) {
        width_ = std::max(width, 0);
        height_ = std::max(height, 0);
        tile_ = std::max(tile, 1);
        columns_ = (width_ + tile_ - 1) / tile_;
        rows_ = (height_ + tile_ - 1) / tile_;
        marks_.assign(static_cast<size_t>(columns_) * rows_, 0);
        marked_ = 0;
    }
    // The pixel at index y * width + x changed.
    void MarkPixel(uint32_t index) {
        const auto w = static_cast<uint32_t>(width_);
        if (w == 0 || index >= w * static_cast<uint32_t>(height_)) return;
        Mark(static_cast<int>(index % w) / tile_, static_cast<int>(index / w) / tile_);
    }
    void MarkAll() {
        std::fill(marks_.begin(), marks_.end(), 1);
        marked_ = marks_.size();
    }
    bool Empty() const { return marked_ == 0; }
    // Every marked tile's run along its row, clipped to the surface, top to bottom; the grid is
    // empty afterwards.
    std::vector<PixelRect> Take() {
        std::vector<PixelRect> rects;
        if (marked_ == 0) return rects;
        for (int row = 0; row < rows_; ++row) {
            uint8_t* line = marks_.data() + static_cast<size_t>(row) * columns_;
            for (int c = 0; c < columns_;) {
                if (line[c] == 0) {
                    ++c;
                    continue;
                }
                int end = c;
                while (end < columns_ && line[end] != 0) line[end++] = 0;
                const int x = c * tile_, y = row * tile_;
                rects.push_back({x, y, std::min(end * tile_, width_) - x, std::min(y + tile_, height_) - y});
                c = end;
            }
        }
        marked_ = 0;
        return rects;
    }

    // The marked tiles as a few rectangles (CoverTiles, damage_cover.h) in pixels, clipped to the
    // surface; the grid is empty afterwards.
    std::vector<PixelRect> TakeCover(const CoverLimits& limits = {}) {
        std::vector<PixelRect> rects;
        if (marked_ == 0) return rects;
        rects = CoverTiles(marks_.data(), columns_, rows_, limits);
        for (PixelRect& r : rects) {
            const int x = r.x * tile_, y = r.y * tile_;
            r = {x, y, std::min((r.x + r.width) * tile_, width_) - x, std::min((r.y + r.height) * tile_, height_) - y};
        }
        std::fill(marks_.begin(), marks_.end(), 0);
        marked_ = 0;
        return rects;
    }

private:
    void Mark(int column, int row) {
        uint8_t& m = marks_[static_cast<size_t>(row) * columns_ + column];
        marked_ += m == 0;
        m = 1;
    }

    int width_ = 0;
    int height_ = 0;
    int tile_ = 1;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<uint8_t> marks_;
    size_t marked_ = 0;
};

}  // namespace display
