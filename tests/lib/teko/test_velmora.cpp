/*
 * Captures log output in a string and checks what velmora_print_version writes: a full banner for
 * a given version, or a one-line notice for a null one.
 */
#include <velmora.h>

#include <core/log.h>
#include <version/version.h>

#include <sim_test.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_log;

// The data comes with a length, so it is appended by size; a line delivered in several calls is
// joined in g_log.
void capture(const uint8_t* data, size_t size, void*) {
    g_log.append(reinterpret_cast<const char*>(data), size);
}

TEST(Velmora, BannerNamesTheBuildOrSaysThereIsNone) {
    teko_log_init();
    teko_log_add_handler({capture, nullptr});
    const std::string version = version_get_version(nullptr);
    // The getters are asked with null while the first case prints version_get(), so the texts
    // match only if both mean the same build.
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
        g_log.clear();
        sim_test::run([&] { velmora_print_version("Firmware", c.version); });
        // A substring search tolerates anything logged ahead of the tag.
        EXPECT_NE(g_log.find(c.line), std::string::npos) << g_log;
    }
}

} // namespace
