// Values of private-profile keys given for one run of the process (the saver's command-line
// settings, or the line a saver daemon runs it with), consulted by GetPrivateProfileIntA before
// the file. They live in memory only: nothing here writes a profile, and they end with the
// process.
#pragma once

#include <functional>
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

// The values of fileName came from a place that must hold what the run saves as well (the
// daemon's line that the settings dialog was opened on). Once a commit of writes to fileName has
// landed in the file, the values set for fileName are forgotten (the file now holds what the run
// wrote, and reads go to it) and keep is called, where the values are read again, through the
// file, to be kept there too. The commit counts as done only when keep returns true; a commit
// that failed calls nothing and forgets nothing. Linking again replaces keep.
void Link(std::string_view fileName, std::function<bool()> keep);

// For the profile's commits: after one of fileName's has landed, forgets its values and runs its
// link's keep; true when it has none, else what keep answers.
bool Landed(std::string_view fileName);

// Forgets every value set and every link (for tests).
void Clear();

}  // namespace profile_overrides
