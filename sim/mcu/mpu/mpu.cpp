/*
 * Stores what is programmed into the protection unit and judges addresses against it. Setters copy
 * their values in under one mutex, and the fault query holds the same mutex for the whole access,
 * so it sees one consistent set-up. A query goes byte by byte: an enabled region covering the byte
 * decides, otherwise the background rule does.
 */
#include "sim_mpu.h"

#include <mutex>

namespace {

struct Mpu {
    SimMpuRegion regions[SIM_MPU_REGIONS] = {};
    uint32_t writes[SIM_MPU_REGIONS] = {};
    uint8_t attributes[8] = {};
    SimMpuControl control{};
};

std::mutex g_mutex;
Mpu g_mpu;

using Guard = std::lock_guard<std::mutex>;

constexpr uint64_t kGranule = 32;

// Executing needs read permission too: past the execute-never check it is judged by the access
// mode like a read.
bool region_allows(const SimMpuRegion& region, SimMpuOperation operation, bool privileged) {
    if(operation == SimMpuExecute && region.execute_never) return false;
    switch(region.access) {
    case SimMpuAccessPrivilegedReadWrite:
        return privileged;
    case SimMpuAccessReadWrite:
        return true;
    case SimMpuAccessPrivilegedReadOnly:
        return privileged && operation != SimMpuWrite;
    case SimMpuAccessReadOnly:
        return operation != SimMpuWrite;
    }
    return false;
}

// Whether one byte may be accessed; regions are checked from the highest number down.
bool byte_faults(uint64_t address, SimMpuOperation operation, bool privileged) {
    for(int n = int(SIM_MPU_REGIONS) - 1; n >= 0; n--) {
        const SimMpuRegion& region = g_mpu.regions[n];
        if(!region.enabled) continue;
        // The limit is the start of the last block, so its 31 further bytes count: base 0x1000
        // with limit 0x1020 covers up to 0x103F.
        if(address < region.base || address > region.limit + (kGranule - 1)) continue;
        // The first match is final; a lower-numbered region cannot grant what this one refuses.
        return !region_allows(region, operation, privileged);
    }
    return !(privileged && g_mpu.control.privileged_default);
}

} // namespace

extern "C" {

void sim_mpu_set_region(uint32_t number, const SimMpuRegion* region) {
    if(number >= SIM_MPU_REGIONS || !region) return;
    Guard guard(g_mutex);
    // Aligned in a copy, leaving the caller's struct as it was.
    SimMpuRegion stored = *region;
    stored.base &= ~(kGranule - 1);
    stored.limit &= ~(kGranule - 1);
    stored.attribute_index &= 7u;
    g_mpu.regions[number] = stored;
    // Counts each accepted write, even one that changes nothing or disables the region.
    g_mpu.writes[number]++;
}

void sim_mpu_get_region(uint32_t number, SimMpuRegion* region) {
    if(number >= SIM_MPU_REGIONS || !region) return;
    Guard guard(g_mutex);
    *region = g_mpu.regions[number];
}

uint32_t sim_mpu_get_region_writes(uint32_t number) {
    if(number >= SIM_MPU_REGIONS) return 0;
    Guard guard(g_mutex);
    return g_mpu.writes[number];
}

void sim_mpu_set_attribute(uint32_t index, uint8_t attribute) {
    if(index >= 8) return;
    Guard guard(g_mutex);
    g_mpu.attributes[index] = attribute;
}

uint8_t sim_mpu_get_attribute(uint32_t index) {
    if(index >= 8) return 0;
    Guard guard(g_mutex);
    return g_mpu.attributes[index];
}

void sim_mpu_set_control(const SimMpuControl* control) {
    if(!control) return;
    Guard guard(g_mutex);
    g_mpu.control = *control;
}

void sim_mpu_get_control(SimMpuControl* control) {
    if(!control) return;
    Guard guard(g_mutex);
    *control = g_mpu.control;
}

bool sim_mpu_access_faults(uint64_t address, uint32_t size, SimMpuOperation operation, bool privileged) {
    Guard guard(g_mutex);
    if(!g_mpu.control.enabled) return false;
    // An empty access is judged as one byte.
    if(size == 0) size = 1;
    // An access can straddle regions: 4 bytes at 0x103E also test 0x1040 and 0x1041, and one
    // refused byte faults it all.
    for(uint64_t offset = 0; offset < size; offset++) {
        if(byte_faults(address + offset, operation, privileged)) return true;
    }
    return false;
}

void sim_mpu_power_on(void) {
    Guard guard(g_mutex);
    // Clears the write counters as well as the set-up.
    g_mpu = Mpu();
}

} // extern "C"
