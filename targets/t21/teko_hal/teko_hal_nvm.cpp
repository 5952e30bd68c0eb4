#include "teko_hal_nvm.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_fault_data{0};
std::atomic<uint32_t> g_flags{0};
std::atomic<uint8_t> g_boot_mode{TekoHalNvmBootModeNormal};

} // namespace

extern "C" void teko_hal_nvm_set_fault_data(uint32_t data) {
    g_fault_data.store(data);
}

extern "C" uint32_t teko_hal_nvm_get_fault_data(void) {
    return g_fault_data.load();
}

extern "C" TekoHalNvmBootMode teko_hal_nvm_get_boot_mode(void) {
    return TekoHalNvmBootMode(g_boot_mode.load());
}

extern "C" void teko_hal_nvm_set_boot_mode(TekoHalNvmBootMode mode) {
    g_boot_mode.store(uint8_t(mode));
}

extern "C" bool teko_hal_nvm_is_flag_set(TekoHalNvmFlag flag) {
    return unsigned(flag) < 32 && (g_flags.load() & (1u << unsigned(flag)));
}

extern "C" void teko_hal_nvm_set_flag(TekoHalNvmFlag flag) {
    if(unsigned(flag) < 32) g_flags.fetch_or(1u << unsigned(flag));
}

extern "C" void teko_hal_nvm_reset_flag(TekoHalNvmFlag flag) {
    if(unsigned(flag) < 32) g_flags.fetch_and(~(1u << unsigned(flag)));
}
