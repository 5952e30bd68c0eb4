#include "teko_hal_nvm.h"

#include "teko_hal_bus.h"
#include "teko_hal_debug.h"
#include "teko_hal_flash.h"

#include <core/check.h>
#include <core/log.h>
#include <version/version.h>

#include <sim_bkpsram.h>

#include <cstddef>

#define TAG "TekoHalNvm"

static_assert(sizeof(NvmData) == 28 && offsetof(NvmData, boot_mode) == 12 && offsetof(NvmData, fault_data) == 16 &&
                  offsetof(NvmData, version) == 24,
              "the record's layout is a stored format");

namespace {

typedef void (*NvmMigrationCallback)(volatile NvmData* data, void* context);

struct NvmMigration {
    NvmMigrationCallback migrate_callback;
    void* context;
};

// On the device the record holds flash addresses. The host's image is mapped anywhere (and differently on every
// execution), so the record keeps the same 32-bit words the device would: 0x08000000 plus the offset into the
// image. Offsets stay valid when the simulator re-executes the same program after a reset.
constexpr uint32_t kDeviceFlashBase = 0x08000000u;

uint32_t to_device_word(uintptr_t host_address) {
    return kDeviceFlashBase + uint32_t(host_address - teko_hal_flash_get_base());
}

const void* from_device_word(uint32_t word) {
    uintptr_t size = teko_hal_flash_get_free_end_address() - teko_hal_flash_get_base();
    uint32_t offset = word - kDeviceFlashBase;
    if(word < kDeviceFlashBase || offset >= size) return nullptr;
    return reinterpret_cast<const void*>(teko_hal_flash_get_base() + offset);
}

volatile NvmData* nvm() {
    return reinterpret_cast<volatile NvmData*>(sim_bkpsram_memory());
}

void store_build(volatile NvmData* data, void*) {
    data->version = to_device_word(reinterpret_cast<uintptr_t>(version_get()));
}

// Row v - 1 takes the layout from version v to v + 1.
constexpr NvmMigration nvm_migrations[] = {
    {store_build, nullptr},
};
static_assert(sizeof(nvm_migrations) / sizeof(nvm_migrations[0]) == TEKO_HAL_NVM_VERSION - 1);

bool nvm_was_reset = false;

bool teko_hal_nvm_is_valid() {
    return nvm()->header.magic == TEKO_HAL_NVM_MAGIC && nvm()->header.version != 0;
}

void teko_hal_nvm_migrate(uint32_t source_version) {
    for(uint32_t version = source_version; version < TEKO_HAL_NVM_VERSION; version++) {
        const NvmMigration& row = nvm_migrations[version - 1];
        if(row.migrate_callback) row.migrate_callback(nvm(), row.context);
    }
    nvm()->header.version = TEKO_HAL_NVM_VERSION;
}

uint32_t flag_bit(TekoHalNvmFlag flag) {
    teko_check(unsigned(flag) < 32, "Invalid argument");
    return 1u << unsigned(flag);
}

} // namespace

extern "C" void teko_hal_nvm_init_early(void) {
    if(!teko_hal_bus_is_enabled(TekoHalBusPWR)) teko_hal_bus_enable(TekoHalBusPWR);
    sim_bkpsram_set_retention(true);
    while(!sim_bkpsram_get_retention()) {
    }
    sim_bkpsram_set_write_access(true);
    while(!sim_bkpsram_get_write_access()) {
    }

    if(!teko_hal_nvm_is_valid()) {
        teko_hal_nvm_reset();
    } else if(nvm()->header.version < TEKO_HAL_NVM_VERSION) {
        teko_hal_nvm_migrate(nvm()->header.version);
    }
    // A newer layout is left as it is, except for the build, which is always the one running.
    store_build(nvm(), nullptr);

    if(teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug)) {
        teko_hal_debug_enable();
        teko_log_set_level(TekoLogLevelDebug);
    } else {
        teko_hal_debug_disable();
        teko_log_set_level(TekoLogLevelDefault);
    }
}

extern "C" void teko_hal_nvm_init(void) {
    if(nvm_was_reset) TEKO_LOG_W(TAG, "Data was reset");
    TEKO_LOG_I(TAG, "Init OK");
}

extern "C" void teko_hal_nvm_reset(void) {
    volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(nvm());
    for(size_t i = 0; i < sizeof(NvmData); i++) bytes[i] = 0;
    nvm()->header.magic = TEKO_HAL_NVM_MAGIC;
    nvm()->header.version = TEKO_HAL_NVM_VERSION;
    nvm_was_reset = true;
}

extern "C" bool teko_hal_nvm_is_flag_set(TekoHalNvmFlag flag) {
    return unsigned(flag) < 32 && (nvm()->flags & (1u << unsigned(flag)));
}

extern "C" void teko_hal_nvm_set_flag(TekoHalNvmFlag flag) {
    uint32_t bit = flag_bit(flag);
    nvm()->flags = nvm()->flags | bit;
    teko_assert(nvm()->flags & bit);
}

extern "C" void teko_hal_nvm_reset_flag(TekoHalNvmFlag flag) {
    uint32_t bit = flag_bit(flag);
    nvm()->flags = nvm()->flags & ~bit;
    teko_assert(!(nvm()->flags & bit));
}

extern "C" TekoHalNvmBootMode teko_hal_nvm_get_boot_mode(void) {
    // A byte no build wrote (a corrupt record) is no request for an update, and no value of the enumeration.
    return nvm()->boot_mode == TekoHalNvmBootModeUpdate ? TekoHalNvmBootModeUpdate : TekoHalNvmBootModeNormal;
}

extern "C" void teko_hal_nvm_set_boot_mode(TekoHalNvmBootMode mode) {
    nvm()->boot_mode = uint8_t(mode);
}

extern "C" void teko_hal_nvm_set_fault_data(uint32_t data) {
    // The crash path hands over the address's low 32 bits; the image is smaller than 4 GiB, so the difference
    // to the base's low bits is the offset.
    uint32_t offset = data - uint32_t(teko_hal_flash_get_base());
    nvm()->fault_data = kDeviceFlashBase + offset;
}

extern "C" uint32_t teko_hal_nvm_get_fault_data(void) {
    // The same low 32 bits the crash path stored, of the address in this execution's image.
    return uint32_t(teko_hal_flash_get_base()) + (nvm()->fault_data - kDeviceFlashBase);
}

extern "C" const char* teko_hal_nvm_get_fault_message(void) {
    return static_cast<const char*>(from_device_word(nvm()->fault_data));
}

extern "C" const Version* teko_hal_nvm_get_version(void) {
    return static_cast<const Version*>(from_device_word(nvm()->version));
}
