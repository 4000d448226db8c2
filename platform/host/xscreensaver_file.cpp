// The list is edited line by line: an entry Cosmoria adds is a line of its own, so taking it
// out again gives back the file it was added to.
#include "platform/host/xscreensaver_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

struct Line {
    size_t begin;  // first byte
    size_t end;    // one past the last byte before the line's newline
    size_t next;   // first byte of the next line
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t newline = text.find('\n', at);
        if (newline == std::string_view::npos) {
            lines.push_back({at, text.size(), text.size()});
            break;
        }
        lines.push_back({at, newline, newline + 1});
        at = newline + 1;
    }
    return lines;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A line ending in an odd number of backslashes goes on on the next line.
bool Continues(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && line[line.size() - 1 - n] == '\\') ++n;
    return n % 2 == 1;
}

// One entry of the list on a line: [begin, end) holds its text and the "\n" after it, if any.
struct Piece {
    size_t begin, end;
    bool cosmoria;
    bool disabled;
};

// Whether an entry's text runs cosmoria: past "-", a visual ("GL:") and a quoted name, the
// command's first word is cosmoria or a path to it.
void Classify(std::string_view entry, bool& empty, bool& cosmoria, bool& disabled) {
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < entry.size() && Blank(entry[i])) ++i;
    };
    skipBlanks();
    empty = i == entry.size();
    cosmoria = disabled = false;
    if (empty) return;
    if (entry[i] == '-') {
        disabled = true;
        ++i;
        skipBlanks();
    }
    // A visual: one word ending in ':' before the command.
    size_t word = i;
    while (word < entry.size() && !Blank(entry[word]) && entry[word] != ':' && entry[word] != '"') ++word;
    if (word < entry.size() && entry[word] == ':' && word > i) {
        i = word + 1;
        skipBlanks();
    }
    if (i < entry.size() && entry[i] == '"') {
        size_t close = entry.find('"', i + 1);
        if (close == std::string_view::npos) return;
        i = close + 1;
        skipBlanks();
    }
    size_t end = i;
    while (end < entry.size() && !Blank(entry[end])) ++end;
    std::string_view command = entry.substr(i, end - i);
    cosmoria = command == "cosmoria" ||
               (command.size() > 9 && command.substr(command.size() - 9) == "/cosmoria");
}

// The "programs:" resource: its lines, and on each the entries (the first line's after the
// colon, every line's before its continuing backslash).
struct ProgramsList {
    size_t first = 0, last = 0;  // line numbers, inclusive
    std::vector<std::vector<Piece>> pieces;  // per line of the list
};

bool FindPrograms(std::string_view text, const std::vector<Line>& lines, ProgramsList& list) {
    bool continued = false;
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = text.substr(lines[n].begin, lines[n].end - lines[n].begin);
        const bool startsResource = !continued;
        continued = Continues(line);
        if (!startsResource) continue;
        size_t i = 0;
        while (i < line.size() && Blank(line[i])) ++i;
        if (line.substr(i, 8) != "programs") continue;
        i += 8;
        while (i < line.size() && Blank(line[i])) ++i;
        if (i >= line.size() || line[i] != ':') continue;
        list.first = n;
        list.last = n;
        while (list.last + 1 < lines.size() &&
               Continues(text.substr(lines[list.last].begin, lines[list.last].end - lines[list.last].begin)))
            ++list.last;
        for (size_t m = n; m <= list.last; ++m) {
            size_t begin = lines[m].begin + (m == n ? i + 1 : 0);
            size_t end = lines[m].end;
            if (Continues(text.substr(lines[m].begin, end - lines[m].begin))) --end;
            std::vector<Piece> pieces;
            while (begin < end) {
                size_t separator = text.substr(0, end).find("\\n", begin);
                size_t stop = separator == std::string_view::npos ? end : separator + 2;
                bool empty = false, cosmoria = false, disabled = false;
                Classify(text.substr(begin, (separator == std::string_view::npos ? end : separator) - begin), empty,
                         cosmoria, disabled);
                if (!empty) pieces.push_back({begin, stop, cosmoria, disabled});
                begin = stop;
            }
            list.pieces.push_back(std::move(pieces));
        }
        return true;
    }
    return false;
}

}  // namespace

ProgramsEdit AddToPrograms(std::string_view text) {
    const std::vector<Line> lines = SplitLines(text);
    ProgramsList list;
    if (!FindPrograms(text, lines, list)) return {ProgramsOutcome::NoProgramsList, std::string(text)};
    int position = 0;
    for (const auto& line : list.pieces)
        for (const Piece& piece : line) {
            ++position;
            if (piece.cosmoria)
                return {piece.disabled ? ProgramsOutcome::AlreadyDisabled : ProgramsOutcome::AlreadyThere,
                        std::string(text), position};
        }
    // Laid out as the daemon's settings program lays out its entries.
    const std::string entry = "\t\t\t\t" + std::string(kXscreensaverProgram) + "\t\t\t\t    \\n";
    std::string out;
    const Line& last = lines[list.last];
    std::string_view lastText = text.substr(last.begin, last.end - last.begin);
    bool lastBlank = true;
    for (char c : lastText) lastBlank = lastBlank && Blank(c);
    if (list.last > list.first && lastBlank) {
        // The list ends in a line of blanks after a continued line (as the settings program
        // writes it): the entry goes in before it, continued in its turn.
        out.append(text.substr(0, last.begin));
        out.append(entry).append("\\\n");
        out.append(text.substr(last.begin));
    } else if (Continues(lastText)) {
        // Continued up to the end of the file: so is the new last line.
        out.append(text.substr(0, last.next));
        if (last.next == last.end) out.append("\n");
        out.append(entry).append("\\\n");
    } else {
        // The last line goes on to a new one, after the "\n" that ends its entry.
        std::string_view trimmed = lastText;
        while (!trimmed.empty() && Blank(trimmed.back())) trimmed.remove_suffix(1);
        const bool needsSeparator =
            !(trimmed.size() >= 2 && trimmed.substr(trimmed.size() - 2) == "\\n") && !list.pieces.back().empty();
        out.append(text.substr(0, last.end));
        out.append(needsSeparator ? "\\n\\" : "\\");
        out.append("\n").append(entry);
        out.append(text.substr(last.end));
        if (last.end == last.next) out.append("\n");
    }
    return {ProgramsOutcome::Added, out, position + 1};
}

ProgramsEdit RemoveFromPrograms(std::string_view text) {
    const std::vector<Line> lines = SplitLines(text);
    ProgramsList list;
    if (!FindPrograms(text, lines, list)) return {ProgramsOutcome::NotThere, std::string(text)};
    // Byte ranges to drop, in order; a line left with nothing but Cosmoria's entries goes whole.
    std::vector<std::pair<size_t, size_t>> drops;
    size_t lastKept = list.first;  // the list's last line that stays
    bool lastDropped = false;
    for (size_t n = list.first; n <= list.last; ++n) {
        const std::vector<Piece>& pieces = list.pieces[n - list.first];
        bool all = !pieces.empty(), any = false;
        for (const Piece& piece : pieces) {
            all = all && piece.cosmoria;
            any = any || piece.cosmoria;
        }
        if (!any) {
            lastKept = n;
            continue;
        }
        if (all && n > list.first) {
            drops.push_back({lines[n].begin, lines[n].next});
            // A last line that went on to the end of the file leaves the list as open as it was.
            if (n == list.last && !Continues(text.substr(lines[n].begin, lines[n].end - lines[n].begin)))
                lastDropped = true;
            continue;
        }
        for (const Piece& piece : pieces)
            if (piece.cosmoria) drops.push_back({piece.begin, piece.end});
        lastKept = n;
    }
    if (drops.empty()) return {ProgramsOutcome::NotThere, std::string(text)};
    // The list's last line went: the line now last must no longer go on.
    if (lastDropped) {
        const Line& line = lines[lastKept];
        if (Continues(text.substr(line.begin, line.end - line.begin))) {
            drops.push_back({line.end - 1, line.end});
            std::sort(drops.begin(), drops.end());
        }
    }
    std::string out;
    size_t at = 0;
    for (const auto& [begin, end] : drops) {
        out.append(text.substr(at, begin - at));
        at = end;
    }
    out.append(text.substr(at));
    return {ProgramsOutcome::Removed, out};
}

namespace {

XscreensaverCommandResult Cannot(const std::string& why) { return {2, "cosmoria: " + why}; }

std::string Describe(int error) { return std::strerror(error); }

// The new text in a file of its own beside the old one, renamed over it: the file is the old or
// the new one whole, whatever happens. The old file's mode is kept, and its owner (run as root,
// with the user's HOME, the file must stay the user's).
bool Replace(const std::string& path, const std::string& text, const struct stat& old, std::string& error) {
    std::string temporary = path + ".cosmoria-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write beside " + path + ": " + Describe(errno);
        return false;
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    if (ok && geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) ok = false;
    ok = ok && fchmod(fd, old.st_mode & 07777) == 0 && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        error = "cannot write " + path + ": " + Describe(saved);
    }
    return ok;
}

}  // namespace

XscreensaverCommandResult EditXscreensaverFile(bool add, const std::string& home) {
    if (home.empty()) return Cannot("HOME is not set: there is no ~/.xscreensaver to edit");
    const std::string named = home + "/.xscreensaver";
    struct stat info {};
    if (stat(named.c_str(), &info) != 0) {
        if (errno != ENOENT) return Cannot("cannot read " + named + ": " + Describe(errno));
        if (!add) return {0, "There is no " + named + ": Cosmoria is in no list of xscreensaver's."};
        return Cannot("there is no " + named + " yet: open xscreensaver-settings and change any setting "
                      "(it writes the file with all its defaults), then run cosmoria --xscreensaver-add again");
    }
    if (!S_ISREG(info.st_mode)) return Cannot(named + " is not a file");
    // A link (a dotfile manager's) stays a link: the file it leads to is the one replaced.
    char* resolved = realpath(named.c_str(), nullptr);
    if (resolved == nullptr) return Cannot("cannot read " + named + ": " + Describe(errno));
    const std::string path = resolved;
    std::free(resolved);

    std::string text;
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) return Cannot("cannot read " + named + ": " + Describe(errno));
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) return Cannot("cannot read " + named);
    }

    ProgramsEdit edit = add ? AddToPrograms(text) : RemoveFromPrograms(text);
    const std::string entry = "'" + std::string(kXscreensaverProgram) + "'";
    switch (edit.outcome) {
        case ProgramsOutcome::NoProgramsList:
            return Cannot(named + " has no programs: list (xscreensaver uses its own defaults): open "
                          "xscreensaver-settings and change any setting to write it, then run "
                          "cosmoria --xscreensaver-add again");
        case ProgramsOutcome::AlreadyThere:
            return {0, "Cosmoria is already entry " + std::to_string(edit.position) + " of the programs: list in " +
                           named + "; nothing changed."};
        case ProgramsOutcome::AlreadyDisabled:
            return {0, "Cosmoria is already entry " + std::to_string(edit.position) + " of the programs: list in " +
                           named + ", disabled there; nothing changed (xscreensaver-settings enables it)."};
        case ProgramsOutcome::NotThere:
            return {0, "Cosmoria is not in the programs: list of " + named + "; nothing changed."};
        case ProgramsOutcome::Added:
        case ProgramsOutcome::Removed:
            break;
    }
    // Write permission as the file's mode says, even for root, who could write it anyway.
    if ((info.st_mode & 0222) == 0 || (getuid() != 0 && access(path.c_str(), W_OK) != 0))
        return Cannot(named + " is read-only; nothing changed");
    std::string error;
    if (!Replace(path, edit.text, info, error)) return Cannot(error + "; nothing changed");
    if (edit.outcome == ProgramsOutcome::Added)
        return {0, "Added " + entry + " to the programs: list in " + named + " as entry " +
                       std::to_string(edit.position) + "."};
    return {0, "Removed Cosmoria from the programs: list in " + named + "."};
}
