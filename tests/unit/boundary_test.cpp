// The program's own folders speak only to platform/win.h: no Qt header, and no platform
// internals, may be included there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

TEST(Boundary, ProgramFoldersIncludeNoQtAndNoPlatformInternals) {
    namespace fs = std::filesystem;
    const fs::path top = COSMORIA_SOURCE_DIR;
    const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    int files = 0;
    for (const char* folder : {"sim", "saver", "config", "res"}) {
        for (const auto& entry : fs::recursive_directory_iterator(top / folder)) {
            if (!entry.is_regular_file()) continue;
            std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                std::string name = m[1];
                bool qt = name.rfind("Q", 0) == 0 || name.rfind("qt", 0) == 0 || name.find("/Q") != std::string::npos;
                bool internals = name.rfind("platform/", 0) == 0 && name != "platform/win.h" &&
                                 name != "platform/resources.h";
                EXPECT_FALSE(qt || internals) << entry.path().string() << ":" << n << " includes " << name;
            }
        }
    }
    EXPECT_GT(files, 5) << "the folders were not found";
}
