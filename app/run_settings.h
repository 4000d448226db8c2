// The settings options of one run, put in front of the profile: the program reads them through
// GetPrivateProfileIntA exactly as it reads the profile's lines, and nothing is written.
#pragma once

#include "platform/host/command_line.h"

#include <vector>

// Names the profile file, its section and each key through the program's string table, as the
// settings store does, so an option reaches the very key the store reads. With defaultsForTheRest,
// every key the options do not give reads as its default, whatever the profile holds.
void UseSettingsForThisRun(const std::vector<SettingOverride>& settings, bool defaultsForTheRest = false);
