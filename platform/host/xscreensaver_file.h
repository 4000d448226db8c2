// Cosmoria in the list of savers of xscreensaver's settings file (~/.xscreensaver): put in or
// taken out of its "programs:" resource, with every other byte of the file kept. The list is
// an X resource value: entries end with "\n", a line ending in a backslash goes on on the next
// one, an entry may start with "-" (disabled), a visual ("GL:") and a quoted name.
#pragma once

#include <string>
#include <string_view>

// The line the daemon runs (it hands over its window in $XSCREENSAVER_WINDOW), as the
// settings panel writes it: what the line does not say runs at its default, as the panel shows.
inline constexpr std::string_view kXscreensaverProgram = "cosmoria --root --defaults";

enum class ProgramsOutcome {
    Added,            // the entry is now the list's last
    AlreadyThere,     // an enabled entry runs cosmoria: nothing changed
    AlreadyDisabled,  // the user disabled it: nothing changed, it stays disabled
    Removed,          // every entry that runs cosmoria is gone
    NotThere,         // no entry runs cosmoria: nothing changed
    NoProgramsList,   // the file has no "programs:" resource
};

struct ProgramsEdit {
    ProgramsOutcome outcome;
    std::string text;  // the file's new text (the old one when nothing changed)
    int position = 0;  // Added, AlreadyThere, AlreadyDisabled: the entry's number, from 1
};

ProgramsEdit AddToPrograms(std::string_view file);
ProgramsEdit RemoveFromPrograms(std::string_view file);

// --xscreensaver-add and --xscreensaver-remove on HOME/.xscreensaver: the file is replaced
// whole (a new file renamed over it, its mode kept) or not at all, and is never made.
struct XscreensaverCommandResult {
    int status;         // 0 done (or nothing to do), 2 it cannot be done
    std::string line;   // one line, without its newline: for standard output when status is 0,
                        // else for standard error
};
XscreensaverCommandResult EditXscreensaverFile(bool add, const std::string& home);
