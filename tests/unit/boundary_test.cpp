// The layers speak only downwards. The program's own folders speak to the platform only
// through its public headers (platform/win.h, and platform/resources.h for the tables): no Qt
// header and no platform internals may be included there. Below it, no platform folder includes
// a header of the program or of a folder above its own, and the toolkit-free ones no Qt at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
    std::string name;  // as written
    bool angled;       // <...>
    std::string path;  // a quoted one, found in the tree: from the top, e.g. "program/sim/palette.h"
};

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

bool IsQt(const Include& i) {
    return StartsWith(i.name, "Q") || StartsWith(i.name, "qt") || i.name.find("/Q") != std::string::npos;
}
bool IsToolkit(const Include& i) { return IsQt(i) || StartsWith(i.name, "xcb/"); }

// A quoted include is looked for beside the including file, then from the include folders the
// build gives: program/ for the program's headers, the top for "platform/...". An angled one
// only from those folders: found there, it is the project's own header however it is written.
std::string Resolve(const fs::path& top, const fs::path& file, const std::string& name, bool angled) {
    std::vector<fs::path> bases{top / "program", top};
    if (!angled) bases.insert(bases.begin(), file.parent_path());
    for (const fs::path& base : bases) {
        const fs::path candidate = base / name;
        if (fs::exists(candidate)) return fs::relative(fs::weakly_canonical(candidate), top).generic_string();
    }
    return "";
}

// The two headers the program includes, at the top of platform/ where it names them.
bool IsSeam(const std::string& path) { return path == "platform/win.h" || path == "platform/resources.h"; }

// The core: platform/core/ and the seam it implements.
bool IsPlatformCore(const std::string& path) { return StartsWith(path, "platform/core/") || IsSeam(path); }

// An include of a folder above the core and the host is allowed only when it is one of these
// folders under platform/.
bool Below(const Include& i, std::initializer_list<const char*> folders) {
    if (i.angled || IsPlatformCore(i.path) || StartsWith(i.path, "platform/profile/") ||
        StartsWith(i.path, "platform/host/"))
        return true;
    for (const char* folder : folders)
        if (StartsWith(i.path, std::string("platform/") + folder + "/")) return true;
    return false;
}

struct Rule {
    const char* folder;  // from the top; its subfolders too
    std::function<bool(const std::string& file, const Include&)> allowed;
    const char* why;
};

const Rule Rules[] = {
    {"program", [](const std::string&, const Include& i) {
         if (i.angled) return !IsToolkit(i);
         return StartsWith(i.path, "program/") || IsSeam(i.path);
     }, "the program knows the platform by its public headers alone, and no toolkit"},
    {"program/sim", [](const std::string&, const Include& i) { return !StartsWith(i.path, "program/saver/"); },
     "the simulation sits below the saver window that drives it"},
    {"program/config", [](const std::string&, const Include& i) { return !StartsWith(i.path, "program/saver/"); },
     "the settings sit below the saver window that loads them"},
    {"program/res", [](const std::string&, const Include& i) {
         return i.angled || StartsWith(i.path, "program/res/") || StartsWith(i.path, "platform/");
     }, "the resources are data: they know only their ids and the tables' shapes"},
    {"platform", [](const std::string&, const Include& i) { return i.angled || StartsWith(i.path, "platform/"); },
     "the platform knows nothing of the program: the module hands its parts over at start"},
    {"platform/core", [](const std::string&, const Include& i) {
         return i.angled ? !IsToolkit(i) : IsPlatformCore(i.path);
     }, "the core is the ground floor: no host part and no toolkit above it"},
    {"platform", [](const std::string& file, const Include& i) {
         if (!IsSeam(file)) return true;
         return i.angled ? !IsToolkit(i) : IsSeam(i.path);
     }, "the program's headers stand alone: what they included, the program would see"},
    {"platform/profile", [](const std::string&, const Include& i) {
         if (i.angled) return !IsToolkit(i);
         return IsPlatformCore(i.path) || StartsWith(i.path, "platform/profile/");
     }, "the profile files stand on the core alone, with no toolkit"},
    {"platform/host", [](const std::string&, const Include& i) {
         if (i.angled) return !IsToolkit(i);
         return IsPlatformCore(i.path) || StartsWith(i.path, "platform/profile/") || StartsWith(i.path, "platform/host/");
     }, "the toolkit-free host uses the core and the profiles, never the Qt parts above it"},
    {"platform/startup", [](const std::string&, const Include& i) {
         return (!i.angled || !IsToolkit(i)) && Below(i, {"startup"});
     }, "what starts Cosmoria in the session stands on the host alone, with no toolkit"},
    {"platform/dialog", [](const std::string&, const Include& i) { return Below(i, {"dialog"}); },
     "the dialog manager stands on the core and the host alone"},
    {"platform/display", [](const std::string&, const Include& i) { return Below(i, {"display"}); },
     "what the outputs share knows none of them"},
    // The saver program loads no Qt: every folder it is built from stays clear of it.
    {"platform/display", [](const std::string&, const Include& i) { return !i.angled || !IsQt(i); },
     "what the outputs share, and the drawing modes' loop, need no toolkit"},
    {"platform/render", [](const std::string&, const Include& i) { return Below(i, {"render"}); },
     "the render needs no screen"},
    {"platform/render", [](const std::string&, const Include& i) { return !i.angled || !IsQt(i); },
     "the render writes its files without a toolkit: both programs run it"},
    {"platform/x11", [](const std::string&, const Include& i) { return Below(i, {"display", "x11"}); },
     "an output stands on what the outputs share, never on another output or the modes"},
    {"platform/x11", [](const std::string&, const Include& i) { return !i.angled || !IsQt(i); },
     "the X11 output speaks xcb on the modes' own loop: no Qt"},
    {"platform/monitors", [](const std::string&, const Include& i) { return Below(i, {"display", "x11", "monitors"}); },
     "the monitors' parent stands on the X11 output's pieces, never on the modes"},
    {"platform/monitors", [](const std::string&, const Include& i) { return !i.angled || !IsQt(i); },
     "the monitors' parent never starts Qt, nor do its children"},
    {"platform/modes", [](const std::string&, const Include& i) { return !i.angled || !IsQt(i); },
     "the modes that draw load no toolkit: what needs Qt goes through host/toolkit_calls.h"},
    {"platform/idle", [](const std::string&, const Include& i) {
         return (!i.angled || !IsQt(i)) && Below(i, {"display", "idle"});
     }, "the idle watch stands on the one loop, speaks its display's protocol itself and starts the saver "
        "as a program: no toolkit, no output, nothing of the modes"},
    {"platform/handover", [](const std::string&, const Include& i) {
         return (!i.angled || !IsToolkit(i)) && Below(i, {"handover"});
     }, "the hand-over to the toolkit program knows only the host"},
    {"platform/toolkit", [](const std::string&, const Include& i) {
         return Below(i, {"dialog", "display", "qtwindow", "render", "x11", "toolkit"});
     }, "the toolkit's modes stand on the dialog, the Qt output, the render and the display check, never on the saver's modes"},
    {"platform/qtwindow", [](const std::string&, const Include& i) {
         return Below(i, {"display", "qtwindow"});
     },
     "an output stands on what the outputs share, never on another output or the modes"},
    {"platform/wayland", [](const std::string&, const Include& i) {
         return (!i.angled || !IsToolkit(i)) && Below(i, {"display", "wayland"});
     }, "the Wayland output speaks the protocol itself on what the outputs share: no toolkit, no other output, "
        "nothing of the modes"},
};

}  // namespace

TEST(Boundary, EveryFolderIncludesOnlyWhatLiesBelowIt) {
    const fs::path top = COSMORIA_SOURCE_DIR;
    const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    for (const Rule& rule : Rules) {
        int files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(top / rule.folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            ++files;
            const std::string relative = fs::relative(entry.path(), top).generic_string();
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                Include i{m[2], m[1] == "<", ""};
                if (i.angled) {
                    i.path = Resolve(top, entry.path(), i.name, true);
                    if (!i.path.empty()) i.angled = false;
                } else {
                    i.path = Resolve(top, entry.path(), i.name, false);
                    EXPECT_FALSE(i.path.empty()) << relative << ":" << n << " includes " << i.name
                                                 << ", which is not in the tree";
                }
                EXPECT_TRUE(rule.allowed(relative, i))
                    << relative << ":" << n << " includes " << i.name << ": " << rule.why;
            }
        }
        EXPECT_GT(files, 0) << rule.folder << ": the folder was not found";
    }
}
