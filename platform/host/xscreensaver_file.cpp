// The list is edited as the daemon reads it, entry by entry, each entry over every line it
// spans: an entry Cosmoria adds is a line of its own, so taking it out again gives back the
// file it was added to, and a line the settings program wrapped goes whole.
#include "platform/host/xscreensaver_file.h"
#include "platform/core/planted_link.h"
#include "platform/host/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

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

bool AllBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), Blank);
}

std::string_view LineText(std::string_view text, const Line& line) {
    return text.substr(line.begin, line.end - line.begin);
}

// A line ending in an odd number of backslashes goes on on the next line.
bool Continues(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && line[line.size() - 1 - n] == '\\') ++n;
    return n % 2 == 1;
}

// An entry's text taken apart: past "-", a visual ("GL:") and a quoted name, the command, whose
// first word is the program. Offsets are into the entry's text.
struct Command {
    bool empty = true;
    bool disabled = false;
    bool cosmoria = false;
    size_t begin = 0;       // the command's first byte
    size_t programEnd = 0;  // one past the program's word
    size_t end = 0;         // one past the command's last non-blank byte
};

Command Classify(std::string_view entry) {
    Command c;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < entry.size() && Blank(entry[i])) ++i;
    };
    skipBlanks();
    if (i == entry.size()) return c;
    c.empty = false;
    if (entry[i] == '-') {
        c.disabled = true;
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
        if (close == std::string_view::npos) return c;
        i = close + 1;
        skipBlanks();
    }
    c.begin = i;
    size_t end = i;
    while (end < entry.size() && !Blank(entry[end])) ++end;
    c.programEnd = end;
    c.end = entry.size();
    while (c.end > c.begin && Blank(entry[c.end - 1])) --c.end;
    std::string_view program = entry.substr(i, end - i);
    c.cosmoria = program == "cosmoria" ||
                 (program.size() > 9 && program.substr(program.size() - 9) == "/cosmoria");
    return c;
}

// One entry of the list, in the file's bytes and as the daemon reads it.
struct Entry {
    size_t begin, end;       // its bytes: from just past the "\n" before it (or the colon) to
                             // just past its own "\n" (or the value's end)
    size_t textLine;         // the line of its first non-blank byte
    size_t endLine;          // the line of its last byte
    bool separated;          // it ends with "\n"
    std::string text;        // continuations joined, without its "\n"
    Command command;
    size_t programEnd;       // the file byte just past the program's word
    size_t commandEnd;       // the file byte just past the command's last non-blank byte
};

// The "programs:" resource: its lines, and its entries in order (empty ones are none, as the
// daemon counts them).
struct ProgramsList {
    size_t first = 0, last = 0;  // line numbers, inclusive
    std::vector<Entry> entries;
    bool lastLineHasText = false;  // the list's last line holds text of an entry
};

// A resource at the start of a line that is no continuation of another's value: its line and
// the first byte of its value (just past the colon).
struct Resource {
    size_t line;
    size_t value;
};

std::optional<Resource> FindResource(std::string_view text, const std::vector<Line>& lines, std::string_view name) {
    bool continued = false;
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = LineText(text, lines[n]);
        const bool startsResource = !continued;
        continued = Continues(line);
        if (!startsResource) continue;
        size_t i = 0;
        while (i < line.size() && Blank(line[i])) ++i;
        if (line.substr(i, name.size()) != name) continue;
        i += name.size();
        while (i < line.size() && Blank(line[i])) ++i;
        if (i >= line.size() || line[i] != ':') continue;
        return Resource{n, lines[n].begin + i + 1};
    }
    return std::nullopt;
}

bool FindPrograms(std::string_view text, const std::vector<Line>& lines, ProgramsList& list) {
    const std::optional<Resource> programs = FindResource(text, lines, "programs");
    if (!programs) return false;
    list.first = list.last = programs->line;
    while (list.last + 1 < lines.size() && Continues(LineText(text, lines[list.last]))) ++list.last;
    // The value as the daemon reads it, each byte with its place in the file and its line.
    std::string value;
    std::vector<size_t> at, lineOf;
    for (size_t m = list.first; m <= list.last; ++m) {
        const size_t begin = m == list.first ? programs->value : lines[m].begin;
        size_t end = lines[m].end;
        if (Continues(LineText(text, lines[m]))) --end;
        for (size_t k = begin; k < end; ++k) {
            value.push_back(text[k]);
            at.push_back(k);
            lineOf.push_back(m);
        }
    }
    size_t start = 0;
    while (start < value.size()) {
        // The entry ends at its "\n"; a backslash before any other character escapes that one.
        size_t i = start, separator = std::string::npos;
        while (i < value.size()) {
            if (value[i] == '\\' && i + 1 < value.size()) {
                if (value[i + 1] == 'n') {
                    separator = i;
                    break;
                }
                i += 2;
                continue;
            }
            ++i;
        }
        const size_t textEnd = separator == std::string::npos ? value.size() : separator;
        const size_t next = separator == std::string::npos ? value.size() : separator + 2;
        Entry e;
        e.text = value.substr(start, textEnd - start);
        e.command = Classify(e.text);
        if (!e.command.empty) {
            e.begin = at[start];
            e.end = at[separator == std::string::npos ? value.size() - 1 : separator + 1] + 1;
            size_t first = start;
            while (Blank(value[first])) ++first;
            e.textLine = lineOf[first];
            e.endLine = lineOf[next - 1];
            e.separated = separator != std::string::npos;
            // Past the last byte of the program and of the command (each holds one at least
            // when it is not at the entry's start).
            auto after = [&](size_t offset) { return offset == 0 ? e.begin : at[start + offset - 1] + 1; };
            e.programEnd = after(e.command.programEnd);
            e.commandEnd = std::max(e.programEnd, after(e.command.end));
            for (size_t k = first; k < textEnd; ++k)
                if (!Blank(value[k]) && lineOf[k] == list.last) list.lastLineHasText = true;
            list.entries.push_back(std::move(e));
        }
        start = next;
    }
    return true;
}

// The number "selected:" holds, with the bytes it takes; nothing when it holds no number.
struct Selected {
    long index;
    size_t begin, end;
};

std::optional<Selected> FindSelected(std::string_view text, const std::vector<Line>& lines) {
    const std::optional<Resource> selected = FindResource(text, lines, "selected");
    if (!selected) return std::nullopt;
    const size_t lineEnd = lines[selected->line].end;
    size_t begin = selected->value;
    while (begin < lineEnd && Blank(text[begin])) ++begin;
    size_t end = begin;
    if (end < lineEnd && text[end] == '-') ++end;
    const size_t digits = end;
    while (end < lineEnd && end - digits < 9 && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == digits) return std::nullopt;
    for (size_t k = end; k < lineEnd; ++k)
        if (!Blank(text[k])) return std::nullopt;
    return Selected{std::strtol(std::string(text.substr(begin, end - begin)).c_str(), nullptr, 10), begin, end};
}

// "mode:"'s value, trimmed; empty when the file does not say (the daemon's default, random).
std::string ModeOf(std::string_view text, const std::vector<Line>& lines) {
    const std::optional<Resource> mode = FindResource(text, lines, "mode");
    if (!mode) return "";
    std::string_view value = text.substr(mode->value, lines[mode->line].end - mode->value);
    while (!value.empty() && Blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && Blank(value.back())) value.remove_suffix(1);
    return std::string(value);
}

// Byte ranges replaced in one pass; overlapping ones that only drop bytes are merged.
struct Change {
    size_t begin, end;
    std::string with;
};

std::string Apply(std::string_view text, std::vector<Change> changes) {
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.begin < b.begin; });
    std::string out;
    size_t at = 0;
    for (const Change& c : changes) {
        if (c.begin < at) {
            at = std::max(at, c.end);  // within a range already dropped
            continue;
        }
        out.append(text.substr(at, c.begin - at));
        out.append(c.with);
        at = c.end;
    }
    out.append(text.substr(at));
    return out;
}

// The characters that make the daemon hand an entry to a shell, or that a shell reads.
bool Plain(std::string_view command) {
    return command.find_first_of("\"'`$\\;&|<>()*?[]{}#~!") == std::string_view::npos;
}

// The index of the entry FindCosmoriaLine describes, or -1.
int CosmoriaEntry(std::string_view text, const std::vector<Line>& lines, const ProgramsList& list) {
    const std::optional<Selected> selected = FindSelected(text, lines);
    if (selected && selected->index >= 0 && selected->index < static_cast<long>(list.entries.size()) &&
        list.entries[static_cast<size_t>(selected->index)].command.cosmoria)
        return static_cast<int>(selected->index);
    int disabled = -1;
    for (size_t n = 0; n < list.entries.size(); ++n) {
        const Command& c = list.entries[n].command;
        if (!c.cosmoria) continue;
        if (!c.disabled) return static_cast<int>(n);
        if (disabled < 0) disabled = static_cast<int>(n);
    }
    return disabled;
}

}  // namespace

ProgramsEdit AddToPrograms(std::string_view text) {
    const std::vector<Line> lines = SplitLines(text);
    ProgramsList list;
    if (!FindPrograms(text, lines, list)) return {ProgramsOutcome::NoProgramsList, std::string(text)};
    for (size_t n = 0; n < list.entries.size(); ++n) {
        const Command& c = list.entries[n].command;
        if (c.cosmoria)
            return {c.disabled ? ProgramsOutcome::AlreadyDisabled : ProgramsOutcome::AlreadyThere, std::string(text),
                    static_cast<int>(n + 1)};
    }
    const int position = static_cast<int>(list.entries.size());
    // Laid out as the daemon's settings program lays out its entries.
    const std::string entry = "\t\t\t\t" + std::string(kXscreensaverProgram) + "\t\t\t\t    \\n";
    std::string out;
    const Line& last = lines[list.last];
    std::string_view lastText = LineText(text, last);
    if (list.last > list.first && AllBlank(lastText)) {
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
            !(trimmed.size() >= 2 && trimmed.substr(trimmed.size() - 2) == "\\n") && list.lastLineHasText;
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
    std::vector<Change> changes;
    std::vector<bool> dropped(lines.size(), false);
    std::vector<size_t> removed;
    for (size_t n = 0; n < list.entries.size(); ++n) {
        const Entry& e = list.entries[n];
        if (!e.command.cosmoria) continue;
        removed.push_back(n);
        // Lines that hold nothing but this entry go whole; the resource's own line stays.
        const Line& end = lines[e.endLine];
        const size_t contentEnd = Continues(LineText(text, end)) ? end.end - 1 : end.end;
        const bool alone = e.textLine > list.first && e.begin <= lines[e.textLine].begin &&
                           AllBlank(text.substr(e.end, contentEnd - e.end));
        if (alone) {
            for (size_t m = e.textLine; m <= e.endLine; ++m) dropped[m] = true;
            changes.push_back({lines[e.textLine].begin, end.next, ""});
        } else {
            changes.push_back({e.begin, e.end, ""});
        }
    }
    if (removed.empty()) return {ProgramsOutcome::NotThere, std::string(text)};
    // The list's last line went: the line now last must no longer go on. (A last line that went
    // on to the end of the file leaves the list as open as it was.)
    if (dropped[list.last] && !Continues(LineText(text, lines[list.last]))) {
        size_t kept = list.last;
        while (kept > list.first && dropped[kept]) --kept;
        if (Continues(LineText(text, lines[kept]))) changes.push_back({lines[kept].end - 1, lines[kept].end, ""});
    }
    ProgramsEdit edit{ProgramsOutcome::Removed, ""};
    // The selected saver stays the one selected: entries before it moved up. A number that named
    // no entry names none after the edit either, and is left as it was.
    const std::optional<Selected> selected = FindSelected(text, lines);
    if (selected && selected->index >= 0 && selected->index < static_cast<long>(list.entries.size())) {
        long before = 0;
        for (size_t n : removed) {
            if (static_cast<long>(n) == selected->index) edit.selectedGone = true;
            if (static_cast<long>(n) < selected->index) ++before;
        }
        const long now = edit.selectedGone ? -1 : selected->index - before;
        if (now != selected->index) changes.push_back({selected->begin, selected->end, std::to_string(now)});
    }
    edit.text = Apply(text, changes);
    return edit;
}

CosmoriaLine FindCosmoriaLine(std::string_view text) {
    const std::vector<Line> lines = SplitLines(text);
    ProgramsList list;
    if (!FindPrograms(text, lines, list)) return {};
    const int n = CosmoriaEntry(text, lines, list);
    if (n < 0) return {};
    const Entry& e = list.entries[static_cast<size_t>(n)];
    CosmoriaLine line;
    line.found = true;
    line.position = n + 1;
    line.disabled = e.command.disabled;
    const std::string_view entry = e.text;
    line.plain = Plain(entry.substr(e.command.begin, e.command.end - e.command.begin));
    std::string_view rest = entry.substr(e.command.programEnd, e.command.end - e.command.programEnd);
    for (size_t i = 0; i < rest.size();) {
        while (i < rest.size() && Blank(rest[i])) ++i;
        size_t end = i;
        while (end < rest.size() && !Blank(rest[end])) ++end;
        if (end > i) line.arguments.emplace_back(rest.substr(i, end - i));
        i = end;
    }
    return line;
}

std::string SetCosmoriaArguments(std::string_view text, const std::vector<std::string>& arguments) {
    const std::vector<Line> lines = SplitLines(text);
    ProgramsList list;
    if (!FindPrograms(text, lines, list)) return std::string(text);
    const int n = CosmoriaEntry(text, lines, list);
    if (n < 0) return std::string(text);
    const Entry& e = list.entries[static_cast<size_t>(n)];
    std::string with;
    for (const std::string& argument : arguments) with += " " + argument;
    return Apply(text, {{e.programEnd, e.commandEnd, with}});
}

namespace {

XscreensaverCommandResult Cannot(const std::string& why) { return {2, "cosmoria: " + why}; }

std::string Describe(int error) { return std::strerror(error); }

// What it takes for the daemon to run the entry at position when it blanks the screen, for the
// end of --xscreensaver-add's line; empty when it runs it already.
std::string Choosing(std::string_view text, int position) {
    const std::vector<Line> lines = SplitLines(text);
    const std::string mode = ModeOf(text, lines);
    const std::optional<Selected> selected = FindSelected(text, lines);
    if (mode == "one" && selected && selected->index == position - 1) return "";
    const std::string how = "; choose \"Only One Screen Saver\" and Cosmoria in xscreensaver-settings to have it "
                            "each time (xscreensaver-command -select " +
                            std::to_string(position) + " shows it now)";
    if (mode.empty() || mode == "random" || mode == "random-same")
        return "; with mode: " + (mode.empty() ? std::string("random") : mode) +
               " xscreensaver picks it only now and then" + how;
    return "; with mode: " + mode + " xscreensaver does not run it" + how;
}

}  // namespace

XscreensaverRead ReadXscreensaverFile(const std::string& home, XscreensaverFile& file, std::string& error) {
    const std::string named = home + "/.xscreensaver";
    // HOME echoed as the command line's words are; a link another user could have planted on the
    // way (root with a user's HOME) is not followed.
    file.named = Printable(named);
    if (const PathWalk walk = WalkPath(named, geteuid(), true); !walk.planted.empty()) {
        const std::string link = Printable(walk.planted);
        error = "cannot read " + file.named + ": " + (link == file.named ? "it" : link) +
                " is a link that another user could have planted (theirs, in a sticky folder that everyone may "
                "write into): not followed";
        return XscreensaverRead::Failed;
    }
    if (stat(named.c_str(), &file.info) != 0) {
        if (errno == ENOENT) return XscreensaverRead::Missing;
        error = "cannot read " + file.named + ": " + Describe(errno);
        return XscreensaverRead::Failed;
    }
    if (!S_ISREG(file.info.st_mode)) {
        error = file.named + " is not a file";
        return XscreensaverRead::Failed;
    }
    // A link (a dotfile manager's) stays a link: the file it leads to is the one replaced.
    char* resolved = realpath(named.c_str(), nullptr);
    if (resolved == nullptr) {
        error = "cannot read " + file.named + ": " + Describe(errno);
        return XscreensaverRead::Failed;
    }
    file.path = resolved;
    std::free(resolved);
    file.text.clear();
    FILE* in = std::fopen(file.path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot read " + file.named + ": " + Describe(errno);
        return XscreensaverRead::Failed;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) file.text.append(buffer, n);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        error = "cannot read " + file.named;
        return XscreensaverRead::Failed;
    }
    return XscreensaverRead::Read;
}

// The old file's mode is kept, and its owner (run as root, with the user's HOME, the file must
// stay the user's).
bool ReplaceXscreensaverFile(const XscreensaverFile& file, const std::string& text, std::string& error) {
    // Write permission as the file's mode says, even for root, who could write it anyway.
    if ((file.info.st_mode & 0222) == 0 || (getuid() != 0 && access(file.path.c_str(), W_OK) != 0)) {
        error = file.named + " is read-only";
        return false;
    }
    std::string temporary = file.path + ".cosmoria-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write beside " + Printable(file.path) + ": " + Describe(errno);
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
    if (ok && geteuid() == 0 && fchown(fd, file.info.st_uid, file.info.st_gid) != 0) ok = false;
    ok = ok && fchmod(fd, file.info.st_mode & 07777) == 0 && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temporary.c_str(), file.path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        error = "cannot write " + file.named + ": " + Describe(saved);
    }
    return ok;
}

XscreensaverCommandResult EditXscreensaverFile(bool add, const std::string& home) {
    if (home.empty()) return Cannot("HOME is not set: there is no ~/.xscreensaver to edit");
    XscreensaverFile file;
    std::string error;
    switch (ReadXscreensaverFile(home, file, error)) {
        case XscreensaverRead::Read: break;
        case XscreensaverRead::Failed: return Cannot(error);
        case XscreensaverRead::Missing:
            if (!add) return {0, "There is no " + file.named + ": Cosmoria is in no list of xscreensaver's."};
            return Cannot("there is no " + file.named + " yet: open xscreensaver-settings and change any setting "
                          "(it writes the file with all its defaults), then run cosmoria --xscreensaver-add again");
    }
    const std::string& named = file.named;

    ProgramsEdit edit = add ? AddToPrograms(file.text) : RemoveFromPrograms(file.text);
    const std::string entry = "'" + std::string(kXscreensaverProgram) + "'";
    switch (edit.outcome) {
        case ProgramsOutcome::NoProgramsList:
            return Cannot(named + " has no programs: list (xscreensaver uses its own defaults): open "
                          "xscreensaver-settings and change any setting to write it, then run "
                          "cosmoria --xscreensaver-add again");
        case ProgramsOutcome::AlreadyThere:
            return {0, "Cosmoria is already entry " + std::to_string(edit.position) + " of the programs: list in " +
                           named + "; nothing changed" + Choosing(file.text, edit.position) + "."};
        case ProgramsOutcome::AlreadyDisabled:
            return {0, "Cosmoria is already entry " + std::to_string(edit.position) + " of the programs: list in " +
                           named + ", disabled there; nothing changed (xscreensaver-settings enables it)."};
        case ProgramsOutcome::NotThere:
            return {0, "Cosmoria is not in the programs: list of " + named + "; nothing changed."};
        case ProgramsOutcome::Added:
        case ProgramsOutcome::Removed:
            break;
    }
    if (!ReplaceXscreensaverFile(file, edit.text, error)) return Cannot(error + "; nothing changed");
    if (edit.outcome == ProgramsOutcome::Added)
        return {0, "Added " + entry + " to the programs: list in " + named + " as entry " +
                       std::to_string(edit.position) + Choosing(edit.text, edit.position) + "."};
    return {0, "Removed Cosmoria from the programs: list in " + named +
                   (edit.selectedGone ? "; it was the selected saver: selected: is now -1, which names no entry, "
                                        "so xscreensaver picks among the enabled ones at random."
                                      : ".")};
}
