// sd-bus's calls loaded at run time (platform/display/sd_bus_calls.h): the system's libsystemd
// gives calls that work; a library that cannot be found, or that lacks a call, gives none and is
// let go; the program's own table is loaded once.
#include "platform/display/sd_bus_calls.h"

#include <gtest/gtest.h>

#ifdef COSMORIA_HAVE_SD_BUS
#include <dlfcn.h>

#include <cerrno>
#include <string>

namespace {

TEST(SdBusCalls, FromTheLibraryNamed) {
    struct Case {
        const char* why;
        const char* library;
        bool loaded;
    };
    const Case cases[] = {
        {"the system's library, by its soname", "libsystemd.so.0", true},
        {"a soname the loader finds nowhere", "libcosmoria-no-such-library.so.0", false},
        {"a library with the first call alone", COSMORIA_PARTIAL_LIBSYSTEMD, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::optional<display::SdBus> calls = display::LoadSdBus(c.library);
        ASSERT_EQ(calls.has_value(), c.loaded);
        if (!calls) {
            // Nothing of it stays mapped.
            void* mapped = dlopen(c.library, RTLD_NOW | RTLD_NOLOAD);
            EXPECT_EQ(mapped, nullptr);
            if (mapped != nullptr) dlclose(mapped);
            continue;
        }
        // A call into the library answers as sd-bus does.
        sd_bus_error error = SD_BUS_ERROR_NULL;
        EXPECT_EQ(calls->error_set(&error, SD_BUS_ERROR_LIMITS_EXCEEDED, "too many"), -ENOBUFS);
        ASSERT_NE(error.name, nullptr);
        EXPECT_EQ(std::string(error.name), SD_BUS_ERROR_LIMITS_EXCEEDED);
        calls->error_free(&error);
        EXPECT_EQ(error.name, nullptr);
        EXPECT_NE(calls->object_vtable_format, nullptr);
    }
}

TEST(SdBusCalls, LoadedOnceForTheProcess) {
    const display::SdBus* first = display::LoadedSdBus();
    ASSERT_NE(first, nullptr) << "the system's libsystemd.so.0 was not loaded";
    EXPECT_EQ(display::LoadedSdBus(), first);
    void* mapped = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(mapped, nullptr) << "no longer mapped after the load";
    if (mapped != nullptr) dlclose(mapped);
}

}  // namespace
#endif
