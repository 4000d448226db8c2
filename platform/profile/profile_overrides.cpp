// The per-run profile values: a short list searched in full, since a run sets at most a handful.
#include "profile_overrides.h"

#include "profile_text.h"

#include <algorithm>
#include <vector>

namespace profile_overrides {
namespace {

struct Entry {
    std::string fileName;
    std::string section;
    std::string key;
    std::string text;
};

// Built on the first call, so a value set from another file's static initializer still finds a
// constructed list.
std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

struct Kept {
    std::string fileName;
    std::function<bool()> keep;
};

std::vector<Kept>& Links() {
    static std::vector<Kept> links;
    return links;
}

// The pointer goes into the vector: use it at once, since a later Set, Landed or Clear may move or
// destroy the entry.
Entry* Lookup(std::string_view fileName, std::string_view section, std::string_view key) {
    using profile_text::SameProfileName;
    for (Entry& e : Entries())
        if (e.fileName == fileName && SameProfileName(e.section, section) && SameProfileName(e.key, key)) return &e;
    return nullptr;
}

}  // namespace

void Set(std::string_view fileName, std::string_view section, std::string_view key, std::string_view text) {
    // Replacing in place keeps one entry per key, so Lookup's first match is the only one:
    // Speed=3, then speed=5, leaves one entry, still spelled Speed, with text 5.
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

void Link(std::string_view fileName, std::function<bool()> keep) {
    for (Kept& k : Links())
        if (k.fileName == fileName) {
            k.keep = std::move(keep);
            return;
        }
    Links().push_back({std::string(fileName), std::move(keep)});
}

bool Landed(std::string_view fileName) {
    const Kept* link = nullptr;
    for (const Kept& k : Links())
        if (k.fileName == fileName) link = &k;
    // Without a link the values stay, so reads go on seeing them rather than what the commit
    // wrote.
    if (link == nullptr) return true;
    std::vector<Entry>& entries = Entries();
    // Erased before keep runs, so that its reads reach the file; they stay erased even when keep
    // returns false.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.fileName == fileName; }),
                  entries.end());
    // A copy: keep may link again.
    const std::function<bool()> keep = link->keep;
    // The link itself remains, so the next landed commit calls keep again.
    return keep();
}

void Clear() {
    Entries().clear();
    Links().clear();
}

}  // namespace profile_overrides
