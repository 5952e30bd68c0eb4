// Runs a fuzz target's entry point over files and folders of inputs, so that builds without libFuzzer replay
// the corpus: every input once, in name order, from the same entry point the fuzzer drives.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool replay(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if(!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so that a read past its end is an overflow under the sanitizers.
    std::vector<uint8_t> exact(bytes);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if(LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    if(argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    size_t count = 0;
    for(int i = 1; i < argc; i++) {
        std::filesystem::path path(argv[i]);
        std::vector<std::filesystem::path> inputs;
        if(std::filesystem::is_directory(path)) {
            for(const auto& entry : std::filesystem::directory_iterator(path)) {
                if(entry.is_regular_file()) inputs.push_back(entry.path());
            }
            std::sort(inputs.begin(), inputs.end());
        } else {
            inputs.push_back(path);
        }
        if(inputs.empty()) {
            std::fprintf(stderr, "no inputs in %s\n", path.c_str());
            return 2;
        }
        for(const auto& input : inputs) {
            if(!replay(input)) return 2;
            count++;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
