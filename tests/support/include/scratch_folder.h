#pragma once

// A fresh folder under the temporary directory for programs without a test framework (benchmarks), removed with
// everything in it when the object goes. Tests take TempFolder, which also cleans up after death-test children.

#include <filesystem>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace sim_test {

class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& prefix) {
        // mkdtemp's template: the name ends in six placeholder letters.
        std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "_" + std::string(6, 'X');
        if(mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        if(!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    /** Empty when the folder could not be made. */
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace sim_test
