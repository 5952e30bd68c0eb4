// The non-volatile record in backup SRAM: validation, reset and migration at start-up, flags, boot mode, the
// crash message and the build it points at.

#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_debug.h>
#include <teko_hal_flash.h>
#include <teko_hal_nvm.h>
#include <version/version.h>

#include <core/check.h>

#include <sim_bkpsram.h>
#include <sim_test.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

// Start of flash in the device's address space. Words in the record count from here, whatever
// address the host gave the image.
constexpr uint32_t kFlashBase = 0x08000000u;
constexpr const char* kReexecutedMessage = "left by the previous execution";
// Set only for the child process. Its presence switches the program into the child role, and its
// value is the path of the backup file.
constexpr const char* kChildEnvironment = "NVM_TEST_REEXECUTED_WRITES";

// The re-executed program (see SurvivesReexecution): boots on the given file, stores a crash message and the
// build, reports where its image was loaded and stops before the tests run.
[[maybe_unused]] const bool g_reexecuted_child = [] {
    // This initialiser runs before main, so the child never reaches the test runner. Without the
    // variable it returns at once and the program behaves as a normal test run.
    const char* file = std::getenv(kChildEnvironment);
    if(!file) return false;
    if(!sim_bkpsram_map_file(file)) _exit(2);
    // The file has to be mapped before this call, since the record set up here must land in the
    // file and not in the process's own memory.
    teko_hal_nvm_init_early();
    teko_hal_nvm_set_fault_data(uint32_t(reinterpret_cast<uintptr_t>(kReexecutedMessage)));
    std::printf("%llx\n", static_cast<unsigned long long>(teko_hal_flash_get_base()));
    // _exit skips the flushing of stdio buffers, and stdout is a pipe here, so without this flush
    // the parent would read nothing.
    std::fflush(stdout);
    _exit(0);
}();

// Views the simulated backup memory as the record, which lets tests plant raw contents and inspect
// what the firmware stored. The pointer is fetched on every call because tests map and unmap files
// in between.
NvmData& record() {
    return *reinterpret_cast<NvmData*>(sim_bkpsram_memory());
}

// Translates a host pointer into the word the record should hold: its distance from the loaded
// image's base, added to the device's flash base. A string 0x1234 bytes into the image gives
// 0x08001234 wherever the image was loaded.
uint32_t device_word(const void* host) {
    return kFlashBase + uint32_t(reinterpret_cast<uintptr_t>(host) - teko_hal_flash_get_base());
}

// Gives each test powered-on models and a reset record, and offers the two-stage start-up as one
// call.
class Nvm : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { teko_log_init(); }
    void SetUp() override {
        hal_test::power_on_models();
        // A test that stopped at a failed ASSERT can leave its file mapped, so the mapping is
        // dropped before the reset.
        sim_bkpsram_unmap();
        sim_bkpsram_reset();
    }
    // Start-up as the board runs it: early init before the scheduler, late init on a task.
    std::string boot() {
        // Runs ahead of the log capture, so the returned text covers the late init only.
        teko_hal_nvm_init_early();
        sim_test::LogCapture log;
        sim_test::run([] { teko_hal_nvm_init(); });
        return log.text();
    }
};

// One record found at start-up and what should become of it. The first fields are planted as they
// stand; the last two describe the outcome.
struct StoredRecord {
    const char* name;
    uint32_t magic, version, flags;
    uint8_t boot_mode;
    bool reset; // expected to come back fresh
    uint32_t version_after;
};

void PrintTo(const StoredRecord& stored, std::ostream* out) {
    *out << stored.name;
}

class NvmRecord : public Nvm, public ::testing::WithParamInterface<StoredRecord> {};

TEST_P(NvmRecord, IsValidatedAtStartUp) {
    const StoredRecord& stored = GetParam();
    // The fields that do not vary get non-zero filler, so a reset shows as zeros and a kept record
    // shows the same values. The last word stands where the build is stored and must be
    // overwritten in both outcomes.
    record() = NvmData{
        {stored.magic, stored.version}, stored.flags, stored.boot_mode, {7, 7, 7}, 0x08001234u, 0x55u, 0x0BADF00Du};

    std::string log = boot();

    EXPECT_EQ(TEKO_HAL_NVM_MAGIC, record().header.magic);
    EXPECT_EQ(stored.version_after, record().header.version);
    EXPECT_EQ(device_word(version_get()), record().version) << "the build is written at every boot";
    EXPECT_EQ(version_get(), teko_hal_nvm_get_version());
    if(stored.reset) {
        EXPECT_EQ(0u, record().flags);
        EXPECT_EQ(TekoHalNvmBootModeNormal, teko_hal_nvm_get_boot_mode());
        EXPECT_EQ(0u, record().fault_data);
        EXPECT_EQ(0u, record().switch_pos);
        // The OR is zero only if all three padding bytes are, so one check covers them.
        EXPECT_EQ(0, record().padding[0] | record().padding[1] | record().padding[2]);
        EXPECT_NE(std::string::npos, log.find("TekoHalNvm")) << log;
        EXPECT_NE(std::string::npos, log.find("Data was reset")) << log;
    } else {
        EXPECT_EQ(stored.flags, record().flags);
        EXPECT_EQ(TekoHalNvmBootMode(stored.boot_mode), teko_hal_nvm_get_boot_mode());
        EXPECT_EQ(0x08001234u, record().fault_data);
        EXPECT_EQ(0x55u, record().switch_pos);
        EXPECT_EQ(std::string::npos, log.find("Data was reset")) << log;
    }
    EXPECT_NE(std::string::npos, log.find("Init OK")) << log;
}

// A wrong magic or version 0 discards the record. Version 1 is raised to 2 with its contents kept,
// and version 7, newer than the current 2, is left at 7 and not lowered.
INSTANTIATE_TEST_SUITE_P(Cases, NvmRecord,
                         ::testing::Values(StoredRecord{"PowerLoss", 0, 0, 0, 0, true, 2},
                                           StoredRecord{"BadMagic", 0xB00B0004u, 2, 0x9, 1, true, 2},
                                           StoredRecord{"VersionZero", TEKO_HAL_NVM_MAGIC, 0, 0x9, 1, true, 2},
                                           StoredRecord{"VersionOneMigrated", TEKO_HAL_NVM_MAGIC, 1, 0x9, 1, false, 2},
                                           StoredRecord{"Current", TEKO_HAL_NVM_MAGIC, 2, 0x1, 1, false, 2},
                                           StoredRecord{"NewerLayoutKept", TEKO_HAL_NVM_MAGIC, 7, 0x8, 1, false, 7}),
                         [](const ::testing::TestParamInfo<StoredRecord>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Nvm, StartUpTurnsOnRetentionAndBackupDomainWrites) {
    sim_bkpsram_set_retention_delay(3);
    teko_hal_nvm_init_early();
    EXPECT_TRUE(sim_bkpsram_get_retention());
    EXPECT_TRUE(sim_bkpsram_get_write_access());
    EXPECT_TRUE(teko_hal_bus_is_enabled(TekoHalBusPWR));
}

TEST_F(Nvm, TheDebugFlagDecidesDebugPortAndLogLevel) {
    for(bool debug : {true, false}) {
        SCOPED_TRACE(debug);
        // Clears the flag left by the previous pass, so the second pass really starts without it.
        teko_hal_nvm_reset();
        if(debug) teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
        // Neither pass expects Error, so a match below proves that the early init set the level
        // itself.
        teko_log_set_level(TekoLogLevelError);
        teko_hal_nvm_init_early();
        EXPECT_EQ(debug, teko_hal_debug_is_enabled());
        // The default level stands for Info.
        EXPECT_EQ(debug ? TekoLogLevelDebug : TekoLogLevelInfo, teko_log_get_level());
    }
}

TEST_F(Nvm, FlagsAreBitsOfTheFlagsWord) {
    teko_hal_nvm_init_early();
    teko_hal_nvm_set_flag(TekoHalNvmFlagRebootIntoShippingMode);
    teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
    // The two flags occupy bits 3 and 0: 0x8 | 0x1 = 0x9. Clearing the debug flag below must leave
    // 0x8 untouched.
    EXPECT_EQ(0x9u, record().flags);
    teko_hal_nvm_reset_flag(TekoHalNvmFlagDebug);
    EXPECT_EQ(0x8u, record().flags);
    EXPECT_TRUE(teko_hal_nvm_is_flag_set(TekoHalNvmFlagRebootIntoShippingMode));
    EXPECT_FALSE(teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug));

    // With every bit set, an out-of-range flag can only read as false if its range is checked. A
    // shift count wrapped to 32 bits would turn 40 into 8 and find that bit set.
    record().flags = 0xFFFFFFFFu;
    EXPECT_FALSE(teko_hal_nvm_is_flag_set(TekoHalNvmFlag(40)));
    EXPECT_CRASH(teko_hal_nvm_set_flag(TekoHalNvmFlag(40)), "Invalid argument");
}

TEST_F(Nvm, BootModeIsTheByteAtOffsetTwelve) {
    teko_hal_nvm_init_early();
    teko_hal_nvm_set_boot_mode(TekoHalNvmBootModeUpdate);
    // Read as a raw byte to pin the layout: magic and version take 8 bytes and the flags 4, which
    // puts the boot mode at 12.
    EXPECT_EQ(1, sim_bkpsram_memory()[12]);
    EXPECT_EQ(TekoHalNvmBootModeUpdate, teko_hal_nvm_get_boot_mode());
    teko_hal_nvm_reset();
    EXPECT_EQ(TekoHalNvmBootModeNormal, teko_hal_nvm_get_boot_mode());
    // A corrupt byte boots normally.
    for(uint8_t stored : {uint8_t(2), uint8_t(7), uint8_t(0xFF)}) {
        sim_bkpsram_memory()[12] = stored;
        EXPECT_EQ(TekoHalNvmBootModeNormal, teko_hal_nvm_get_boot_mode()) << int(stored);
    }
}

TEST_F(Nvm, FaultWordHoldsTheMessageAsAnOffsetIntoFlash) {
    static const char* const kMessage = "stored across a reset";
    teko_hal_nvm_init_early();
    // The setter takes the low 32 bits of a host pointer. The record keeps them as a device word,
    // and the getters turn that back into the same low bits or the full pointer.
    teko_hal_nvm_set_fault_data(uint32_t(reinterpret_cast<uintptr_t>(kMessage)));
    EXPECT_EQ(device_word(kMessage), record().fault_data);
    EXPECT_EQ(uint32_t(reinterpret_cast<uintptr_t>(kMessage)), teko_hal_nvm_get_fault_data());
    // Compares pointers, not text: the very same string object has to come back.
    EXPECT_EQ(kMessage, teko_hal_nvm_get_fault_message());

    // A word another build left beyond this image's flash is not followed.
    record().fault_data = kFlashBase + uint32_t(teko_hal_flash_get_free_end_address() - teko_hal_flash_get_base());
    EXPECT_EQ(nullptr, teko_hal_nvm_get_fault_message());
    record().fault_data = 0;
    EXPECT_EQ(nullptr, teko_hal_nvm_get_fault_message());
}

TEST_F(Nvm, ACrashLeavesItsMessageInTheBackupFile) {
    char folder[] = "/tmp/nvm-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    std::string file = std::string(folder) + "/bkpsram.bin";

    // The statement runs in a child process, whose memory is lost when it exits. Only the mapped
    // file carries the record over to the parent.
    EXPECT_EXIT(
        {
            sim_bkpsram_map_file(file.c_str());
            teko_hal_nvm_init_early();
            sim_test::run([] { teko_crash("lost power? no, crashed"); });
        },
        ::testing::ExitedWithCode(SIM_EXIT_CODE_RESET), "");

    ASSERT_TRUE(sim_bkpsram_map_file(file.c_str()));
    std::string log = boot();
    // A reset would also have wiped the fault word, so this tells a lost record apart from a
    // message that was never stored.
    EXPECT_EQ(std::string::npos, log.find("Data was reset"));
    ASSERT_NE(nullptr, teko_hal_nvm_get_fault_message());
    EXPECT_STREQ("lost power? no, crashed", teko_hal_nvm_get_fault_message());
    sim_bkpsram_unmap();
    unlink(file.c_str());
    rmdir(folder);
}

TEST_F(Nvm, SurvivesReexecution) {
    char folder[] = "/tmp/nvm-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    std::string file = std::string(folder) + "/bkpsram.bin";

    // A fresh execution of this program, loaded wherever the host puts it this time.
    std::string command = std::string(kChildEnvironment) + "=" + file + " /proc/" + std::to_string(getpid()) + "/exe";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, child);
    char base[32] = {};
    ASSERT_NE(nullptr, std::fgets(base, sizeof(base), child));
    // Waits for the child to end, so its writes are complete before the file is mapped here. A
    // failed mapping in the child would show as its exit code 2.
    ASSERT_EQ(0, pclose(child));
    base[std::strcspn(base, "\n")] = 0;

    ASSERT_TRUE(sim_bkpsram_map_file(file.c_str()));
    boot();
    // The child may have been loaded at another base, so the text only matches if the stored word
    // is relative to the image. Both bases are printed to help when it is not.
    EXPECT_STREQ(kReexecutedMessage, teko_hal_nvm_get_fault_message())
        << "previous image at 0x" << base << ", this one at 0x" << std::hex << teko_hal_flash_get_base();
    EXPECT_EQ(version_get(), teko_hal_nvm_get_version());
    sim_bkpsram_unmap();
    unlink(file.c_str());
    rmdir(folder);
}

} // namespace
