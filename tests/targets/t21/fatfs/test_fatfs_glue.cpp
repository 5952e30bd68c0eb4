// The FAT layer's disk driver over the SD/MMC block device: status and ioctl answers with the card up and with
// the card gone after a failed transfer, and transfers passed through.

#include <fatfs_glue.h>

#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_clock.h>
#include <teko_hal_sdmmc.h>

#include <sim_emmc.h>
#include <sim_test.h>

#include <cstring>
#include <functional>

namespace {

// Runs the FAT library's disk driver table against a simulated card. Each test hands its body to
// run(), which attaches a 65536-block card, powers the models, brings up bus, clock and SD/MMC,
// and calls the body only if card bring-up succeeds. The parameterised ioctl cases may first kill
// the card with a hanging transfer, then compare status, result code and answer bytes; the
// transfer test writes a pattern and reads it back. TearDown detaches the card, so no state
// carries over to the next test.
class FatfsGlue : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { teko_log_init(); }
    void TearDown() override { sim_emmc_detach(); }
    // The chip from power-on with a 32 MiB card in memory, brought up as the storage service does.
    void run(const std::function<void()>& body) {
        SimEmmcConfig config = sim_emmc_default_config();
        config.block_count = 65536;
        ASSERT_TRUE(sim_emmc_attach(nullptr, &config));
        hal_test::power_on_models();
        teko_hal_bus_init_early();
        teko_hal_clock_init_early();
        sim_test::run([&] {
            teko_hal_clock_init();
            teko_hal_sdmmc_init(false);
            ASSERT_EQ(teko_hal_sdmmc_init_card(), TekoHalSdErrorNone);
            body();
        });
    }
};

// A transfer that hangs leaves the card not alive until the next bring-up.
void kill_card() {
    alignas(4) static BYTE block[512];
    // The count of transfers so far plus one names the next transfer, so exactly the read below
    // hangs. Rows with a dead card depend on this read failing.
    sim_emmc_fail_transfer(sim_emmc_transfer_count() + 1, SimEmmcHang);
    EXPECT_EQ(sd_fatfs_driver.disk_read(0, block, 0, 1), RES_ERROR);
    // Disarms the fault, so a later refusal comes from the driver's view of the card and not from
    // another injected hang.
    sim_emmc_fail_transfer(0, SimEmmcOk);
}

struct IoctlCase {
    const char* name;
    bool alive;
    BYTE command;
    DRESULT result;
    uint32_t value; // what the answer holds, when it succeeds
};

class FatfsGlueIoctl : public FatfsGlue, public ::testing::WithParamInterface<IoctlCase> {};

TEST_P(FatfsGlueIoctl, AnswersWhatTheCardSays) {
    const IoctlCase& c = GetParam();
    run([&] {
        if(!c.alive) kill_card();
        // Status follows the card: 0 while it is alive, STA_NOINIT after the hang.
        EXPECT_EQ(sd_fatfs_driver.disk_status(0), c.alive ? 0 : STA_NOINIT);
        // Initialising reports 0 even in the dead-card rows, so its result says nothing about
        // whether the card works.
        EXPECT_EQ(sd_fatfs_driver.disk_initialize(1), 0);
        uint8_t answer[8];
        // The filler shows which bytes the ioctl writes: a 16-bit answer must leave answer[2] at
        // 0xEE.
        std::memset(answer, 0xEE, sizeof(answer));
        EXPECT_EQ(sd_fatfs_driver.disk_ioctl(0, c.command, answer), c.result);
        // Sync produces no value and a failed command promises none, so only the result code is
        // compared for those rows.
        if(c.result != RES_OK || c.command == CTRL_SYNC) return;
        uint32_t value = 0;
        if(c.command == GET_SECTOR_SIZE) {
            WORD word;
            std::memcpy(&word, answer, sizeof(word));
            value = word;
            EXPECT_EQ(answer[2], 0xEE) << "the sector size is 16 bits";
        } else {
            std::memcpy(&value, answer, sizeof(value));
        }
        EXPECT_EQ(value, c.value);
    });
}

// On a live card an unknown command is a parameter error, but on a dead one it gives RES_NOTRDY:
// the card check comes before the command is looked at. The sector count equals the configured
// block_count, and 65536 sectors of 512 bytes make the 32 MiB card.
INSTANTIATE_TEST_SUITE_P(Rows, FatfsGlueIoctl,
                         ::testing::Values(IoctlCase{"Sync", true, CTRL_SYNC, RES_OK, 0},
                                           IoctlCase{"SectorCount", true, GET_SECTOR_COUNT, RES_OK, 65536},
                                           IoctlCase{"SectorSize", true, GET_SECTOR_SIZE, RES_OK, 512},
                                           IoctlCase{"EraseBlock", true, GET_BLOCK_SIZE, RES_OK, 512},
                                           IoctlCase{"UnknownCommand", true, GET_BLOCK_SIZE + 1, RES_PARERR, 0},
                                           IoctlCase{"SyncOnADeadCard", false, CTRL_SYNC, RES_NOTRDY, 0},
                                           IoctlCase{"CountOnADeadCard", false, GET_SECTOR_COUNT, RES_NOTRDY, 0},
                                           IoctlCase{"UnknownOnADeadCard", false, GET_BLOCK_SIZE + 1, RES_NOTRDY, 0}),
                         [](const ::testing::TestParamInfo<IoctlCase>& info) { return std::string(info.param.name); });

TEST_F(FatfsGlue, TransfersReachTheCardAndRangeErrorsComeBackAsDiskErrors) {
    run([] {
        alignas(4) static BYTE out[2 * 512];
        alignas(4) static BYTE back[2 * 512];
        // The cast keeps the low byte: i = 37 gives 262, stored as 6.
        for(size_t i = 0; i < sizeof(out); i++) out[i] = static_cast<BYTE>(i * 7 + 3);
        EXPECT_EQ(sd_fatfs_driver.disk_write(0, out, 1000, 2), RES_OK);
        // Written through drive 0 and read through drive 1: both numbers reach the same card.
        EXPECT_EQ(sd_fatfs_driver.disk_read(1, back, 1000, 2), RES_OK);
        EXPECT_EQ(std::memcmp(out, back, sizeof(out)), 0);
        // Sector 65535 is the last one, so the second sector of this read lies past the end. The
        // write below starts past it.
        EXPECT_EQ(sd_fatfs_driver.disk_read(0, back, 65535, 2), RES_ERROR);
        EXPECT_EQ(sd_fatfs_driver.disk_write(0, out, 65536, 1), RES_ERROR);
    });
}

} // namespace
