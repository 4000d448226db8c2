// The fuzz target's seed corpus, fed to the same checks as ordinary tests, so it runs in every
// build (the sanitized one included) and not only where the fuzzer can be built.
#include "../fuzz/profile_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

TEST(ProfileCorpus, EverySeedKeepsTheEditProperties) {
    const std::filesystem::path corpus = std::filesystem::path(COSMORIA_SOURCE_DIR) / "tests/fuzz/corpus";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++seeds;
        EXPECT_EQ(profile_check::CheckProfileInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
            << entry.path().filename();
    }
    EXPECT_GT(seeds, 0) << "no seed found in " << corpus;
}
