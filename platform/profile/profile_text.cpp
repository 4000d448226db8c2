// Finding and editing a key in the profile text (profile_text.h); pure, no file system.
#include "profile_text.h"

namespace profile_text {

namespace {

// Reads and edits one key in INI text by walking it line by line. NextLine yields a line's
// offsets, Classify tells what the line is, and FindProfileValue and SetProfileValue track whether
// the wanted section is open. An edit builds a new string by copying the text around those
// offsets, which is how untouched bytes survive. The other public functions check names and values
// before they are used and turn a stored value into a number.
constexpr size_t None = std::string_view::npos;

// One line of the text: [begin, end) is its content, [end, next) its line end ("", "\n" or
// "\r\n").
struct Line {
    size_t begin = 0;
    size_t end = 0;
    size_t next = 0;
};

// Start at 0 and pass line.next back as pos; next lies beyond pos, so the walk ends. For "a\r\nb"
// the lines are begin 0, end 1, next 3, then 3, 4, 4. Text ending in a line end yields no extra
// empty line.
bool NextLine(std::string_view text, size_t pos, Line& line) {
    if (pos >= text.size()) return false;
    line.begin = pos;
    size_t newline = text.find('\n', pos);
    if (newline == None) {
        // A CR ending the whole file is the first half of a line end, not part of the value.
        line.next = text.size();
        line.end = text.back() == '\r' ? text.size() - 1 : text.size();
    } else {
        line.next = newline + 1;
        // The newline > pos test comes first so that an empty line at the start of the text does
        // not read before it.
        line.end = newline > pos && text[newline - 1] == '\r' ? newline - 1 : newline;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

enum class Kind { Other, Header, Comment, Key };

struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;  // the header's section name or the key
    // The offset counts from the start of the whole text, not of the line, so callers can cut the
    // text there directly.
    size_t valueBegin = 0;  // Key: first byte after the '='
};

// A blank line, or one without '=', stays Other. For " Key = 5" beginning at offset 10, the '=' is
// at 5 in the line, so the name is "Key" and valueBegin is 16; the blank before the 5 belongs to
// the value.
Parsed Classify(std::string_view text, const Line& line) {
    std::string_view content = text.substr(line.begin, line.end - line.begin);
    Parsed p;
    size_t first = 0;
    while (first < content.size() && IsBlank(content[first])) ++first;
    if (first == content.size()) return p;
    char c = content[first];
    if (c == '[') {
        size_t close = content.find(']', first + 1);
        size_t stop = close == None ? content.size() : close;
        p.kind = Kind::Header;
        p.name = Trim(content.substr(first + 1, stop - first - 1));
        return p;
    }
    if (c == ';' || c == '#') {
        p.kind = Kind::Comment;
        return p;
    }
    size_t equals = content.find('=');
    if (equals == None) return p;
    p.kind = Kind::Key;
    p.name = Trim(content.substr(0, equals));
    p.valueBegin = line.begin + equals + 1;
    return p;
}

// The line end the file starts with; "\n" for a file without any.
std::string_view FirstLineEnd(std::string_view text) {
    size_t newline = text.find('\n');
    if (newline == None) return "\n";
    return newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

// The text with newLine added as a line of its own after line.
std::string InsertAfter(std::string_view text, const Line& line, std::string_view newLine) {
    // Taken from the line being followed, so files with mixed line ends keep the local style. A
    // lone "\r" can only occur here at the end of the text.
    std::string_view ending = text.substr(line.end, line.next - line.end);
    std::string out;
    out.reserve(text.size() + newLine.size() + 2);
    if (ending.empty() || ending == "\r") {
        // The last line of a file with no final line end: end it (completing a lone CR), and let
        // the new line be the one without an end, so the file still ends as it did.
        out.append(text);
        out.append(ending.empty() ? FirstLineEnd(text) : "\n");
        out.append(newLine);
        return out;
    }
    out.append(text.substr(0, line.next));
    out.append(newLine);
    out.append(ending);
    out.append(text.substr(line.next));
    return out;
}

// Offsets fit only the string they were computed from. Empty text gives an all-zero Line.
Line LastLine(std::string_view text) {
    Line line;
    Line last;
    for (size_t pos = 0; NextLine(text, pos, line); pos = line.next) last = line;
    return last;
}

std::string KeyLine(std::string_view key, std::string_view value) {
    std::string line(key);
    line += '=';
    line.append(value);
    return line;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != None; }

// Needs a non-empty string, since front() and back() are undefined otherwise; both callers test
// for empty first.
bool StartsOrEndsBlank(std::string_view s) { return IsBlank(s.front()) || IsBlank(s.back()); }

}  // namespace

bool SameProfileName(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Key lines ahead of the first header match nothing, as inSection starts false. Blanks after the
// '=' are returned with the value.
std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
    if (section.empty() || key.empty()) return std::nullopt;
    bool inSection = false;
    Line line;
    for (size_t pos = 0; NextLine(text, pos, line); pos = line.next) {
        Parsed p = Classify(text, line);
        if (p.kind == Kind::Header) {
            if (inSection) return std::nullopt;  // only the first section of the name counts
            inSection = SameProfileName(p.name, section);
        } else if (inSection && p.kind == Kind::Key && SameProfileName(p.name, key)) {
            return std::string(text.substr(p.valueBegin, line.end - p.valueBegin));
        }
    }
    return std::nullopt;
}

// Replaces, inserts or appends, in that order of preference. Adding y=2 to section a of
// "[a]\nx=1\n\n[b]\n" gives "[a]\nx=1\ny=2\n\n[b]\n": going after the last key keeps the blank
// line ahead of the next header.
std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value) {
    bool inSection = false;
    bool found = false;
    Line header;
    Line lastKey;
    bool haveKey = false;
    Line line;
    for (size_t pos = 0; NextLine(text, pos, line); pos = line.next) {
        Parsed p = Classify(text, line);
        if (p.kind == Kind::Header) {
            if (inSection) break;
            if (!found && SameProfileName(p.name, section)) {
                found = inSection = true;
                header = line;
            }
        } else if (inSection && p.kind == Kind::Key) {
            if (SameProfileName(p.name, key)) {
                // Resuming at line.end keeps the line end: setting 5 on "K = 1\r\n" gives "K
                // =5\r\n", the old value's leading blank going with it.
                std::string out(text.substr(0, p.valueBegin));
                out.append(value);
                out.append(text.substr(line.end));
                return out;
            }
            lastKey = line;
            haveKey = true;
        }
    }
    if (found) return InsertAfter(text, haveKey ? lastKey : header, KeyLine(key, value));

    std::string headerLine = "[" + std::string(section) + "]";
    // Handled apart because InsertAfter would put a line end ahead of the header in empty text.
    if (text.empty()) return headerLine + "\n" + KeyLine(key, value) + "\n";
    std::string withHeader = InsertAfter(text, LastLine(text), headerLine);
    // The last line is looked up again, since the header has just become it: "x=1" grows to
    // "x=1\n[s]", then to "x=1\n[s]\nk=v".
    return InsertAfter(withHeader, LastLine(withHeader), KeyLine(key, value));
}

bool IsWritableSection(std::string_view section) {
    return !section.empty() && !StartsOrEndsBlank(section) && section.find(']') == None &&
           !HasLineBreak(section);
}

bool IsWritableKey(std::string_view key) {
    return !key.empty() && !StartsOrEndsBlank(key) && key.find('=') == None && !HasLineBreak(key) &&
           key.front() != '[' && key.front() != ';' && key.front() != '#';
}

bool IsWritableValue(std::string_view value) { return !HasLineBreak(value); }

uint32_t ReadProfileUnsigned(std::string_view value) {
    constexpr uint64_t Max = 0xFFFFFFFFu;
    size_t i = 0;
    while (i < value.size() && IsBlank(value[i])) ++i;
    uint64_t result = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        result = result * 10 + static_cast<uint64_t>(value[i] - '0');
        // Checked after each digit, so result is at most 32 bits wide before the next
        // multiplication and the 64-bit sum cannot wrap. "4294967296" stops here.
        if (result > Max) return static_cast<uint32_t>(Max);
    }
    return static_cast<uint32_t>(result);
}

bool IsProfileFileNameSafe(std::string_view name) {
    if (name.empty() || name.size() > 247) return false;
    if (name.front() == '.') return false;
    if (name.find('/') != None || name.find("..") != None) return false;
    // Without the cast, bytes above 0x7F would be negative where char is signed, and names with
    // non-ASCII letters would be refused.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    constexpr std::string_view LockSuffix = ".lock";
    if (name.size() >= LockSuffix.size() && name.substr(name.size() - LockSuffix.size()) == LockSuffix)
        return false;
    return true;
}

}  // namespace profile_text
