// Cosmoria in the list of savers of xscreensaver's settings file (~/.xscreensaver): put in,
// taken out of or changed in its "programs:" resource, with every other byte of the file kept.
// The list is read as the daemon reads the file: a line whose last byte is a backslash goes on
// on the next one (the settings program wraps a long entry so, over several lines), then the
// escapes \n, \r, \t and \X are decoded; a resource is the last line whose key (before its
// first ':') is the name in any case, and the list's entries are its value split at the
// newlines, blank ones not counted. An entry may start with "-" (disabled), a visual ("GL:")
// and a quoted name. The "selected:" resource numbers the entries from 0, disabled ones among
// them.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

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
    // Removed: "selected:" named an entry that went. It now says -1, which the daemon takes as
    // it takes any number that names no entry: it picks among the enabled entries at random.
    bool selectedGone = false;
};

// Adds the entry at the end of the list; "selected:" stays as it is (no entry before it moved).
ProgramsEdit AddToPrograms(std::string_view file);
// Takes every entry that runs cosmoria out whole, over all its lines; "selected:" keeps naming
// the saver it named (one less for each entry taken out before it).
ProgramsEdit RemoveFromPrograms(std::string_view file);

// What xscreensaver runs when Cosmoria is given the screen, from the file's text: the entry
// "selected:" names when it runs cosmoria, else the first enabled entry that does, else the
// first disabled one.
struct CosmoriaLine {
    bool found = false;
    int position = 0;       // its number in the list, from 1
    bool disabled = false;
    // Its command holds nothing that only a shell reads (quotes, '$', a backslash, ...), so its
    // blank-separated words are the arguments the program is started with.
    bool plain = true;
    std::vector<std::string> arguments;  // the words after the program's own
};
CosmoriaLine FindCosmoriaLine(std::string_view file);

// The text with that entry's arguments replaced by these, on its first line (an entry that was
// wrapped becomes one line): the program word before them and every byte outside the entry's
// command stay as they were. The text as it was when there is no such entry.
std::string SetCosmoriaArguments(std::string_view file, const std::vector<std::string>& arguments);

// HOME/.xscreensaver, read whole, up to 1 MiB: a link is followed to the file it leads to, but none
// that another user could have planted (core/planted_link.h): that is Failed.
struct XscreensaverFile {
    std::string named;  // HOME/.xscreensaver, as messages name it
    std::string path;   // the file replaced when it is written
    std::string text;
    struct stat info {};
};
enum class XscreensaverRead { Read, Missing, Failed };
// Failed: error says why in a few words ("cannot read ...", "... is not a file", "... is larger
// than 1 MiB ...").
XscreensaverRead ReadXscreensaverFile(const std::string& home, XscreensaverFile& file, std::string& error);
// The new text in a file of its own beside the old one, renamed over it (its mode and owner
// kept): the file is the old or the new one whole, and the new one unnamed until it is whole
// (or, on a file system without unnamed files, removed by a SIGTERM, SIGINT or SIGHUP that ends
// the process), so that nothing partial is left beside it. Refused for a file its mode makes
// read-only. False with the reason in error, the file left as it was.
bool ReplaceXscreensaverFile(const XscreensaverFile& file, const std::string& text, std::string& error);

// --xscreensaver-add and --xscreensaver-remove on HOME/.xscreensaver: the file is replaced
// whole (a new file renamed over it, its mode kept) or not at all, and is never made.
struct XscreensaverCommandResult {
    int status;         // 0 done (or nothing to do), 2 it cannot be done
    std::string line;   // one line, without its newline: for standard output when status is 0,
                        // else for standard error
};
XscreensaverCommandResult EditXscreensaverFile(bool add, const std::string& home);
