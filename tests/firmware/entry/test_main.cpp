#include <main.h>
#include <svc_startup.h>

#include <core/log.h>
#include <core/thread.h>
#include <teko.h>
#include <teko_hal_nvm.h>

#include <sim_bkpsram.h>
#include <sim_cpu.h>
#include <sim_gpdma.h>
#include <sim_mpu.h>
#include <sim_rcc.h>
#include <sim_rng.h>
#include <sim_scb.h>
#include <sim_test.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kResetExit = 71;

// The board from power-on with a valid non-volatile record in memory.
void power_on(TekoHalNvmBootMode boot_mode) {
    sim_rcc_power_on();
    sim_scb_power_on();
    sim_mpu_power_on();
    sim_gpdma_power_on();
    sim_rng_power_on();
    sim_cpu_set_core_clock_hz(4000000);
    sim_bkpsram_reset();
    teko_hal_nvm_init_early();
    teko_hal_nvm_set_boot_mode(boot_mode);
}

// What the next boot would find: the crash message the record designates and the boot mode.
void report_and_exit() {
    const char* message = teko_hal_nvm_get_fault_message();
    const bool waited = sim_clock_now_ns() >= 200u * 1000000u;
    std::fprintf(stderr, "\nreset after 200 ms: %s, boot mode %d, fault message: %s\n", waited ? "yes" : "no",
                 int(teko_hal_nvm_get_boot_mode()), message ? message : "none");
    std::fflush(stderr);
    _exit(kResetExit);
}

class FirmwareMain : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

int32_t returning_service(void*) {
    return 0;
}

void boot_in_update_mode() {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    power_on(TekoHalNvmBootModeUpdate);
    sim_cpu_set_reset_handler(report_and_exit);
    firmware_main();
}

void crash_a_service() {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    power_on(TekoHalNvmBootModeNormal);
    sim_cpu_set_reset_handler(report_and_exit);
    teko_init();
    static const VelmoraInternalApplication row = {returning_service, "Quitter", "quitter", 2048,
                                                   VelmoraInternalApplicationFlagDefault};
    // From a starter below the services, as "Init" is, so the service runs at once.
    sim_test::Options options;
    options.priority = TekoThreadPriorityInit;
    sim_test::run([] { run_service(&row); }, options);
}

TEST_F(FirmwareMain, UpdateBootModeWaitsClearsTheModeAndResets) {
    EXPECT_EXIT(boot_in_update_mode(), ::testing::ExitedWithCode(kResetExit),
                "reset after 200 ms: yes, boot mode 0, fault message: none");
}

TEST_F(FirmwareMain, CrashWithoutDebugFlagRebootsWithTheMessageInTheRecord) {
    EXPECT_EXIT(crash_a_service(), ::testing::ExitedWithCode(kResetExit),
                "Service threads MUST NOT return(.|\r|\n)*Rebooting system\\.(.|\r|\n)*"
                "fault message: Service threads MUST NOT return");
}

} // namespace
