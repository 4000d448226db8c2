// The settings options of one run, put in front of the profile: the program reads them through
// GetPrivateProfileIntA exactly as it reads the profile's lines, and nothing is written.
#pragma once

#include "platform/host/command_line.h"

#include <string>
#include <vector>

// Names the profile file, its section and each key through the program's string table, as the
// settings store does, so an option reaches the very key the store reads. With defaultsForTheRest,
// every key the options do not give reads as its default, whatever the profile holds.
void UseSettingsForThisRun(const std::vector<SettingOverride>& settings, bool defaultsForTheRest = false);

// For the settings dialog: when HOME/.xscreensaver lists Cosmoria, the dialog works on what its
// entry runs (the one the daemon runs, FindCosmoriaLine), so that the dialog and xscreensaver's
// panel show the same. The entry's settings options are put in front of the profile as the
// saver takes them (over the defaults, as its line carries --defaults; over the profile for a
// line without it), and a save that lands in the profile is written into the entry too: its
// settings options replaced by those of the saved values that are not the defaults, --defaults
// added when it lacks it, every other word and byte kept. Returns one line for standard error
// when the entry is one the dialog cannot set (it then sets the profile alone), else "".
std::string LinkSettingsToXscreensaver(const std::string& home);
