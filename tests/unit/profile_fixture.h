// A fresh configuration folder for every profile test: XDG_CONFIG_HOME points at a new
// temporary directory, which is removed with everything in it afterwards, and the variables a
// test changes (XDG_CONFIG_HOME, HOME) are put back.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Remember("XDG_CONFIG_HOME", savedConfig);
        Remember("HOME", savedHome);
        std::string pattern = (std::filesystem::temp_directory_path() / "cosmoria-profile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a temporary folder";
        root = pattern;
        ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    }

    void TearDown() override {
        Restore("XDG_CONFIG_HOME", savedConfig);
        Restore("HOME", savedHome);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // The folder the profiles live in, and a profile's path.
    std::string Folder() const { return root + "/cosmoria"; }
    std::string PathOf(const std::string& name) const { return Folder() + "/" + name; }

    void WriteProfile(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(Folder());
        std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
        out << text;
        ASSERT_TRUE(out.good()) << "cannot write the fixture " << name;
    }

    std::optional<std::string> ReadProfile(const std::string& name) const { return ReadFile(PathOf(name)); }

    static std::optional<std::string> ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Every entry under the configuration root: relative path to contents (folders and links
    // are marked), to show that an operation left the file system as it was.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            std::string relative = std::filesystem::relative(entry.path(), root).string();
            if (entry.is_symlink())
                entries[relative] = "link to " + std::filesystem::read_symlink(entry.path()).string();
            else if (entry.is_directory())
                entries[relative] = "folder";
            else
                entries[relative] = ReadFile(entry.path().string()).value_or("(unreadable)");
        }
        return entries;
    }

    static mode_t ModeOf(const std::string& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return 0;
        return info.st_mode & 07777;
    }

    std::string root;

private:
    static void Remember(const char* name, std::optional<std::string>& slot) {
        const char* value = std::getenv(name);
        if (value != nullptr) slot = value;
    }
    static void Restore(const char* name, const std::optional<std::string>& slot) {
        if (slot)
            ::setenv(name, slot->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::optional<std::string> savedConfig;
    std::optional<std::string> savedHome;
};
