// The non-volatile record as backup SRAM holds it after a reset, a crash or a brown-out: any 28 bytes (and
// what follows them). The start-up must leave a valid record, keep a newer layout's fields, answer only known
// boot modes and hand out crash-message and build pointers only inside this build's flash.

#include <teko_hal_bus.h>
#include <teko_hal_flash.h>
#include <teko_hal_nvm.h>

#include <sim_bkpsram.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim_bkpsram_unmap();
    sim_bkpsram_reset();
    uint8_t* memory = sim_bkpsram_memory();
    std::memcpy(memory, data, size < sizeof(NvmData) ? size : sizeof(NvmData));
    NvmData stored;
    std::memcpy(&stored, memory, sizeof(stored));

    teko_hal_nvm_init_early();
    NvmData record;
    std::memcpy(&record, memory, sizeof(record));
    if(record.header.magic != TEKO_HAL_NVM_MAGIC || record.header.version < TEKO_HAL_NVM_VERSION) std::abort();
    bool kept = stored.header.magic == TEKO_HAL_NVM_MAGIC && stored.header.version != 0;
    if(kept && (record.flags != stored.flags || record.fault_data != stored.fault_data)) std::abort();

    TekoHalNvmBootMode mode = teko_hal_nvm_get_boot_mode();
    if(mode != TekoHalNvmBootModeNormal && mode != TekoHalNvmBootModeUpdate) std::abort();

    uintptr_t base = teko_hal_flash_get_base();
    uintptr_t end = teko_hal_flash_get_free_end_address();
    for(const void* pointer : {static_cast<const void*>(teko_hal_nvm_get_fault_message()),
                               static_cast<const void*>(teko_hal_nvm_get_version())}) {
        auto at = reinterpret_cast<uintptr_t>(pointer);
        if(pointer && (at < base || at >= end)) std::abort();
    }
    if(teko_hal_nvm_get_version() == nullptr) std::abort(); // the running build is always stored

    for(int flag = 0; flag < TekoHalNvmFlagCount; flag++) teko_hal_nvm_is_flag_set(TekoHalNvmFlag(flag));
    teko_hal_nvm_set_flag(TekoHalNvmFlagDetailedFilename);
    if(!teko_hal_nvm_is_flag_set(TekoHalNvmFlagDetailedFilename)) std::abort();
    teko_hal_nvm_reset_flag(TekoHalNvmFlagDetailedFilename);
    if(teko_hal_nvm_is_flag_set(TekoHalNvmFlagDetailedFilename)) std::abort();

    // A second start-up on the record the first left changes nothing.
    std::memcpy(&record, memory, sizeof(record));
    teko_hal_nvm_init_early();
    if(std::memcmp(&record, memory, sizeof(record)) != 0) std::abort();
    return 0;
}
