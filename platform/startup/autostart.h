// --autostart: the user's XDG autostart entry that has every login start the idle watch
// (cosmoria --idle SECONDS), written, replaced or removed. The entry is
// ${XDG_CONFIG_HOME:-$HOME/.config}/autostart/cosmoria-idle.desktop, which GNOME, KDE, Xfce,
// MATE, LXQt and other XDG sessions run at login; window managers that run no autostart entries
// (sway, i3) start the watch from their own configuration instead.
#pragma once

#include <cstdint>
#include <string>

inline constexpr char AutostartEntryName[] = "cosmoria-idle.desktop";

// The configuration folder, as the XDG rules give it: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config when HOME is one, else the account's home/.config; empty when none is.
std::string UserConfigHome();

// The path as one word of an Exec line, written as the desktop entry file holds it: as it is
// when it holds no reserved character (but '%' doubled), else within double quotes with '"',
// '`', '$' and '\' escaped, and every backslash then escaped again as a string value's is.
// Empty when no entry can hold it: a control character, or bytes that are not UTF-8.
std::string ExecWord(const std::string& path);

// What Exec names the program by: "cosmoria" when the first cosmoria found in the absolute
// folders of searchPath (a PATH value; null: none) is the file self, else self (an absolute path).
std::string ExecProgram(const std::string& self, const char* searchPath);

// The entry's text: Exec runs execWord (from ExecWord) with --idle seconds.
std::string AutostartEntryText(const std::string& execWord, uint32_t seconds);

// --autostart SECONDS (seconds > 0) writes the entry for program (an absolute path, or
// "cosmoria"; what --idle runs), --autostart off (seconds 0) removes it. The autostart folder is
// made (mode 0700, with any missing folder above it) when an entry is to be written, and used
// only when, once opened (a link followed), it is a folder of this user's that no one else may
// write: nothing another user could have planted is written into or through. The entry is
// written to a temporary in that folder and renamed over the old one, so the session finds the
// old entry or the new one whole; an entry that is not a plain file (a link, a folder) is
// neither replaced nor removed.
struct AutostartResult {
    int status;        // 0 done, or nothing to remove; 2 it cannot be done
    std::string line;  // one line without its newline: for standard output when status is 0,
                       // else for standard error
};
AutostartResult EditAutostart(uint32_t seconds, const std::string& configHome, const std::string& program);

// The whole of --autostart for this process: its configuration folder, and this program as
// $PATH finds it.
AutostartResult RunAutostart(uint32_t seconds);
