// Runs every file named on the command line (or found in the directories named) through the fuzz entry once.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::printf("replayed %s (%zu bytes)\n", file.c_str(), bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    for(int i = 1; i < argc; i++) {
        const std::filesystem::path path(argv[i]);
        if(std::filesystem::is_directory(path)) {
            for(const auto& entry : std::filesystem::directory_iterator(path)) replay(entry.path());
        } else {
            replay(path);
        }
    }
    return 0;
}
