// One fuzz input through the profile text's pure core, with the properties every edit must
// have. Shared by the libFuzzer target and the corpus test, so the corpus runs under the
// ordinary build too.
//
// An input is a profile text, optionally followed by NUL-separated section, key and value; a
// plain INI file is a valid input and edits the saver's own Speed key.
#pragma once

#include "platform/profile/profile_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace profile_check {

struct Input {
    std::string text;
    std::string section = "Screen Saver.Cosmoria";
    std::string key = "Speed";
    std::string value = "20";
};

inline Input SplitInput(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::string* parts[4];
    Input input;
    parts[0] = &input.text;
    parts[1] = &input.section;
    parts[2] = &input.key;
    parts[3] = &input.value;
    for (int i = 0; i < 4; ++i) {
        size_t nul = i < 3 ? all.find('\0') : std::string_view::npos;
        *parts[i] = std::string(all.substr(0, nul));
        if (nul == std::string_view::npos) break;
        all.remove_prefix(nul + 1);
    }
    return input;
}

inline bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// Crude name candidates from the text (the part before '=' of a line, the text inside "[...]"),
// used only to probe that an edit leaves the answers for other names as they were.
inline void Candidates(const std::string& text, std::vector<std::string>& sections, std::vector<std::string>& keys) {
    size_t pos = 0;
    for (int lines = 0; pos < text.size() && lines < 40; ++lines) {
        size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        auto trim = [](std::string_view s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
            return std::string(s);
        };
        size_t open = line.find('[');
        if (open != std::string_view::npos) {
            size_t close = line.find(']', open);
            sections.push_back(trim(line.substr(open + 1, close == std::string_view::npos ? line.npos : close - open - 1)));
        }
        size_t equals = line.find('=');
        if (equals != std::string_view::npos) keys.push_back(trim(line.substr(0, equals)));
    }
}

// Empty when every property holds; otherwise what failed.
inline std::string CheckProfileInput(const uint8_t* data, size_t size) {
    using namespace profile_text;
    Input in = SplitInput(data, size);
    std::optional<std::string> old = FindProfileValue(in.text, in.section, in.key);
    if (old) (void)ReadProfileUnsigned(*old);
    (void)IsProfileFileNameSafe(in.text);
    if (!IsWritableSection(in.section) || !IsWritableKey(in.key) || !IsWritableValue(in.value)) return {};

    const std::string edited = SetProfileValue(in.text, in.section, in.key, in.value);
    if (FindProfileValue(edited, in.section, in.key) != in.value) return "the value written does not read back";
    if (SetProfileValue(edited, in.section, in.key, in.value) != edited) return "writing the same value again changed the text";

    // All bytes of the old text survive, in order, around one changed span: the old value's
    // bytes replaced, or new lines inserted.
    const std::string& a = in.text;
    const std::string& b = edited;
    size_t shorter = std::min(a.size(), b.size());
    size_t prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
    size_t removed = old ? old->size() : 0;
    if (old && b.size() != a.size() - old->size() + in.value.size()) return "a replaced value changed the text's size by more than the value";
    if (!old && b.size() <= a.size()) return "a new key did not add to the text";
    if (prefix + suffix + removed < a.size()) return "bytes outside the edit changed";
    if (!old && b.find(in.key + "=" + in.value) == std::string::npos) return "the new key line is missing";

    // Answers for other names are unchanged.
    std::vector<std::string> sections, keys;
    Candidates(a, sections, keys);
    sections.push_back(in.section + "x");
    keys.push_back(in.key + "x");
    for (const std::string& k : keys)
        if (!SameNameIgnoringCase(k, in.key) && FindProfileValue(a, in.section, k) != FindProfileValue(b, in.section, k))
            return "another key of the section changed: " + k;
    for (const std::string& s : sections)
        if (!SameNameIgnoringCase(s, in.section) && FindProfileValue(a, s, in.key) != FindProfileValue(b, s, in.key))
            return "the key of another section changed: " + s;
    return {};
}

}  // namespace profile_check
