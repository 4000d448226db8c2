// Values of private-profile keys given for one run of the process (the saver's command-line
// settings), consulted by GetPrivateProfileIntA before the file. They live in memory only:
// nothing here writes a profile, and they end with the process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace profile_overrides {

// From now on, reads of key in section of the profile fileName see text, as if the file held
// the line "key=text". The file name matches byte for byte (as file names do); section and key
// match without regard to ASCII letter case, as the profile's own names do. Setting the same
// key again replaces its text.
void Set(std::string_view fileName, std::string_view section, std::string_view key, std::string_view text);

// The text set for that key, or nothing.
std::optional<std::string> Find(std::string_view fileName, std::string_view section, std::string_view key);

// Forgets every value set (for tests).
void Clear();

}  // namespace profile_overrides
