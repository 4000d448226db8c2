// One fuzz input through the edits of ~/.xscreensaver's programs: list, against a reading of
// the file written here from the daemon's own steps, independently of the code under test:
// lines read one by one, a line whose last byte before its "\n" is a backslash joined to the
// next (the backslash and "\n" dropped; not for a logical line's first line when that is a
// lone backslash), at the end of a file without a final "\n" a backslash and the byte after
// it dropped, then the escapes \n, \r, \t and \X decoded; a line's key is what stands before
// its first ':' once blanks are stripped from its start, matched in any case, the last line
// of a key winning; the list's entries are its value split at the decoded newlines, blank
// ones not counted. Shared by the libFuzzer target and the unit tests, so the corpus and the
// generated files run in every build.
//
// The properties: an add leaves the entries the daemon reads as they were plus Cosmoria's, at
// the number it reports, inserting bytes only; a remove leaves them minus every one that runs
// cosmoria, deleting bytes only (but for the number "selected:" holds); a change of Cosmoria's
// arguments leaves every other entry as it was; every other line the daemon reads stays.
#pragma once

#include "platform/startup/xscreensaver_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xscreensaver_check {

inline bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline std::string Trim(std::string_view s) {
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The file's lines as the daemon's reader leaves them: joined and decoded.
inline std::vector<std::string> DaemonLines(std::string_view text) {
    size_t pos = 0;
    // One line as fgets reads it, "\n" included, appended to buf.
    auto next = [&](std::string& buf) {
        if (pos >= text.size()) return false;
        const size_t newline = text.find('\n', pos);
        const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        buf.append(text.substr(pos, end - pos));
        pos = end;
        return true;
    };
    std::vector<std::string> result;
    std::string buf;
    while (true) {
        buf.clear();
        if (!next(buf)) break;
        while (buf.size() > 2 && (buf.back() != '\n' || buf[buf.size() - 2] == '\\')) {
            if (buf[buf.size() - 2] == '\\') buf.resize(buf.size() - 2);
            if (!next(buf)) break;
        }
        std::string decoded;
        for (size_t i = 0; i < buf.size(); ++i) {
            if (buf[i] != '\\') {
                decoded.push_back(buf[i]);
                continue;
            }
            if (i + 1 == buf.size()) break;
            const char c = buf[++i];
            decoded.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c);
        }
        result.push_back(decoded);
    }
    return result;
}

struct Reading {
    // Every key with its value, in order, but the programs: list's.
    std::vector<std::pair<std::string, std::string>> others;
    bool hasPrograms = false;
    std::vector<std::string> entries;  // trimmed
    std::optional<long> selected;      // "selected:" when it holds a number and nothing else
};

inline Reading Read(std::string_view text) {
    Reading r;
    std::string programs;
    for (const std::string& line : DaemonLines(text)) {
        size_t start = 0;
        while (start < line.size() && (Blank(line[start]) || line[start] == '\n')) ++start;
        const size_t colon = line.find(':', start);
        if (colon == std::string::npos) continue;
        std::string key = line.substr(start, colon - start);
        std::string value = line.substr(colon + 1);
        std::string lower = key;
        std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
        if (lower == "programs") {
            r.hasPrograms = true;
            programs = value;
            continue;
        }
        // The daemon strips blanks and newlines around a value.
        size_t from = 0, to = value.size();
        while (from < to && (Blank(value[from]) || value[from] == '\n')) ++from;
        while (to > from && (Blank(value[to - 1]) || value[to - 1] == '\n')) --to;
        value = value.substr(from, to - from);
        if (lower == "selected") {
            const size_t digits = !value.empty() && value[0] == '-' ? 1 : 0;
            const bool number = value.size() > digits && value.size() - digits <= 9 &&
                                std::all_of(value.begin() + static_cast<long>(digits), value.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
            r.selected = number ? std::optional<long>(std::strtol(value.c_str(), nullptr, 10)) : std::nullopt;
            continue;
        }
        r.others.emplace_back(lower, value);
    }
    for (size_t at = 0; at <= programs.size();) {
        const size_t end = std::min(programs.find('\n', at), programs.size());
        const std::string entry = Trim(std::string_view(programs).substr(at, end - at));
        if (!entry.empty()) r.entries.push_back(entry);
        at = end + 1;
    }
    return r;
}

// An entry's program word and its arguments: past "-", a visual ("GL:") and a quoted name.
struct Parsed {
    bool disabled = false;
    bool cosmoria = false;
    std::string program;
    std::vector<std::string> arguments;
};

inline Parsed Parse(std::string_view e) {
    Parsed p;
    size_t i = 0;
    auto blanks = [&] {
        while (i < e.size() && Blank(e[i])) ++i;
    };
    blanks();
    if (i < e.size() && e[i] == '-') {
        p.disabled = true;
        ++i;
        blanks();
    }
    size_t w = i;
    while (w < e.size() && !Blank(e[w]) && e[w] != ':' && e[w] != '"') ++w;
    if (w < e.size() && e[w] == ':' && w > i) {
        i = w + 1;
        blanks();
    }
    if (i < e.size() && e[i] == '"') {
        const size_t close = e.find('"', i + 1);
        if (close == std::string_view::npos) return p;
        i = close + 1;
        blanks();
    }
    std::vector<std::string> words;
    while (i < e.size()) {
        size_t end = i;
        while (end < e.size() && !Blank(e[end])) ++end;
        words.emplace_back(e.substr(i, end - i));
        i = end;
        blanks();
    }
    if (words.empty()) return p;
    p.program = words[0];
    p.arguments.assign(words.begin() + 1, words.end());
    const std::string& g = p.program;
    p.cosmoria = g == "cosmoria" || (g.size() > 9 && g.compare(g.size() - 9, 9, "/cosmoria") == 0);
    return p;
}

// Whether a can be made from b by deleting bytes.
inline bool Subsequence(std::string_view a, std::string_view b) {
    size_t j = 0;
    for (char c : b)
        if (j < a.size() && a[j] == c) ++j;
    return j == a.size();
}

// The other lines and "selected:" as they read, for what an edit must leave alone.
inline bool SameOthers(const Reading& a, const Reading& b) { return a.others == b.others; }

inline std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& e : v) s += "[" + e + "]";
    return s;
}

// Empty when every property holds for this file; otherwise what failed.
inline std::string CheckFile(std::string_view text) {
    const bool readable = text.find('\0') == std::string_view::npos;  // the daemon stops at a NUL
    const Reading before = Read(text);
    int cosmoriaAt = -1, enabledAt = -1, disabledAt = -1;
    for (size_t n = 0; n < before.entries.size(); ++n) {
        const Parsed p = Parse(before.entries[n]);
        if (!p.cosmoria) continue;
        if (cosmoriaAt < 0) cosmoriaAt = static_cast<int>(n);
        if (!p.disabled && enabledAt < 0) enabledAt = static_cast<int>(n);
        if (p.disabled && disabledAt < 0) disabledAt = static_cast<int>(n);
    }

    // The add.
    const ProgramsEdit add = AddToPrograms(text);
    if (readable) {
        if (!before.hasPrograms) {
            if (add.outcome != ProgramsOutcome::NoProgramsList || add.text != text) return "add: no list, yet an edit";
        } else if (cosmoriaAt >= 0) {
            const bool disabled = Parse(before.entries[static_cast<size_t>(cosmoriaAt)]).disabled;
            if (add.outcome != (disabled ? ProgramsOutcome::AlreadyDisabled : ProgramsOutcome::AlreadyThere) ||
                add.position != cosmoriaAt + 1 || add.text != text)
                return "add: Cosmoria is entry " + std::to_string(cosmoriaAt + 1) + " of " + Join(before.entries) +
                       ", the add says otherwise";
        } else {
            if (add.outcome != ProgramsOutcome::Added) return "add: not added to " + Join(before.entries);
            const Reading after = Read(add.text);
            std::vector<std::string> expected = before.entries;
            expected.emplace_back(kXscreensaverProgram);
            if (after.entries != expected)
                return "add: the daemon reads " + Join(after.entries) + ", not " + Join(expected);
            if (add.position != static_cast<int>(expected.size())) return "add: the wrong number reported";
            if (!Subsequence(text, add.text)) return "add: bytes of the file changed or went";
            if (!SameOthers(before, after) || after.selected != before.selected) return "add: another line reads otherwise";
            const ProgramsEdit again = AddToPrograms(add.text);
            if (again.outcome != ProgramsOutcome::AlreadyThere || again.position != add.position)
                return "add: a second add does not find the first";
        }
    }

    // The remove.
    const ProgramsEdit remove = RemoveFromPrograms(text);
    if (readable) {
        if (cosmoriaAt < 0) {
            if (remove.outcome != ProgramsOutcome::NotThere || remove.text != text)
                return "remove: nothing runs cosmoria in " + Join(before.entries) + ", yet an edit";
        } else {
            if (remove.outcome != ProgramsOutcome::Removed) return "remove: not removed from " + Join(before.entries);
            const Reading after = Read(remove.text);
            std::vector<std::string> expected;
            long removedBefore = 0;
            bool selectedGone = false;
            for (size_t n = 0; n < before.entries.size(); ++n) {
                if (!Parse(before.entries[n]).cosmoria) {
                    expected.push_back(before.entries[n]);
                    continue;
                }
                if (before.selected && static_cast<long>(n) < *before.selected) ++removedBefore;
                if (before.selected && static_cast<long>(n) == *before.selected) selectedGone = true;
            }
            if (after.entries != expected)
                return "remove: the daemon reads " + Join(after.entries) + ", not " + Join(expected);
            if (!SameOthers(before, after)) return "remove: another line reads otherwise";
            const bool inRange = before.selected && *before.selected >= 0 &&
                                 *before.selected < static_cast<long>(before.entries.size());
            const std::optional<long> selected =
                !inRange ? before.selected : std::optional<long>(selectedGone ? -1 : *before.selected - removedBefore);
            if (after.selected != selected || remove.selectedGone != selectedGone)
                return "remove: selected: does not name the saver it named";
            if (selected == before.selected && !Subsequence(remove.text, text))
                return "remove: bytes outside Cosmoria's entries changed";
        }
    }

    // The dialog's reading of Cosmoria's entry, and its arguments set.
    const CosmoriaLine line = FindCosmoriaLine(text);
    if (readable) {
        int chosen = -1;
        if (before.selected && *before.selected >= 0 && *before.selected < static_cast<long>(before.entries.size()) &&
            Parse(before.entries[static_cast<size_t>(*before.selected)]).cosmoria)
            chosen = static_cast<int>(*before.selected);
        if (chosen < 0) chosen = enabledAt >= 0 ? enabledAt : disabledAt;
        if (line.found != (chosen >= 0) || (chosen >= 0 && line.position != chosen + 1))
            return "the dialog's entry is not the one the daemon runs";
        if (chosen >= 0) {
            const Parsed p = Parse(before.entries[static_cast<size_t>(chosen)]);
            if (line.arguments != p.arguments || line.disabled != p.disabled)
                return "the dialog's arguments are not the daemon's: " + Join(line.arguments);
        }
    }
    const std::vector<std::string> arguments = {"--root", "--defaults", "--speed", "7"};
    const std::string set = SetCosmoriaArguments(text, arguments);
    if (readable) {
        if (!line.found) {
            if (set != text) return "arguments: no entry, yet an edit";
        } else {
            const Reading after = Read(set);
            if (after.entries.size() != before.entries.size()) return "arguments: the list has another length";
            for (size_t n = 0; n < before.entries.size(); ++n) {
                const Parsed a = Parse(after.entries[n]);
                if (static_cast<int>(n) + 1 == line.position) {
                    const Parsed b = Parse(before.entries[n]);
                    if (a.program != b.program || a.arguments != arguments || a.disabled != b.disabled)
                        return "arguments: the daemon reads [" + after.entries[n] + "]";
                } else if (after.entries[n] != before.entries[n]) {
                    return "arguments: another entry changed: [" + after.entries[n] + "]";
                }
            }
            if (!SameOthers(before, after) || after.selected != before.selected)
                return "arguments: another line reads otherwise";
        }
    }
    return {};
}

inline std::string CheckInput(const uint8_t* data, size_t size) {
    return CheckFile(std::string_view(reinterpret_cast<const char*>(data), size));
}

// Files in the daemon's own layouts and people's: one in every few a mix of the pieces that
// its reading turns on (continuations, "\n" in every place, escapes, an end of file with no
// "\n", Cosmoria's entry in all its forms). The same seed gives the same file.
inline std::string GeneratedFile(uint32_t seed) {
    uint32_t state = seed * 2654435761u + 1;
    auto pick = [&](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    static const char* const pieces[] = {
        "cosmoria", "cosmoria --root", "/usr/bin/cosmoria -root --wrap", "maze --root", "pyro", "-", "- ", "GL: ",
        "\"Name\" ", " ", "\t", "\t\t\t\t", "\\n", "\\n", "\\n\\\n", "\\\n", "\\\n", "\\\n  ", "\n", "\\\\", "\\\\\n",
        "\\", "\\t", "\\r", "\r", "--speed 5", "cosmoriax", "\\\ncosmoria", "#", ":", "\n\n", "x"};
    constexpr uint32_t pieceCount = sizeof pieces / sizeof pieces[0];
    std::string text;
    if (pick(3) == 0) text += "mode:\t\tone\n";
    if (pick(2) == 0) text += "selected:\t" + std::to_string(static_cast<int>(pick(5)) - 1) + "\n";
    if (pick(8) == 0) text += "\\\n";
    text += pick(6) == 0 ? "Programs:" : "programs:";
    const uint32_t count = 1 + pick(14);
    for (uint32_t n = 0; n < count; ++n) text += pieces[pick(pieceCount)];
    if (pick(3) == 0) text += "\n\nlock:\tFalse";
    if (pick(4) == 0) text += "\nprograms: qix \\n";
    if (pick(2) == 0) text += "\n";
    return text;
}

}  // namespace xscreensaver_check
