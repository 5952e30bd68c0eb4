#pragma once

// A fresh folder under the temporary directory, removed with everything in it when the object goes.
//
// A death test in the "threadsafe" style re-executes the program, which builds the fixture again and then ends
// without running destructors. Such a child makes its folder under a name of its parent's, and the parent removes
// those with its own, so a run leaves nothing behind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace sim_test {

class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix) : prefix_(prefix) {
        const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
        std::string pattern = (std::filesystem::temp_directory_path() / prefix_).string() + "_" +
                              (child ? children_of(getppid()) : std::string()) + "XXXXXX";
        if(mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a folder like " << pattern;
            return;
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code error;
        if(!path_.empty()) std::filesystem::remove_all(path_, error);
        const std::string mark = prefix_ + "_" + children_of(getpid());
        for(const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error)) {
            if(entry.path().filename().string().rfind(mark, 0) == 0) std::filesystem::remove_all(entry.path(), error);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    static std::string children_of(pid_t pid) { return "of" + std::to_string(pid) + "_"; }

    std::string prefix_;
    std::string path_;
};

} // namespace sim_test
