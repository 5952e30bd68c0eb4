/*
 * Keeps the four switches in one in-memory record behind a mutex, with the settings file as its
 * saved copy. The start-up hook creates the mutex, fills the record and then publishes both
 * through an atomic flag. Each getter and setter first builds a Locked, which waits for that flag
 * and holds the mutex until the function returns. Setters save while still holding it, so the file
 * writes follow the order of the changes in memory.
 */
#include "sysctl.h"
#include "sysctl_settings.h"

#include <core/check.h>
#include <core/kernel.h>
#include <core/mutex.h>
#include <teko_hal_nvm.h>

#include <atomic>

namespace {

struct SysctlState {
    SysctlSettingsV1 settings;
    TekoMutex* mutex;
};

SysctlState g_state = {};
// Set once the hook has loaded the file; the GUI reads a flag before the hooks run.
std::atomic<bool> g_loaded{false};

constexpr uint32_t kLoadPollMs = 1;

class Locked {
  public:
    // Polls the flag because the mutex pointer is null until the hook has run. The acquire load
    // pairs with the hook's release store: once it reads true, the pointer and the loaded settings
    // are visible here too.
    Locked() {
        while(!g_loaded.load(std::memory_order_acquire)) teko_delay_ms(kLoadPollMs);
        teko_check(teko_mutex_acquire(g_state.mutex, TekoWaitForever) == TekoStatusOk);
    }
    ~Locked() { teko_check(teko_mutex_release(g_state.mutex) == TekoStatusOk); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

void apply_debug_flag(bool enabled) {
    if(enabled) {
        teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
    } else {
        teko_hal_nvm_reset_flag(TekoHalNvmFlagDebug);
    }
}

} // namespace

extern "C" {

void sysctl_on_system_start(void) {
    // The hook may run only once: a second run would replace a mutex that callers may be holding.
    teko_check(!g_loaded.load());
    g_state.mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    sysctl_settings_load(&g_state.settings);
    apply_debug_flag(g_state.settings.debug_enabled);
    g_loaded.store(true, std::memory_order_release);
}

bool sysctl_get_cli_wifi_enabled(void) {
    Locked lock;
    return g_state.settings.cli_wifi_enabled;
}

int sysctl_get_websrv_accesslog_level(void) {
    Locked lock;
    return g_state.settings.websrv_accesslog_level;
}

int sysctl_get_ui_debug_mode(void) {
    Locked lock;
    return g_state.settings.ui_debug_mode;
}

bool sysctl_get_debug_enabled(void) {
    Locked lock;
    return g_state.settings.debug_enabled;
}

bool sysctl_set_cli_wifi_enabled(bool enabled) {
    Locked lock;
    g_state.settings.cli_wifi_enabled = enabled;
    return sysctl_settings_save(&g_state.settings);
}

bool sysctl_set_websrv_accesslog_level(int level) {
    Locked lock;
    g_state.settings.websrv_accesslog_level = level;
    return sysctl_settings_save(&g_state.settings);
}

bool sysctl_set_ui_debug_mode(int mode) {
    Locked lock;
    g_state.settings.ui_debug_mode = mode;
    return sysctl_settings_save(&g_state.settings);
}

bool sysctl_set_debug_enabled(bool enabled) {
    Locked lock;
    g_state.settings.debug_enabled = enabled;
    apply_debug_flag(enabled);
    return sysctl_settings_save(&g_state.settings);
}

} // extern "C"
