// The list is edited as the daemon reads it, entry by entry, each entry over every line it
// spans: an entry Cosmoria adds is a line of its own, so taking it out again gives back the
// file it was added to, and a line the settings program wrapped goes whole. Each character
// the daemon reads is kept with the bytes of the file it came from, so that an edit changes
// the bytes of the entries it edits and no others.
#include "platform/startup/xscreensaver_file.h"
#include "platform/core/ending_signals.h"
#include "platform/core/planted_link.h"
#include "platform/host/command_line.h"

#include "platform/core/testing.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>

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

// A line of the list whose last byte is a backslash goes on on the next one: the daemon's
// reader joins any such line (the count of backslashes does not matter) but a lone backslash
// that starts one of its lines, which no line of the list is.
bool GoesOn(std::string_view text, const Line& line) {
    return line.next > line.end && line.end > line.begin && text[line.end - 1] == '\\';
}

// One character as the daemon reads it, and the file's bytes it came from: one byte, or an
// escape's two with whatever continuation stands between them. Offsets are 32 bits: a text the
// reader is given is at most the file's bound (a larger one reads as having no resources).
struct Char {
    uint32_t begin, end;
    char c;
};

// One line as the daemon reads it: the file's lines first..last joined, its escapes decoded.
struct Logical {
    size_t first = 0, last = 0;
    std::vector<Char> chars;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool Skipped(char c) { return Blank(c) || c == '\n'; }

// A resource: the daemon's line whose key (what stands before the first ':', blanks stripped
// from the line's start) is the name in any case; where a key comes twice, the last line is the
// one it keeps. The line, and the index of its value's first character.
struct Resource {
    Logical line;
    size_t value = 0;
};

// The resources an edit reads, as the daemon reads the file: every line of it is read, only
// these are kept.
struct Parsed {
    std::vector<Line> lines;
    std::optional<Resource> programs, selected, mode;

    explicit Parsed(std::string_view text) : lines(SplitLines(text)) {
        if (text.size() >= UINT32_MAX) return;
        std::vector<uint32_t> joined;  // where each byte the reader keeps stands
        for (size_t n = 0; n < lines.size();) {
            // The daemon's reader, step by step: a line whose last byte before its "\n" is a
            // backslash loses both and goes on with the next (not when the line so far is that
            // backslash alone); at the end of a file without a final "\n", a backslash before
            // the last byte goes with that byte.
            joined.clear();
            size_t m = n;
            while (true) {
                for (size_t k = lines[m].begin; k < lines[m].end; ++k) joined.push_back(static_cast<uint32_t>(k));
                const bool newline = lines[m].next > lines[m].end;
                if (newline && joined.size() >= 2 && text[joined.back()] == '\\') {
                    joined.pop_back();
                    if (m + 1 == lines.size()) break;
                    ++m;
                    continue;
                }
                if (!newline && joined.size() > 2 && text[joined[joined.size() - 2]] == '\\')
                    joined.resize(joined.size() - 2);
                break;
            }
            Keep(text, joined, n, m);
            n = m + 1;
        }
    }

private:
    // Then \n, \r and \t are a newline, a carriage return and a tab, a backslash before any
    // other byte is that byte, and one with nothing after it ends the line. The key is known at
    // the first ':'; a line of another key is read no further.
    void Keep(std::string_view text, const std::vector<uint32_t>& joined, size_t first, size_t last) {
        Logical line{first, last, {}};
        std::optional<Resource>* slot = nullptr;
        size_t value = 0;
        for (size_t i = 0; i < joined.size(); ++i) {
            const uint32_t at = joined[i];
            if (text[at] != '\\') {
                line.chars.push_back({at, at + 1, text[at]});
            } else if (i + 1 < joined.size()) {
                const char c = text[joined[++i]];
                line.chars.push_back({at, joined[i] + 1, c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c});
            }
            if (slot == nullptr && !line.chars.empty() && line.chars.back().c == ':') {
                slot = SlotFor(line.chars);
                if (slot == nullptr) return;
                value = line.chars.size();
            }
        }
        if (slot != nullptr) *slot = Resource{std::move(line), value};
    }

    // The resource a line keyed so (its last character the first ':') is, if it is one of ours.
    std::optional<Resource>* SlotFor(const std::vector<Char>& chars) {
        size_t i = 0;
        while (i < chars.size() && Skipped(chars[i].c)) ++i;
        const size_t colon = chars.size() - 1;
        auto is = [&](std::string_view name) {
            if (colon - i != name.size()) return false;
            for (size_t k = 0; k < name.size(); ++k)
                if (Lower(chars[i + k].c) != name[k]) return false;
            return true;
        };
        if (is("programs")) return &programs;
        if (is("selected")) return &selected;
        if (is("mode")) return &mode;
        return nullptr;
    }
};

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
    size_t begin, end;       // its bytes: from its first character (just past the "\n" before
                             // it, or the colon) to just past its own "\n" (or its last character)
    size_t lastChar;         // the byte just past its last non-blank character and the
                             // blanks after it on its line
    size_t textLine;         // the line of its first non-blank character
    size_t endLine;          // the line of its last byte
    bool separated;          // it ends with "\n"
    std::string text;        // as the daemon reads it, without its "\n"
    Command command;
    size_t programEnd;       // the file byte just past the program's word
    size_t commandEnd;       // the file byte just past the command's last non-blank character
};

// The "programs:" resource: its lines, and its entries in order (blank ones are none, as the
// daemon counts them).
struct ProgramsList {
    size_t first = 0, last = 0;  // line numbers, inclusive
    size_t valueEnd = 0;         // the byte just past the value's last character
    std::vector<Entry> entries;
};

size_t LineOf(const std::vector<Line>& lines, size_t byte) {
    auto after = std::upper_bound(lines.begin(), lines.end(), byte,
                                  [](size_t b, const Line& line) { return b < line.begin; });
    return static_cast<size_t>(after - lines.begin()) - 1;
}

bool FindPrograms(const Parsed& file, ProgramsList& list) {
    if (!file.programs) return false;
    const Logical& line = file.programs->line;
    const std::vector<Char>& chars = line.chars;
    list.first = line.first;
    list.last = line.last;
    list.valueEnd = chars.back().end;  // the colon at least
    for (size_t start = file.programs->value; start < chars.size();) {
        size_t separator = start;
        while (separator < chars.size() && chars[separator].c != '\n') ++separator;
        Entry e;
        for (size_t k = start; k < separator; ++k) e.text.push_back(chars[k].c);
        e.command = Classify(e.text);
        if (!e.command.empty) {
            e.separated = separator < chars.size();
            e.begin = chars[start].begin;
            // Its last non-blank character, and the blanks after it on that line.
            size_t lastChar = separator;
            while (Blank(chars[lastChar - 1].c)) --lastChar;
            const size_t lineEnd = file.lines[LineOf(file.lines, chars[lastChar - 1].begin)].end;
            while (lastChar < separator && chars[lastChar].end <= lineEnd) ++lastChar;
            e.lastChar = chars[lastChar - 1].end;
            e.end = e.separated ? chars[separator].end : e.lastChar;
            size_t first = start;
            while (Blank(chars[first].c)) ++first;
            e.textLine = LineOf(file.lines, chars[first].begin);
            e.endLine = LineOf(file.lines, e.end - 1);
            // Past the last byte of the program and of the command (each holds one at least
            // when it is not at the entry's start).
            auto after = [&](size_t offset) { return offset == 0 ? e.begin : chars[start + offset - 1].end; };
            e.programEnd = after(e.command.programEnd);
            e.commandEnd = std::max(e.programEnd, after(e.command.end));
            list.entries.push_back(std::move(e));
        }
        start = separator + 1;
    }
    return true;
}

// The characters of a resource's value, blanks and newlines around them dropped.
std::pair<size_t, size_t> Trimmed(const std::vector<Char>& chars, size_t begin) {
    size_t end = chars.size();
    while (begin < end && Skipped(chars[begin].c)) ++begin;
    while (end > begin && Skipped(chars[end - 1].c)) --end;
    return {begin, end};
}

// The number "selected:" holds, with the bytes it takes; nothing when it holds no number.
struct Selected {
    long index;
    size_t begin, end;
};

std::optional<Selected> FindSelected(const Parsed& file) {
    if (!file.selected) return std::nullopt;
    const std::vector<Char>& chars = file.selected->line.chars;
    const auto [begin, end] = Trimmed(chars, file.selected->value);
    std::string number;
    for (size_t k = begin; k < end; ++k) number.push_back(chars[k].c);
    const size_t digits = !number.empty() && number[0] == '-' ? 1 : 0;
    if (number.size() == digits || number.size() - digits > 9) return std::nullopt;
    for (size_t k = digits; k < number.size(); ++k)
        if (number[k] < '0' || number[k] > '9') return std::nullopt;
    return Selected{std::strtol(number.c_str(), nullptr, 10), chars[begin].begin, chars[end - 1].end};
}

// "mode:"'s value, trimmed; empty when the file does not say (the daemon's default, random).
std::string ModeOf(const Parsed& file) {
    if (!file.mode) return "";
    const std::vector<Char>& chars = file.mode->line.chars;
    const auto [begin, end] = Trimmed(chars, file.mode->value);
    std::string value;
    for (size_t k = begin; k < end; ++k) value.push_back(chars[k].c);
    return value;
}

// Byte ranges replaced in one pass; overlapping ones that only drop bytes are merged, and
// insertions at one place go in the order given.
struct Change {
    size_t begin, end;
    std::string with;
};

std::string Apply(std::string_view text, const std::vector<Change>& changes) {
    std::vector<size_t> order(changes.size());
    for (size_t n = 0; n < order.size(); ++n) order[n] = n;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return changes[a].begin != changes[b].begin ? changes[a].begin < changes[b].begin : a < b;
    });
    std::string out;
    size_t at = 0;
    for (size_t n : order) {
        const Change& c = changes[n];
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
int CosmoriaEntry(const Parsed& file, const ProgramsList& list) {
    const std::optional<Selected> selected = FindSelected(file);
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


std::string Trim(std::string_view s) {
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::vector<std::string> EntryTexts(const ProgramsList& list) {
    std::vector<std::string> texts;
    for (const Entry& e : list.entries) texts.push_back(Trim(e.text));
    return texts;
}

// Whether the daemon reads an edit of the list (its bytes changed, none outside them) with these
// entries, and every other line as before: the list still starts on its line, and ends where
// the bytes that followed it follow it still, so that the reader goes on afresh there.
bool ReadsAs(std::string_view text, const Parsed& file, const ProgramsList& list, std::string_view edited,
             const std::vector<std::string>& entries) {
    const Parsed after(edited);
    ProgramsList read;
    if (!FindPrograms(after, read) || read.first != list.first) return false;
    const size_t end = file.lines[list.last].next, editedEnd = after.lines[read.last].next;
    return edited.size() - editedEnd == text.size() - end && edited.substr(editedEnd) == text.substr(end) &&
           EntryTexts(read) == entries;
}

}  // namespace

ProgramsEdit AddToPrograms(std::string_view text) {
    const Parsed file(text);
    ProgramsList list;
    if (!FindPrograms(file, list)) return {ProgramsOutcome::NoProgramsList, std::string(text)};
    for (size_t n = 0; n < list.entries.size(); ++n) {
        const Command& c = list.entries[n].command;
        if (c.cosmoria)
            return {c.disabled ? ProgramsOutcome::AlreadyDisabled : ProgramsOutcome::AlreadyThere, std::string(text),
                    static_cast<int>(n + 1)};
    }
    std::vector<std::string> entries = EntryTexts(list);
    entries.emplace_back(kXscreensaverProgram);
    const int position = static_cast<int>(entries.size());
    // Laid out as the daemon's settings program lays out its entries.
    const std::string entry = "\t\t\t\t" + std::string(kXscreensaverProgram) + "\t\t\t\t    \\n";
    // The entry on a line of its own, placed as the list's last line allows, with a "\n" put
    // after a last entry that has none (else the daemon reads the new entry as more of its
    // words). Each way is taken only if the daemon then reads the old entries and the new one,
    // and the other lines as they were (backslashes piled at the ends of lines can make a line's
    // start part of the line before); where none is, the entry goes on the list's last line.
    std::vector<Change> separator;
    if (!list.entries.empty() && !list.entries.back().separated)
        separator.push_back({list.entries.back().lastChar, list.entries.back().lastChar, "\\n"});
    std::vector<std::vector<Change>> ways;
    auto way = [&](Change place) {
        std::vector<Change> changes = separator;
        changes.push_back(std::move(place));
        ways.push_back(std::move(changes));
    };
    const Line& last = file.lines[list.last];
    if (list.last > list.first && AllBlank(LineText(text, last))) {
        // The list ends in a line of blanks after a continued line (as the settings program
        // writes it): the entry goes in before it, continued in its turn.
        way({last.begin, last.begin, entry + "\\\n"});
    } else if (GoesOn(text, last)) {
        // Continued up to the end of the file: so is the new last line.
        way({text.size(), text.size(), entry + "\\\n"});
    } else if (last.next == last.end) {
        // The file ends without "\n", and the daemon's reader drops a backslash and the byte
        // after it there: the list goes on to a new last line, which makes a "\n" that was
        // dropped count again. Else the bytes after the list's last character stay the file's
        // end, continued into, so that they are dropped still.
        ways.push_back({{text.size(), text.size(), "\\\n" + entry + "\n"}});
        const bool dropped = list.valueEnd < text.size();
        way({list.valueEnd, list.valueEnd, "\\\n" + entry + (dropped ? "\\\n" : "\n")});
    } else {
        // The last line goes on to a new one, which the old "\n" ends.
        way({last.end, last.end, "\\\n" + entry});
    }
    for (const std::vector<Change>& changes : ways) {
        std::string out = Apply(text, changes);
        if (ReadsAs(text, file, list, out, entries)) return {ProgramsOutcome::Added, std::move(out), position};
    }
    way({list.valueEnd, list.valueEnd, entry});
    return {ProgramsOutcome::Added, Apply(text, ways.back()), position};
}

ProgramsEdit RemoveFromPrograms(std::string_view text) {
    const Parsed file(text);
    const std::vector<Line>& lines = file.lines;
    ProgramsList list;
    if (!FindPrograms(file, list)) return {ProgramsOutcome::NotThere, std::string(text)};
    std::vector<size_t> removed;
    std::vector<std::string> kept;
    for (size_t n = 0; n < list.entries.size(); ++n) {
        if (list.entries[n].command.cosmoria) removed.push_back(n);
        else kept.push_back(Trim(list.entries[n].text));
    }
    if (removed.empty()) return {ProgramsOutcome::NotThere, std::string(text)};

    // Each entry's bytes go; so do the lines that hold nothing but it (the resource's own line
    // stays), when the daemon reads the rest as before without them.
    auto takeOut = [&](bool wholeLines) {
        std::vector<Change> changes;
        std::vector<bool> dropped(lines.size(), false);
        size_t lastDrop = 0;  // the change that drops the list's last line, if one does
        for (size_t n : removed) {
            const Entry& e = list.entries[n];
            const Line& end = lines[e.endLine];
            const size_t contentEnd = GoesOn(text, end) ? end.end - 1 : end.end;
            const bool alone = wholeLines && e.textLine > list.first && e.begin <= lines[e.textLine].begin &&
                               e.end <= contentEnd && AllBlank(text.substr(e.end, contentEnd - e.end));
            if (alone) {
                for (size_t m = e.textLine; m <= e.endLine; ++m) dropped[m] = true;
                if (e.endLine == list.last) lastDrop = changes.size();
                changes.push_back({lines[e.textLine].begin, end.next, ""});
            } else {
                changes.push_back({e.begin, e.end, ""});
            }
        }
        // The list's last line went: the line now last must no longer go on, or the daemon
        // would read the line after the list as more of it. Its backslash goes; where another
        // would be left at its end, an empty line after it ends the list instead. (A last line
        // that went on to the end of the file leaves the list as open as it was.)
        const Line& last = lines[list.last];
        if (dropped[list.last] && !GoesOn(text, last)) {
            size_t keptLine = list.last;
            while (keptLine > list.first && dropped[keptLine]) --keptLine;
            const Line& line = lines[keptLine];
            if (GoesOn(text, line)) {
                if (line.end - line.begin >= 2 && text[line.end - 2] == '\\') {
                    if (last.next > last.end) changes[lastDrop].end = last.next - 1;
                } else {
                    changes.push_back({line.end - 1, line.end, ""});
                }
            }
        }
        return changes;
    };
    std::vector<Change> changes = takeOut(true);
    if (!ReadsAs(text, file, list, Apply(text, changes), kept)) changes = takeOut(false);

    ProgramsEdit edit{ProgramsOutcome::Removed, ""};
    // The selected saver stays the one selected: entries before it moved up. A number that named
    // no entry names none after the edit either, and is left as it was.
    const std::optional<Selected> selected = FindSelected(file);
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
    const Parsed file(text);
    ProgramsList list;
    if (!FindPrograms(file, list)) return {};
    const int n = CosmoriaEntry(file, list);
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
    const Parsed file(text);
    ProgramsList list;
    if (!FindPrograms(file, list)) return std::string(text);
    const int n = CosmoriaEntry(file, list);
    if (n < 0) return std::string(text);
    const Entry& e = list.entries[static_cast<size_t>(n)];
    std::string with;
    for (const std::string& argument : arguments) with += " " + argument;
    return Apply(text, {{e.programEnd, e.commandEnd, with}});
}

namespace {

XscreensaverCommandResult Cannot(const std::string& why) { return {2, "cosmoria: " + why}; }

std::string Describe(int error) { return std::strerror(error); }

// The bound of the file's size, as the profile has one: the daemon's own file, every saver it
// has listed, is some tens of kilobytes, and one far larger (a sparse file, a wrong link) is
// not read whole. An edit holds a few times the list's size while it works.
constexpr off_t MaxXscreensaverBytes = off_t{1} << 20;

std::string TooLarge(const std::string& named) {
    return named + " is larger than 1 MiB, which no settings file of xscreensaver's is";
}

// SIGTERM, SIGINT and SIGHUP while a new file stands under a name of its own beside
// ~/.xscreensaver: where a signal would end the process, that name is removed first; the
// signals are held while the name is made, renamed over the file or removed, so that the
// handler finds it noted or gone. Only plain words are read by the handler.
constexpr size_t NameRoom = 4096 + 32;
char temporaryName[NameRoom];
volatile sig_atomic_t temporaryNamed = 0;

extern "C" void RemoveTemporaryAndEnd(int signal) {
    if (temporaryNamed) unlink(temporaryName);
    // SA_RESETHAND has put the default back: the signal raised again ends the process once
    // this handler returns.
    raise(signal);
}


// The new file beside the one it replaces: unnamed (O_TMPFILE) while it is written, so that a
// signal or a crash then leaves nothing, and linked in under a free PATH.cosmoria-XXXXXX only
// once it is whole, the signals held from the link to the rename. Where the file system has
// no unnamed files, or no /proc lets one be linked in, named from the start, the name removed
// by the signals that would end the process.
class NewFile {
public:
    explicit NewFile(std::string path) : path_(std::move(path)) {
        const size_t slash = path_.rfind('/');
        folder_ = slash == 0 ? "/" : path_.substr(0, slash);
        for (int i = 0; i < 3; ++i) sigaction(EndingSignals[i], nullptr, &previous_[i]);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() {
        Drop();
        Restore();
    }

    // False with errno set.
    bool Open(bool unnamed) {
        Drop();
        unnamed_ = unnamed && !platform_testing::Fail().unnamedFile.Fails();
        if (unnamed_) {
            fd_ = open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (fd_ >= 0) return true;
            unnamed_ = false;
        }
        // Removed on a signal that would end the process; one a caller handles or ignores does
        // not end it, so its handling stays.
        if (path_.size() + 16 >= NameRoom) {
            errno = ENAMETOOLONG;
            return false;
        }
        struct sigaction remove {};
        remove.sa_handler = RemoveTemporaryAndEnd;
        remove.sa_flags = SA_RESETHAND;
        sigemptyset(&remove.sa_mask);
        for (int s : EndingSignals) sigaddset(&remove.sa_mask, s);
        HoldEndingSignals hold;
        for (int i = 0; i < 3; ++i)
            if (previous_[i].sa_handler == SIG_DFL && !(previous_[i].sa_flags & SA_SIGINFO))
                sigaction(EndingSignals[i], &remove, nullptr);
        installed_ = true;
        std::string name = path_ + ".cosmoria-XXXXXX";
        fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) return false;
        Note(name);
        return true;
    }
    int Fd() const { return fd_; }

    // Whole: linked in if it is unnamed, closed and renamed over the file. False with errno
    // set; a file that cannot be linked in leaves linkFailed set.
    bool Commit(bool& linkFailed) {
        linkFailed = false;
        HoldEndingSignals hold;
        if (unnamed_) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            std::random_device entropy;
            std::mt19937 pick(entropy());
            const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
            for (int attempt = 0; name_.empty() && attempt < 100; ++attempt) {
                std::string name = path_ + ".cosmoria-";
                for (int i = 0; i < 6; ++i) name += letters[pick() % (sizeof letters - 1)];
                if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                    (errno != EEXIST && linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0))
                    Note(name);
                else if (errno != EEXIST)
                    break;
            }
            if (name_.empty()) {
                linkFailed = true;
                return false;
            }
        }
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0 || rename(name_.c_str(), path_.c_str()) != 0) return false;
        Forget();
        return true;
    }

private:
    // Called with the signals held, or before the handler is installed.
    void Note(const std::string& name) {
        name_ = name;
        std::memcpy(temporaryName, name.c_str(), name.size() + 1);
        temporaryNamed = 1;
    }
    void Forget() {
        name_.clear();
        temporaryNamed = 0;
    }
    void Drop() {
        HoldEndingSignals hold;
        if (!name_.empty()) unlink(name_.c_str());
        Forget();
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    void Restore() {
        if (!installed_) return;
        HoldEndingSignals hold;
        for (int i = 0; i < 3; ++i)
            if (previous_[i].sa_handler == SIG_DFL && !(previous_[i].sa_flags & SA_SIGINFO))
                sigaction(EndingSignals[i], &previous_[i], nullptr);
    }

    std::string path_, folder_;
    std::string name_;  // the name it stands under beside the file, once it has one
    int fd_ = -1;
    bool unnamed_ = false;
    bool installed_ = false;
    struct sigaction previous_[3];
};

// What it takes for the daemon to run the entry at position when it blanks the screen, for the
// end of --xscreensaver-add's line; empty when it runs it already.
std::string Choosing(std::string_view text, int position) {
    const Parsed file(text);
    const std::string mode = ModeOf(file);
    const std::optional<Selected> selected = FindSelected(file);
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
    if (file.info.st_size > MaxXscreensaverBytes) {
        error = TooLarge(file.named);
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
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0 &&
           file.text.size() <= static_cast<size_t>(MaxXscreensaverBytes))
        file.text.append(buffer, n);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        error = "cannot read " + file.named;
        return XscreensaverRead::Failed;
    }
    // Grown past the bound while it was read.
    if (file.text.size() > static_cast<size_t>(MaxXscreensaverBytes)) {
        file.text.clear();
        error = TooLarge(file.named);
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
    NewFile out(file.path);
    int saved = 0;
    // Written whole and put in its place; written again under a name where an unnamed file
    // could not be linked in.
    for (bool unnamed : {true, false}) {
        if (!out.Open(unnamed)) {
            error = "cannot write beside " + Printable(file.path) + ": " + Describe(errno);
            return false;
        }
        bool ok = true;
        size_t done = 0;
        while (ok && done < text.size()) {
            ssize_t n = write(out.Fd(), text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += static_cast<size_t>(n);
        }
        if (ok && geteuid() == 0 && fchown(out.Fd(), file.info.st_uid, file.info.st_gid) != 0) ok = false;
        ok = ok && fchmod(out.Fd(), file.info.st_mode & 07777) == 0 && fsync(out.Fd()) == 0;
        bool linkFailed = false;
        if (ok && out.Commit(linkFailed)) return true;
        saved = errno;
        if (!linkFailed) break;
    }
    error = "cannot write " + file.named + ": " + Describe(saved);
    return false;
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
