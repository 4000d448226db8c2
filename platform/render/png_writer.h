// The PNG encoder of a render (png_writer.cpp): a picture of 0x00RRGGBB words written with
// libpng, as a palette PNG whenever its colours fit one, so that it stays small and quick.
#pragma once

#include "picture.h"

#include <cstdint>
#include <string>

namespace render {

class Sink;

// Writes width x height words 0x00RRGGBB (rows one after another) to out: a palette PNG of 1, 2,
// 4 or 8 bits a pixel (the fewest that hold its colours) when the picture has at most 256
// colours, else 8-bit RGB; either decodes to exactly these pixels. False with a reason when
// libpng fails; a write that fails is the sink's to tell.
bool WritePng(Sink* out, const uint32_t* pixels, int width, int height, std::string& error);
// The same for a picture in either form; one of indices (at most 256 colours) is always a palette
// PNG, its rows the indices through a table of 256, the same file its words would make.
bool WritePng(Sink* out, const Picture& picture, std::string& error);

}  // namespace render
