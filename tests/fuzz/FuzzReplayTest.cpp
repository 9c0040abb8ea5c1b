// Runs the inputs kept for one fuzz target through its entry function, linked into this test in
// place of libFuzzer's driver. The entry function stops the process on any input that breaks a
// rule it checks (as it stops a fuzzing run), so each input's name is written out before it runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> keptInputs()
{
    std::vector<fs::path> inputs;
    for (const char* folder : {FUZZ_SEEDS, FUZZ_REGRESSIONS}) {
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

TEST(FUZZ_REPLAY_SUITE, EveryKeptInputIsReadOrRefused)
{
    const std::vector<fs::path> inputs = keptInputs();
    ASSERT_FALSE(inputs.empty()) << "no inputs in " FUZZ_SEEDS " or " FUZZ_REGRESSIONS;
    for (const fs::path& path : inputs) {
        std::fprintf(stderr, "input %s\n", path.c_str());
        // A buffer of exactly the input's size (one grown while reading would have spare room
        // after it), so that the sanitizers see any read past its end.
        std::vector<std::uint8_t> bytes(fs::file_size(path));
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) << path;
        try {
            EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << path;
        } catch (const std::exception& e) {
            ADD_FAILURE() << path << ": " << e.what();
        }
    }
}

}  // namespace
