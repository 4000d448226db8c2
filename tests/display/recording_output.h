// An output for the backends' tests (tests/display/backend_test.cpp on Qt's loop,
// tests/unit/loop_test.cpp on the drawing modes' own): it counts presents and closes and shows
// nothing; a present starts a new list of changes, as a real one does.
#pragma once

#include "platform/display/display.h"

#include <string>

class RecordingOutput final : public display::Output {
public:
    int ClientWidth() const override { return 320; }
    int ClientHeight() const override { return 200; }
    bool Show(HWND, std::string&) override { return true; }
    void Present(HWND window) override {
        ++presents;
        window->surface.ClearChanges();
    }
    void Close() override { ++closes; }
    // As an X11 output reports its window hidden or shown.
    void Report(bool seen) { Seen(seen); }
    int presents = 0;
    int closes = 0;
};
