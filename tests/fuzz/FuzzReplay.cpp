// The main of a fuzz target outside the fuzz build: every file of the folders (or the files) named
// on the command line goes once through the target's entry point, in name order. A fault shows as a
// crash or an abort of this program; each input is named on stderr before it runs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

namespace {

// Hidden files (a folder's keeper) are no inputs.
std::vector<fs::path> Inputs(const fs::path& where) {
    std::vector<fs::path> inputs;
    std::error_code error;
    if (!fs::is_directory(where, error))
        return {where};
    for (const fs::directory_entry& e : fs::directory_iterator(where, error))
        if (e.is_regular_file(error) && e.path().filename().string().front() != '.')
            inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const fs::path& path : Inputs(argv[i])) {
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", path.c_str());
                return 1;
            }
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            std::fprintf(stderr, "%s\n", path.c_str());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("%d inputs replayed\n", replayed);
    return replayed > 0 ? 0 : 1;
}
