// The SD/MMC block device on the card model: bring-up of an eMMC and of an SD card, the identity it reads,
// range checks, unaligned buffers through the bounce buffer, failed transfers and error translation.

#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_clock.h>
#include <teko_hal_sdmmc.h>

#include <sim_emmc.h>
#include <sim_test.h>

#include <cstring>
#include <vector>

namespace {

// Tests change config_ or have_rtos_ first and then call run(), which applies both. A change made
// inside the body comes too late for the attached card and for the driver's init.
class HalSdmmc : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { teko_log_init(); }
    void SetUp() override {
        config_ = sim_emmc_default_config();
        config_.block_count = 65536; // 32 MiB, kept in memory
    }
    void TearDown() override { sim_emmc_detach(); }
    // Powers the chip on with the card attached and runs body after the driver's init.
    void run(const std::function<void()>& body) {
        ASSERT_TRUE(sim_emmc_attach(nullptr, &config_));
        hal_test::power_on_models();
        teko_hal_bus_init_early();
        teko_hal_clock_init_early();
        sim_test::run([&] {
            teko_hal_clock_init();
            teko_hal_sdmmc_init(have_rtos_);
            body();
        });
    }
    SimEmmcConfig config_{};
    bool have_rtos_ = false; // the events by event flag rather than a polled word
};

TEST_F(HalSdmmc, EmmcComesUpWithItsIdentity) {
    run([] {
        // The capture starts before the bring-up so that the last check can show the SD path was
        // not even tried.
        sim_test::LogCapture log;
        ASSERT_EQ(teko_hal_sdmmc_init_card(), TekoHalSdErrorNone);
        EXPECT_TRUE(teko_hal_sd_alive());
        TekoHalSdInfo info;
        ASSERT_EQ(teko_hal_sdmmc_get_card_info(&info), TekoHalSdErrorNone);
        EXPECT_EQ(info.type, TekoHalSdTypeMMCHighCapacity);
        EXPECT_EQ(info.logical_block_count, 65536u);
        EXPECT_EQ(info.logical_block_size, 512u);
        // The identity values come from the model's default card; the fixture overrides the block
        // count and nothing else.
        EXPECT_EQ(info.manufacturer_id, 0x15);
        EXPECT_STREQ(info.oem_id, "VL");
        EXPECT_STREQ(info.product_name, "VM4G1");
        EXPECT_EQ(info.product_revision_major, 1);
        EXPECT_EQ(info.product_revision_minor, 2);
        EXPECT_EQ(info.product_serial_number, 0x1234ABCDu);
        EXPECT_EQ(info.manufacturing_month, 6);
        EXPECT_EQ(info.manufacturing_year, 2024);
        EXPECT_EQ(log.text().find("trying SD card"), std::string::npos);
    });
}

// The driver probes for an eMMC first and turns to SD when that fails. The log line is checked as
// well as the result, because the card type alone would not show which attempt came first.
TEST_F(HalSdmmc, SdCardIsTheFallback) {
    config_.kind = SimEmmcKindSd;
    run([] {
        sim_test::LogCapture log;
        ASSERT_EQ(teko_hal_sdmmc_init_card(), TekoHalSdErrorNone);
        TekoHalSdInfo info;
        ASSERT_EQ(teko_hal_sdmmc_get_card_info(&info), TekoHalSdErrorNone);
        EXPECT_EQ(info.type, TekoHalSdTypeHCXC);
        EXPECT_EQ(info.version, TekoHalSdVersion2);
        EXPECT_EQ(info.speed, TekoHalSdSpeedUltraHigh);
        EXPECT_EQ(info.logical_block_count, 65536u);
        EXPECT_STREQ(info.product_name, "VM4G1");
        EXPECT_NE(log.text().find("MMC init failed, trying SD card"), std::string::npos);
    });
}

TEST_F(HalSdmmc, NoCardFailsBothWays) {
    config_.kind = SimEmmcKindNone;
    run([] {
        sim_test::LogCapture log;
        // Which error comes back is left open. What is fixed is that the card is not alive and
        // that its information is refused as absent.
        EXPECT_NE(teko_hal_sdmmc_init_card(), TekoHalSdErrorNone);
        EXPECT_FALSE(teko_hal_sd_alive());
        TekoHalSdInfo info;
        EXPECT_EQ(teko_hal_sdmmc_get_card_info(&info), TekoHalSdErrorCardAbsent);
        const size_t mmc = log.text().find("MMC init failed, trying SD card");
        ASSERT_NE(mmc, std::string::npos);
        // Searching from the position of the first message also proves the order: the SD failure
        // has to be logged after the MMC one.
        EXPECT_NE(log.text().find("SD card init failed", mmc), std::string::npos);
    });
}

TEST_F(HalSdmmc, TransfersRespectTheCardsEnd) {
    run([] {
        ASSERT_EQ(teko_hal_sdmmc_init_card(), TekoHalSdErrorNone);
        // Word alignment lets the driver transfer straight into the buffer; see the next test for
        // what happens without it.
        alignas(4) uint8_t block[1024];
        const uint32_t transfers = sim_emmc_transfer_count();
        // A count of zero succeeds without touching the card, which the unchanged transfer count
        // shows.
        EXPECT_EQ(teko_hal_sdmmc_read_blocks(block, 0, 0, 100), TekoHalSdErrorNone);
        EXPECT_EQ(sim_emmc_transfer_count(), transfers);
        EXPECT_EQ(teko_hal_sdmmc_read_blocks(block, 65535, 1, 100), TekoHalSdErrorNone);
        // Block 65535 is the last one, so one block from there fits, while two would end at 65537,
        // beyond the 65536 blocks of the card.
        EXPECT_EQ(teko_hal_sdmmc_read_blocks(block, 65535, 2, 100), TekoHalSdErrorParam);
        EXPECT_EQ(teko_hal_sdmmc_write_blocks(block, 65536, 1, 100), TekoHalSdErrorParam);
        // A refused range is the caller's mistake and leaves the card usable, unlike a transfer
        // that fails on the card.
        EXPECT_TRUE(teko_hal_sd_alive());
    });
}

TEST_F(HalSdmmc, UnalignedBuffersMoveBlockByBlockWithTheSameData) {
    run([] {
        ASSERT_EQ(teko_hal_sdmmc_init_card(), TekoHalSdErrorNone);
        std::vector<uint8_t> raw(8 * 512 + 1);
        // One byte past an aligned allocation is sure to be unaligned.
        uint8_t* odd = raw.data() + 1;
        for(size_t i = 0; i < 8 * 512; i++) odd[i] = static_cast<uint8_t>(i * 31 + 7);
        uint32_t before = sim_emmc_transfer_count();
        ASSERT_EQ(teko_hal_sdmmc_write_blocks(odd, 100, 8, 100), TekoHalSdErrorNone);
        // Eight blocks cost eight transfers because each passes through the bounce buffer on its
        // own. The aligned read below moves the same eight in one.
        EXPECT_EQ(sim_emmc_transfer_count() - before, 8u);
        alignas(4) static uint8_t aligned[8 * 512];
        before = sim_emmc_transfer_count();
        ASSERT_EQ(teko_hal_sdmmc_read_blocks(aligned, 100, 8, 100), TekoHalSdErrorNone);
        EXPECT_EQ(sim_emmc_transfer_count() - before, 1u);
        // Reading back through the aligned path checks the unaligned write by itself. The read at
        // offset 3 then checks the opposite direction against the same data.
        EXPECT_EQ(memcmp(aligned, odd, sizeof(aligned)), 0);
        std::vector<uint8_t> back(8 * 512 + 3);
        ASSERT_EQ(teko_hal_sdmmc_read_blocks(back.data() + 3, 100, 8, 100), TekoHalSdErrorNone);
        EXPECT_EQ(memcmp(back.data() + 3, odd, sizeof(aligned)), 0);
    });
}

// Polled (the loader, the storage service) and with the operating system's event flag.
class HalSdmmcMode : public HalSdmmc, public ::testing::WithParamInterface<bool> {};

TEST_P(HalSdmmcMode, TransfersCompleteByTheirEventsAndAHangTimesOut) {
    // Has to be set before run(), which hands it to the driver's init.
    have_rtos_ = GetParam();
    run([] {
        ASSERT_EQ(teko_hal_sdmmc_init_card(), TekoHalSdErrorNone);
        // Static, so the two 4 KiB buffers do not sit on the stack of the thread that runs the
        // body.
        alignas(4) static uint8_t out[8 * 512];
        alignas(4) static uint8_t back[8 * 512];
        for(size_t i = 0; i < sizeof(out); i++) out[i] = static_cast<uint8_t>(i * 13 + 1);
        ASSERT_EQ(teko_hal_sdmmc_write_blocks(out, 200, 8, 100), TekoHalSdErrorNone);
        ASSERT_EQ(teko_hal_sdmmc_read_blocks(back, 200, 8, 100), TekoHalSdErrorNone);
        EXPECT_EQ(memcmp(out, back, sizeof(out)), 0);
        // Faults are addressed by the running number of the transfer, so the current count plus
        // one hits the very next one.
        sim_emmc_fail_transfer(sim_emmc_transfer_count() + 1, SimEmmcHang);
        // The hung transfer ends through the caller's limit of 100, in both modes, and the card
        // counts as dead from then on.
        EXPECT_EQ(teko_hal_sdmmc_read_blocks(back, 200, 8, 100), TekoHalSdErrorTimeout);
        EXPECT_FALSE(teko_hal_sd_alive());
    });
}

// Bool() supplies false and then true, so the polled variant runs first.
INSTANTIATE_TEST_SUITE_P(Modes, HalSdmmcMode, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "EventFlag" : "Polled"); });

// One injected fault, the error the driver must return for it, and a piece of the log line it must
// leave. The name becomes the test's suffix, so it has to be a plain identifier.
struct FaultCase {
    const char* name;
    SimEmmcResult fault;
    TekoHalSdError expected;
    const char* line;
};

class HalSdmmcFault : public HalSdmmc, public ::testing::WithParamInterface<FaultCase> {};

// After a failed transfer the driver does not recover by itself: the card reads as absent until
// init_card runs again. The fault hits a single transfer, so the second bring-up and the repeated
// read succeed.
TEST_P(HalSdmmcFault, FailedTransferLeavesTheCardDeadUntilTheNextBringUp) {
    run([this] {
        ASSERT_EQ(teko_hal_sdmmc_init_card(), TekoHalSdErrorNone);
        // Room for the four blocks of 512 bytes that are read below.
        alignas(4) uint8_t block[2048] = {};
        // Opened after the bring-up, so the line searched for must come from the failing read.
        sim_test::LogCapture log;
        sim_emmc_fail_transfer(sim_emmc_transfer_count() + 1, GetParam().fault);
        EXPECT_EQ(teko_hal_sdmmc_read_blocks(block, 10, 4, 100), GetParam().expected);
        EXPECT_NE(log.text().find(GetParam().line), std::string::npos) << log.text();
        EXPECT_FALSE(teko_hal_sd_alive());
        TekoHalSdInfo info;
        EXPECT_EQ(teko_hal_sdmmc_get_card_info(&info), TekoHalSdErrorCardAbsent);
        ASSERT_EQ(teko_hal_sdmmc_init_card(), TekoHalSdErrorNone);
        EXPECT_EQ(teko_hal_sdmmc_read_blocks(block, 10, 4, 100), TekoHalSdErrorNone);
    });
}

// The logged address 0x0000000a is block 10 of the read. The codes are raw error bits: 0x2 is bit
// 1 for the data CRC and 0x8 is bit 3 for the data timeout, the same bits as in the translation
// table below.
INSTANTIATE_TEST_SUITE_P(Table, HalSdmmcFault,
                         ::testing::Values(FaultCase{"Hang", SimEmmcHang, TekoHalSdErrorTimeout,
                                                     "DMA operation timeout for 4 blocks at 0x0000000a"},
                                           FaultCase{"Crc", SimEmmcCrc, TekoHalSdErrorDataCrcFail,
                                                     "DMA operation error 0x00000002 for 4 blocks at"},
                                           FaultCase{"DataTimeout", SimEmmcDataTimeout, TekoHalSdErrorDataTimeout,
                                                     "DMA operation error 0x00000008"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TranslateCase {
    uint32_t bits;
    TekoHalSdError expected;
};

// Translation is a plain function of the bits, so this suite needs neither the card model nor the
// fixture.
class HalSdmmcTranslate : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(HalSdmmcTranslate, OneBitPerCondition) {
    EXPECT_EQ(teko_hal_sdmmc_translate_error(GetParam().bits), GetParam().expected);
}

// A specific error is returned only when its bit stands alone. Bits 1 and 3 together (0xA) give
// the general error, although each has its own translation. The two top bits stand for a DMA
// failure and a timeout.
INSTANTIATE_TEST_SUITE_P(
    Table, HalSdmmcTranslate,
    ::testing::Values(TranslateCase{0, TekoHalSdErrorNone}, TranslateCase{1u << 0, TekoHalSdErrorOther}, // command CRC
                      TranslateCase{1u << 1, TekoHalSdErrorDataCrcFail},
                      TranslateCase{1u << 2, TekoHalSdErrorOther}, // command timeout
                      TranslateCase{1u << 3, TekoHalSdErrorDataTimeout},
                      TranslateCase{1u << 4, TekoHalSdErrorTxUnderrun}, TranslateCase{1u << 5, TekoHalSdErrorRxOverrun},
                      TranslateCase{1u << 30, TekoHalSdErrorDma}, TranslateCase{1u << 31, TekoHalSdErrorTimeout},
                      TranslateCase{(1u << 1) | (1u << 3), TekoHalSdErrorOther}));

} // namespace
