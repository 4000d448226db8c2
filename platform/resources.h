// How the program's resources (res/) reach the platform layer: res/ defines these tables, the
// platform's resource calls (LoadStringA, DialogBoxParamA) read them, as a linked-in resource
// section would be read. The platform knows their shape, never their contents.
#pragma once

#include "win.h"

#include <cstddef>

struct StringResource {
    UINT id;
    const char* text;
};

extern const StringResource ModuleStrings[];
extern const size_t ModuleStringCount;
