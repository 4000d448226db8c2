// Where the render's encoders (capture.h, png_writer.h) put their bytes: the destination's
// buffer of write(2) calls (destination.h), or memory in the tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace render {

class Sink {
public:
    // Takes the bytes. A sink that fails keeps the reason itself and takes the rest without
    // writing, so that an encoder finishes quietly and the render tells the one failure.
    virtual void Write(const uint8_t* data, size_t size) = 0;

protected:
    ~Sink() = default;
};

}  // namespace render
