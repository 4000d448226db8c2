// The per-run profile values: a short list searched in full, since a run sets at most a handful.
#include "profile_overrides.h"

#include <vector>

namespace profile_overrides {
namespace {

// Holds this run's profile values in a single static list that lasts as long as the process. Set
// and Find both go through Lookup, which compares file names exactly and the other two names
// through SameName, so a repeated Set changes the existing entry's text and Find has one match to
// return.
struct Entry {
    std::string fileName;
    std::string section;
    std::string key;
    std::string text;
};

// Built on the first call, so it is ready whenever Set or Find first needs it.
std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal lengths are required first, which keeps b[i] in range.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Returns a pointer into the vector, to be used before the list next grows or is cleared.
Entry* Lookup(std::string_view fileName, std::string_view section, std::string_view key) {
    for (Entry& e : Entries())
        if (e.fileName == fileName && SameName(e.section, section) && SameName(e.key, key)) return &e;
    return nullptr;
}

}  // namespace

void Set(std::string_view fileName, std::string_view section, std::string_view key, std::string_view text) {
    if (Entry* e = Lookup(fileName, section, key)) {
        e->text = text;
        return;
    }
    Entries().push_back({std::string(fileName), std::string(section), std::string(key), std::string(text)});
}

std::optional<std::string> Find(std::string_view fileName, std::string_view section, std::string_view key) {
    if (const Entry* e = Lookup(fileName, section, key)) return e->text;
    return std::nullopt;
}

void Clear() { Entries().clear(); }

}  // namespace profile_overrides
