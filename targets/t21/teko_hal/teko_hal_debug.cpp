#include "teko_hal_debug.h"

#include <atomic>

namespace {
std::atomic<bool> g_enabled{false};
}

extern "C" void teko_hal_debug_enable(void) {
    g_enabled.store(true);
}

extern "C" void teko_hal_debug_disable(void) {
    g_enabled.store(false);
}

extern "C" bool teko_hal_debug_is_enabled(void) {
    return g_enabled.load();
}
