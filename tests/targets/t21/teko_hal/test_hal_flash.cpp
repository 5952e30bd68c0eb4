// The flash controller's operations: write-once OTP programming in 16-byte units, the flash range and the
// one-time option-byte fix.

#include <hal_test.h>

#include <teko_hal_flash.h>

#include <sim_identity.h>
#include <sim_otp.h>
#include <sim_scb.h>

#include <cstring>
#include <ostream>
#include <vector>

namespace {

// OTP contents, controller state and chip identity are each put back before every test; without
// that, bytes programmed by one test would be refused in the next.
class Flash : public ::testing::Test {
  protected:
    void SetUp() override {
        hal_test::power_on_models();
        sim_otp_unmap();
        sim_flash_reset();
        sim_identity_reset();
    }
};

// Counts up from 0x10, so 20 bytes run from 0x10 to 0x23. None of them is 0xFF, which keeps
// written bytes distinct from erased ones.
std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for(size_t i = 0; i < size; i++) bytes[i] = uint8_t(0x10 + i);
    return bytes;
}

// 20 bytes need two 16-byte units, 32 bytes in all, and the last 12 are padding.
TEST_F(Flash, TwentyBytesProgramTwoUnitsTheSecondPadded) {
    std::vector<uint8_t> data = pattern(20);
    uint32_t invalidations = sim_scb_icache_get_invalidations();
    ASSERT_TRUE(teko_hal_flash_otp_program(TekoHalOtpBlockOtp2, data.data(), uint16_t(data.size())));

    EXPECT_EQ(2u, sim_flash_get_quad_words_programmed());
    // Blocks are 128 bytes long, so the second one starts at offset 128.
    const uint8_t* block = sim_otp_memory() + 128;
    EXPECT_EQ(0, std::memcmp(block, data.data(), data.size()));
    // Covers the padding at 20 to 31 and the untouched rest of the block. Padding with 0xFF leaves
    // those bytes looking erased.
    for(size_t i = 20; i < 128; i++) ASSERT_EQ(0xFF, block[i]) << i;
    // The controller must be left locked, out of programming mode and without error flags. The
    // cache is invalidated once for the whole write, not once per unit.
    EXPECT_TRUE(sim_flash_is_locked());
    EXPECT_FALSE(sim_flash_get_programming());
    EXPECT_EQ(0u, sim_flash_get_status() & SimFlashStatusErrors);
    EXPECT_EQ(invalidations + 1, sim_scb_icache_get_invalidations());
}

struct ProgrammedBefore {
    const char* name;
    uint32_t offset; // into block 1, programmed to 0x00 before a 20-byte write at the block's start
    bool accepted;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ProgrammedBefore& value, std::ostream* out) {
    *out << value.name;
}

class FlashRefusal : public Flash, public ::testing::WithParamInterface<ProgrammedBefore> {};

// A 20-byte write at the start covers offsets 0 to 31 once padded. Bytes programmed at 0, 17 or 30
// therefore refuse it, while 32 and 128 lie outside and do not.
TEST_P(FlashRefusal, ProgrammedWordsRefuseWithoutTouchingTheArea) {
    const uint8_t zero = 0;
    sim_otp_factory_program(GetParam().offset, &zero, 1);
    // The snapshot is taken after the factory byte is set, so comparing with it shows that a
    // refused write changed nothing, not even the first unit.
    std::vector<uint8_t> before(sim_otp_memory(), sim_otp_memory() + SIM_OTP_SIZE);
    std::vector<uint8_t> data = pattern(20);

    EXPECT_EQ(GetParam().accepted, teko_hal_flash_program_otp_block(TEKO_HAL_FLASH_OTP_BASE, data.data(), 20));
    if(!GetParam().accepted) {
        EXPECT_EQ(0u, sim_flash_get_quad_words_programmed());
        EXPECT_EQ(before, std::vector<uint8_t>(sim_otp_memory(), sim_otp_memory() + SIM_OTP_SIZE));
        EXPECT_TRUE(sim_flash_is_locked());
    }
}

// A programmed byte in the padding of the last unit would make the controller fail mid-write, after the first
// unit was already programmed; it is refused up front like any other.
INSTANTIATE_TEST_SUITE_P(Cases, FlashRefusal,
                         ::testing::Values(ProgrammedBefore{"FirstWord", 0, false},
                                           ProgrammedBefore{"SecondUnit", 17, false},
                                           ProgrammedBefore{"PaddingOfTheLastUnit", 30, false},
                                           ProgrammedBefore{"NextUnit", 32, true},
                                           ProgrammedBefore{"NextBlock", 128, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The four refusals are a start below the area, an end one byte past it, a start that is not on a
// 16-byte boundary and a null source. They run in child processes, so the area is still erased for
// the final write, which ends exactly at the limit.
TEST_F(Flash, BadRangesAreFatal) {
    uint8_t data[16] = {};
    EXPECT_CRASH(teko_hal_flash_program_otp_block(TEKO_HAL_FLASH_OTP_BASE - 16, data, 16), "teko_assert failed");
    EXPECT_CRASH(teko_hal_flash_program_otp_block(TEKO_HAL_FLASH_OTP_END - 16, data, 17), "teko_assert failed");
    EXPECT_CRASH(teko_hal_flash_program_otp_block(TEKO_HAL_FLASH_OTP_BASE + 8, data, 8), "teko_assert failed");
    EXPECT_CRASH(teko_hal_flash_program_otp_block(TEKO_HAL_FLASH_OTP_BASE, nullptr, 8), "teko_assert failed");
    EXPECT_TRUE(teko_hal_flash_program_otp_block(TEKO_HAL_FLASH_OTP_END - 16, data, 16)) << "the last unit is fine";
}

// Block n starts at 0x0BFA0000 + (n - 1) * 0x80, so the fourth is at 0x0BFA0180. Identifiers 0 and
// 5, just outside the range, are fatal.
TEST_F(Flash, BlockAddresses) {
    EXPECT_EQ(0x0BFA0000u, teko_hal_flash_otp_get_block_address(TekoHalOtpBlockOtp1));
    EXPECT_EQ(0x0BFA0080u, teko_hal_flash_otp_get_block_address(TekoHalOtpBlockOtp2));
    EXPECT_EQ(0x0BFA0100u, teko_hal_flash_otp_get_block_address(TekoHalOtpBlockOtp3));
    EXPECT_EQ(0x0BFA0180u, teko_hal_flash_otp_get_block_address(TekoHalOtpBlockOtp4));
    EXPECT_CRASH(teko_hal_flash_otp_get_block_address(TekoHalFlashOtpBlock(0)), "teko_check failed");
    EXPECT_CRASH(teko_hal_flash_otp_get_block_address(TekoHalFlashOtpBlock(5)), "teko_check failed");
}

// held and error are alternatives: a case either keeps a status flag set from the start or raises
// an error once programming begins.
struct StuckController {
    const char* name;
    uint32_t held; // status flags that never clear
    uint32_t error; // raised by the programming of the first unit
    const char* crash;
};

void PrintTo(const StuckController& value, std::ostream* out) {
    *out << value.name;
}

class FlashStuck : public Flash, public ::testing::WithParamInterface<StuckController> {};

TEST_P(FlashStuck, StopsTheSystemWithItsText) {
    uint8_t data[16] = {1, 2, 3};
    // The faults are set in the parent, and the child process that makes the write inherits them.
    // A flag that never clears must end in a timeout message, not in an endless wait.
    sim_flash_hold_status(GetParam().held);
    sim_flash_inject_error(GetParam().error);
    EXPECT_CRASH(teko_hal_flash_otp_program(TekoHalOtpBlockOtp1, data, sizeof(data)), GetParam().crash);
}

// The two held flags stop the write in the waits before the first unit, the injected error only
// after it was started; the message texts tell these points apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlashStuck,
    ::testing::Values(StuckController{"Busy", SimFlashStatusBsy, 0, "BSY timeout: QW pre-write"},
                      StuckController{"WriteBufferNeverDrains", SimFlashStatusWdw, 0, "WDW timeout: QW pre-write"},
                      StuckController{"ProgrammingError", 0, SimFlashStatusPgaerr, "error: QW write"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Flash, RangeFollowsTheFlashSizeRegister) {
    struct {
        // The register holds the size in KiB: 512 gives 512 * 1024 = 0x80000. The values 0 and
        // 0xFFFF are not taken as sizes and fall back to 4 MiB, 0x400000.
        uint16_t kib;
        uintptr_t size;
    } cases[] = {{2048, 0x200000}, {0, 0x400000}, {0xFFFF, 0x400000}, {512, 0x80000}};
    for(auto& c : cases) {
        teko_hal_flash_set_size_register(c.kib);
        EXPECT_EQ(teko_hal_flash_get_base() + c.size, teko_hal_flash_get_free_end_address()) << c.kib;
    }
    sim_identity_reset();
    // The address of a function in this program stands in for its code, which must lie below the
    // end of the reported range.
    EXPECT_GE(teko_hal_flash_get_free_end_address(), reinterpret_cast<uintptr_t>(&pattern))
        << "by default the range covers the program";
}

int g_option_loads = 0;

TEST_F(Flash, OptionFixClearsThePullUpOnceAndReloads) {
    g_option_loads = 0;
    sim_flash_set_option_load_hook([] { g_option_loads++; });
    // 0x5 sets other option bits next to the pull-up bit, to show that the fix changes one bit and
    // does not rewrite the whole word.
    sim_identity_set_options(SIM_IDENTITY_OPTION_PA15_PUPEN | 0x5);

    teko_hal_flash_init();
    EXPECT_EQ(1, g_option_loads);
    EXPECT_EQ(0x5u, sim_identity_get_options()) << "only the pull-up option changes";
    EXPECT_TRUE(sim_flash_is_locked());
    EXPECT_TRUE(sim_flash_option_is_locked());

    // The second init finds the bit already clear and must not trigger another reload.
    teko_hal_flash_init();
    EXPECT_EQ(1, g_option_loads) << "nothing to do once clear";
}

TEST_F(Flash, OptionFixWithTheControllerStuckBusy) {
    // The option bit is set so that init has a fix to make and meets the busy controller on the
    // way.
    sim_identity_set_options(SIM_IDENTITY_OPTION_PA15_PUPEN);
    sim_flash_hold_status(SimFlashStatusBsy);
    EXPECT_CRASH(teko_hal_flash_init(), "BSY timeout");
}

} // namespace
