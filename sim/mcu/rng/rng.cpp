/*
 * Imitates a hardware random number generator on top of a seeded splitmix64 stream. One global
 * state holds the stream position, the error conditions and their flags, and each public function
 * locks the mutex before touching it. status_locked and next_word expect that lock to be held
 * already. The mutex is not recursive, so the public functions must not call one another.
 */
#include "sim_rng.h"

#include <mutex>

namespace {

constexpr uint32_t kPipelineWords = 12;

struct Rng {
    uint64_t seed = 0x5EED;
    uint64_t state = 0x5EED;
    bool enabled = false;
    bool clock_error = false;
    bool seed_error = false;
    bool clock_flag = false;
    bool seed_flag = false;
    uint32_t drain_left = 0; // reads still needed to empty the pipeline after a seed error
    uint32_t reads = 0;
};

std::mutex g_mutex;
Rng g_rng;

using Guard = std::lock_guard<std::mutex>;

// splitmix64: small, fast, and every seed gives a full-period stream.
uint32_t next_word() {
    uint64_t z = (g_rng.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 16);
}

uint32_t status_locked() {
    uint32_t status = 0;
    if(g_rng.enabled && !g_rng.seed_error) status |= SIM_RNG_SR_DRDY;
    if(g_rng.clock_error) status |= SIM_RNG_SR_CECS;
    if(g_rng.seed_error) status |= SIM_RNG_SR_SECS;
    if(g_rng.clock_flag) status |= SIM_RNG_SR_CEIS;
    if(g_rng.seed_flag) status |= SIM_RNG_SR_SEIS;
    return status;
}

} // namespace

extern "C" {

void sim_rng_set_seed(uint64_t seed) {
    Guard guard(g_mutex);
    g_rng.seed = seed;
    g_rng.state = seed;
}

void sim_rng_enable(bool on) {
    Guard guard(g_mutex);
    g_rng.enabled = on;
}

bool sim_rng_is_enabled(void) {
    Guard guard(g_mutex);
    return g_rng.enabled;
}

uint32_t sim_rng_get_status(void) {
    Guard guard(g_mutex);
    return status_locked();
}

void sim_rng_clear_status(uint32_t flags) {
    Guard guard(g_mutex);
    if(flags & SIM_RNG_SR_CEIS) {
        g_rng.clock_flag = false;
        // The kernel clock is back once the flag is acknowledged.
        g_rng.clock_error = false;
    }
    // Only a flag that is set starts the drain, so clearing it a second time does not restart the
    // count of twelve.
    if((flags & SIM_RNG_SR_SEIS) && g_rng.seed_flag) {
        g_rng.seed_flag = false;
        g_rng.drain_left = kPipelineWords;
    }
}

uint32_t sim_rng_read_data(void) {
    Guard guard(g_mutex);
    g_rng.reads++;
    if(g_rng.seed_error) {
        // Reads count towards the drain only once the flag is cleared. The twelfth ends the error
        // but still returns 0; the thirteenth gives a word, if enabled.
        if(!g_rng.seed_flag && g_rng.drain_left > 0 && --g_rng.drain_left == 0) g_rng.seed_error = false;
        return 0;
    }
    if(!(status_locked() & SIM_RNG_SR_DRDY)) return 0;
    return next_word();
}

uint32_t sim_rng_get_reads(void) {
    Guard guard(g_mutex);
    return g_rng.reads;
}

void sim_rng_inject_clock_error(void) {
    Guard guard(g_mutex);
    g_rng.clock_error = true;
    g_rng.clock_flag = true;
}

void sim_rng_inject_seed_error(void) {
    Guard guard(g_mutex);
    g_rng.seed_error = true;
    g_rng.seed_flag = true;
    g_rng.drain_left = 0;
}

void sim_rng_power_on(void) {
    Guard guard(g_mutex);
    // A fresh Rng carries the default seed, so the current one is saved and the stream restarts
    // from its beginning.
    uint64_t seed = g_rng.seed;
    g_rng = Rng();
    g_rng.seed = seed;
    g_rng.state = seed;
}

} // extern "C"
