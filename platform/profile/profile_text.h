// The private-profile (INI) text as a string: finding a key's value and setting one, with no
// file system involved. profile.cpp is the thin shell that reads, locks and replaces the file.
//
// How the text is read:
//   - Lines end at '\n'; a '\r' just before it belongs to the line end. Line ends are kept as
//     they are, so a file written with CRLF stays CRLF.
//   - A line whose first non-blank character is '[' is a section header; its name is the text up
//     to the first ']' (or to the line's end when there is none), blanks around it ignored.
//   - A line whose first non-blank character is ';' or '#' is a comment. Any other line with an
//     '=' is a key line: the key is the text before the first '=', blanks around it ignored; the
//     value is everything after that '='. Other lines are kept and never match.
//   - Section and key names match without regard to ASCII letter case. When a section or a key
//     appears twice, the first one is read and written; later ones are left as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace profile_text {

// The value text stored under key in section (without the line end), or nothing when the
// section or the key is absent.
std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key);

// The text with key set to value in section. An existing key keeps its place, its spelling and
// everything before its '='; only the value changes. A new key goes after the section's last
// key line (straight after the header when it has none). A missing section is appended at the
// end, header first. New lines take the line end of the line they follow, else the file's
// first line end, else "\n"; a file that ended without a line end still does. Every byte the
// edit does not name stays as it was. The names must pass the checks below.
std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value);

// Names and values that can be written without changing the file's structure: a section has
// no ']' and a key no '=' (either would be read back differently), neither is empty or starts or
// ends with a blank, a key does not start with '[', ';' or '#', and none holds a line break.
bool IsWritableSection(std::string_view section);
bool IsWritableKey(std::string_view key);
bool IsWritableValue(std::string_view value);

// Section and key names match as the file's reader matches them: ASCII letters in either case.
bool SameProfileName(std::string_view a, std::string_view b);

// A stored integer: leading blanks (space, tab), then decimal digits up to the first other
// character. No digit reads as 0, and a sign is not a digit ("-1" and "+3" read as 0: the
// program stores unsigned text only, and a negative field is written as its 32-bit unsigned
// form, which reads back exactly). A number past 32 bits reads as 4294967295, the nearest
// value that fits, rather than some wrapped value.
uint32_t ReadProfileUnsigned(std::string_view value);

// A profile's file name is one plain name in the profile folder: 1 to 247 bytes (so that its
// temporary file, ".NAME.XXXXXX", stays within the 255-byte name limit), no '/', no "..", no
// control characters, not starting with '.' (the temporary files' prefix) and not ending in
// ".lock" (the lock files' suffix), so a profile can never leave the folder nor be taken for
// another profile's helper file.
bool IsProfileFileNameSafe(std::string_view name);

}  // namespace profile_text
