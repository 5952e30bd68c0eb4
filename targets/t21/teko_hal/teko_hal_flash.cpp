#include "teko_hal_flash.h"

#include <atomic>

extern "C" char __executable_start;
extern "C" char edata;

namespace {

uint16_t image_kib() {
    uintptr_t bytes = reinterpret_cast<uintptr_t>(&edata) - reinterpret_cast<uintptr_t>(&__executable_start);
    uintptr_t kib = (bytes + 1023) / 1024;
    return kib >= 0xFFFF ? 0xFFFE : uint16_t(kib);
}

std::atomic<int> g_size_register{-1};

} // namespace

extern "C" uintptr_t teko_hal_flash_get_base(void) {
    return reinterpret_cast<uintptr_t>(&__executable_start);
}

extern "C" uint16_t teko_hal_flash_get_size_register(void) {
    int value = g_size_register.load();
    return value < 0 ? image_kib() : uint16_t(value);
}

extern "C" void teko_hal_flash_set_size_register(uint16_t kib) {
    g_size_register.store(kib);
}

extern "C" uintptr_t teko_hal_flash_get_free_end_address(void) {
    uint16_t kib = teko_hal_flash_get_size_register();
    uintptr_t size = (kib == 0 || kib == 0xFFFF) ? 4u * 1024u * 1024u : uintptr_t(kib) * 1024u;
    return teko_hal_flash_get_base() + size;
}
