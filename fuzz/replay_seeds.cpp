// Replays a fuzz target's committed seeds without libFuzzer: a main() that hands each
// seed file to the target's LLVMFuzzerTestOneInput. Built with the normal compiler
// beside the tests (fuzz/CMakeLists.txt), so every test run checks that the seeds
// still pass the fuzzers' checks; a broken check aborts and fails the test.
//
//   replay_<target> <file or folder>...   (a folder's files in name order)

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> seedFiles(const fs::path& argument)
{
    if (!fs::is_directory(argument))
        return {argument};
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(argument)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool replay(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
    std::fflush(stdout);  // the name stays on record if the target aborts
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const fs::path& file : seedFiles(argv[i])) {
            if (!replay(file))
                return 1;
            ++replayed;
        }
    }
    // No seed at all means a wrong path, not a pass.
    if (replayed == 0) {
        std::fprintf(stderr, "no seeds replayed\n");
        return 1;
    }
    std::printf("%zu seeds replayed\n", replayed);
    return 0;
}
