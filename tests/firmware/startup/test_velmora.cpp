/*
 * Checks the text velmora_print_version logs with and without a version record, capturing the log
 * while the call runs in the simulator.
 */
#include <velmora.h>

#include <core/log.h>
#include <version/version.h>

#include <log_capture.h>
#include <sim_test.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Velmora, BannerNamesTheBuildOrSaysThereIsNone) {
    teko_log_init();
    const std::string version = version_get_version(nullptr);
    // The getters are passed null here but the first case passes version_get(), so both must
    // describe the same build.
    const std::string expected_banner = std::string("\r\n\tFirmware version:\t") + version + "\r\n\tBuild date:\t\t" +
                                        version_get_builddate(nullptr) + "\r\n\tGit Commit:\t\t" +
                                        version_get_githash(nullptr) + " (0)" +
                                        (version_get_dirty_flag(nullptr) ? " (dirty)" : "") + "\r\n\tGit Branch:\t\t" +
                                        version_get_gitbranch(nullptr) + "\r\n";
    struct Case {
        const Version* version;
        std::string line;
    } cases[] = {
        {version_get(), "[Velmora] \033[0m" + expected_banner},
        {nullptr, "[Velmora] \033[0mNo build info for Firmware\r\n"},
    };
    for(const Case& c : cases) {
        // A fresh capture per case keeps one case's output from satisfying the next.
        sim_test::LogCapture log;
        sim_test::run([&] { velmora_print_version("Firmware", c.version); });
        // A substring search tolerates other text around the banner.
        EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
    }
}

} // namespace
