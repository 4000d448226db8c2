// A clean process state for every test: the program's static records zeroed (releasing what an
// earlier test left), the platform's switches and records back at their start.
#pragma once

#include "config/settings.h"
#include "platform/core/backend.h"
#include "platform/host/saver_host.h"
#include "platform/core/objects.h"
#include "platform/core/offscreen.h"
#include "platform/core/testing.h"
#include "surface_pixels.h"
#include "sim/palette.h"
#include "sim/random.h"
#include "saver/saver_window.h"
#include "sim/universe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline void ClearProgramState() {
    for (Galaxy& g : Universe.GalaxyTable)
        if (g.Stars != nullptr) HeapFree(GetProcessHeap(), 0, g.Stars);
    if (HuePalette != nullptr) DeleteObject(HuePalette);
    if (PaletteRecord != nullptr) LocalFree(PaletteRecord);
    Universe = UniverseRecord{};
    SaverSettings = SaverSettingsRecord{};
    HuePalette = nullptr;
    PaletteRecord = nullptr;
    TimerId = 0;
    SeedRandom(1);
    SetSaverMode(SaverMode::Offscreen);
    platform_testing::Reset();
}

class ProgramTest : public ::testing::Test {
protected:
    // Each test reads (and may write) profiles in a configuration folder of its own.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "cosmoria-test-XXXXXX").string();
        configHome = mkdtemp(pattern.data()) ? pattern : std::string();
        ASSERT_FALSE(configHome.empty());
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        ClearProgramState();
    }
    void TearDown() override {
        for (HWND w : windows) DestroyWindowObject(w);
        ClearProgramState();
        std::error_code ignored;
        std::filesystem::remove_all(configHome, ignored);
    }
    // Starts over within one test, for tables of cases that each need a fresh process state.
    void Restart() {
        for (HWND w : windows) DestroyWindowObject(w);
        windows.clear();
        ClearProgramState();
    }
    std::string configHome;
    // A bare window object of the given client size, with no procedure.
    HWND MakeWindow(int width, int height) {
        HWND w = CreateWindowObject(nullptr, width, height);
        windows.push_back(w);
        return w;
    }
    std::vector<HWND> windows;
};

// The random source's rule, for tests that look ahead without disturbing the program's state.
struct Lcg {
    uint32_t state;
    int Next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};
