// The whole loader on the card model, as main runs it without the scheduler.

#include <hal_test.h>

#include <boot_to_update_sys.h>

#include <fatfs.h>
#include <sim_emmc.h>
#include <sim_emmc_factory.h>
#include <teko_hal_bus.h>
#include <teko_hal_clock.h>
#include <teko_hal_cortex.h>
#include <teko_hal_rtc.h>
#include <toolbox/crc32_calc.h>

#include <core/log.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class BootToUpdateBoard : public ::testing::Test {
  public:
    static void SetUpTestSuite() { teko_log_init(); }
    void SetUp() override {
        char pattern[] = "/tmp/boot_update_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const SimEmmcConfig config = sim_emmc_default_config();
        ASSERT_TRUE(sim_emmc_attach((folder_ + "/emmc.img").c_str(), &config));
        fs::create_directories(folder_ + "/fat");
        fatfs_host_set_root((folder_ + "/fat").c_str());
        ASSERT_TRUE(sim_emmc_make_factory_card());
        reset_board();
        image_ = folder_ + "/sram.bin";
        platform_boot_set_stage_file(image_.c_str());
    }
    void TearDown() override {
        platform_boot_set_stage_file(nullptr);
        sim_emmc_detach();
        fs::remove_all(folder_);
    }
    // What a reset does before main runs again.
    static void reset_board() {
        sim_emmc_reset();
        hal_test::power_on_models();
        teko_hal_bus_init_early();
        teko_hal_clock_init_early();
    }
    void put(const std::string& rel, const std::string& content) {
        const fs::path path = folder_ + "/fat/part2/" + rel;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    void pending(const std::string& stage, uint32_t crc) {
        put(".sys_update.txt", "/ext/update/v2/update.json");
        put("update/v2/update.json",
            "{\"updater_stage\": \"stage.bin\", \"updater_stage_crc32\": " + std::to_string(crc) + "}");
        put("update/v2/stage.bin", stage);
    }

    std::string folder_;
    std::string image_;
};

std::string stage_image() {
    std::string image(6000, '\0');
    for(size_t i = 0; i < image.size(); i++) image[i] = char(i ^ (i >> 8));
    return image;
}

TEST_F(BootToUpdateBoard, MatchingStageIsEnteredWithItsImageInPlace) {
    const std::string stage = stage_image();
    pending(stage, crc32_calc_buffer(0, stage.data(), stage.size()));
    EXPECT_EXIT(
        {
            platform_boot_to_update();
            std::exit(3);
        },
        ::testing::ExitedWithCode(int(TEKO_HAL_CORTEX_EXIT_CODE_JUMP_BASE + TekoHalCortexJumpSRAM)), "");
    std::ifstream in(image_, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), stage);
}

TEST_F(BootToUpdateBoard, FailuresReturnWithoutAnImage) {
    const std::string stage = stage_image();
    const uint32_t crc = crc32_calc_buffer(0, stage.data(), stage.size());
    struct Case {
        const char* label;
        void (*spoil)(BootToUpdateBoard& t, const std::string& stage, uint32_t crc);
    } cases[] = {
        {"wrong_crc", [](BootToUpdateBoard& t, const std::string& s, uint32_t c) { t.pending(s, c + 1); }},
        {"no_pointer",
         [](BootToUpdateBoard& t, const std::string& s, uint32_t c) {
             t.pending(s, c);
             fs::remove(t.folder_ + "/fat/part2/.sys_update.txt");
         }},
        {"pointer_with_line_end",
         [](BootToUpdateBoard& t, const std::string& s, uint32_t c) {
             t.pending(s, c);
             t.put(".sys_update.txt", "/ext/update/v2/update.json\n");
         }},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.spoil(*this, stage, crc);
        // One process for all cases, as after resets: the loader leaves no drive bound.
        reset_board();
        platform_boot_to_update();
        EXPECT_FALSE(fs::exists(image_));
    }
}

} // namespace
