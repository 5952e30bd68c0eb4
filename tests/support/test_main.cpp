// The main of every test program. The firmware keeps state for the life of the process, as the device boots
// once, so each case boots its own board in a process of its own, the way ctest runs them: a program asked for
// more than one case runs itself again once per case and sums up.

#include <gtest/gtest.h>

#include "sim_kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Programs that link the kernel get its wait checker's reports as failures; the others have no kernel to ask.
#pragma weak sim_kernel_set_wait_report_hook

namespace {

constexpr const char* kOneCase = "TEKO_TEST_ONE_CASE";

// Runs the program with `arguments` and the extra ones; its exit status, or -1 when it could not start. With
// `output`, what it printed on its standard output is kept there instead.
int run_self(const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
             std::string* output = nullptr) {
    std::vector<std::string> all = arguments;
    all.insert(all.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for(std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int pipe_fds[2] = {-1, -1};
    if(output && pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if(output) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    }
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if(output) {
        close(pipe_fds[1]);
        char buffer[4096];
        ssize_t got;
        while((got = read(pipe_fds[0], buffer, sizeof(buffer))) != 0) {
            if(got > 0) output->append(buffer, size_t(got));
        }
        close(pipe_fds[0]);
    }
    if(spawned != 0) return -1;
    int status = 0;
    if(waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The cases the arguments select, as gtest lists them ("Suite." lines, then indented names).
std::vector<std::string> selected_cases(const std::vector<std::string>& arguments) {
    std::string listing;
    if(run_self(arguments, {"--gtest_list_tests"}, &listing) != 0) return {};
    std::vector<std::string> cases;
    std::string suite;
    size_t at = 0;
    while(at < listing.size()) {
        size_t end = listing.find('\n', at);
        if(end == std::string::npos) end = listing.size();
        std::string line = listing.substr(at, end - at);
        at = end + 1;
        const size_t comment = line.find("  #");
        if(comment != std::string::npos) line.erase(comment);
        while(!line.empty() && line.back() == ' ') line.pop_back();
        if(line.empty()) continue;
        if(line[0] != ' ') {
            suite = line;
        } else {
            cases.push_back(suite + line.substr(line.find_first_not_of(' ')));
        }
    }
    return cases;
}

// A filter that names one case without patterns, as ctest gives it, selects at most that case.
bool names_one_case(const char* filter) {
    return filter != nullptr && *filter != '\0' && std::strpbrk(filter, "*?:-") == nullptr;
}

bool wants_one_process(int argc, char** argv) {
    if(std::getenv(kOneCase)) return true;
    const char* filter = std::getenv("GTEST_FILTER");
    for(int i = 1; i < argc; i++) {
        if(std::strncmp(argv[i], "--gtest_filter=", 15) == 0) filter = argv[i] + 15;
    }
    if(names_one_case(filter)) return true;
    for(int i = 1; i < argc; i++) {
        // Listing, and what only makes sense within one process, stay in this one.
        for(const char* flag : {"--gtest_list_tests", "--gtest_repeat", "--gtest_shuffle", "--gtest_output",
                                "--gtest_break_on_failure", "--help", "-h", "-?", "/?"}) {
            if(std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
        }
    }
    return false;
}

void fail_on_wait_report(const SimKernelWaitReport* report) {
    ADD_FAILURE() << report->text;
}

} // namespace

int main(int argc, char** argv) {
    if(sim_kernel_set_wait_report_hook) sim_kernel_set_wait_report_hook(fail_on_wait_report);
    const std::vector<std::string> arguments(argv, argv + argc);
    std::vector<std::string> cases;
    if(!wants_one_process(argc, argv)) cases = selected_cases(arguments);
    if(cases.size() <= 1) {
        testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    setenv(kOneCase, "1", 1);
    std::vector<std::string> failed;
    for(const std::string& name : cases) {
        std::fflush(stdout);
        const int status = run_self(arguments, {"--gtest_filter=" + name});
        if(status != 0) failed.push_back(name + (status > 128 ? " (signal " + std::to_string(status - 128) + ")" : ""));
    }
    std::printf("[==========] %zu tests ran, each in its own process.\n", cases.size());
    std::printf("[  PASSED  ] %zu tests.\n", cases.size() - failed.size());
    if(!failed.empty()) {
        std::printf("[  FAILED  ] %zu tests, listed below:\n", failed.size());
        for(const std::string& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
    }
    return failed.empty() ? 0 : 1;
}
