/*
 * Hands out random words and bytes from the hardware generator, which is switched on just for the
 * length of a request. Each request opens a session that holds the mutex and enables the
 * generator, then polls for words while clearing error flags. The init call must come first, since
 * it starts the clock and creates the mutex.
 */
#include "teko_hal_random.h"

#include "teko_hal_bus.h"

#include <core/check.h>
#include <core/log.h>
#include <core/mutex.h>
#include <sim_rcc.h>
#include <sim_rng.h>

#include <cstdlib>
#include <cstring>

#define TAG "TekoHalRandom"

namespace {

constexpr uint32_t kPipelineWords = 12;

TekoMutex* g_mutex = nullptr;

// Waits for a word; a clock error is acknowledged and the wait goes on, a seed error also empties the pipeline.
uint32_t read_word() {
    for(;;) {
        uint32_t status = sim_rng_get_status();
        if(status & SIM_RNG_SR_CEIS) {
            sim_rng_clear_status(SIM_RNG_SR_CEIS);
            continue;
        }
        if(status & SIM_RNG_SR_SEIS) {
            sim_rng_clear_status(SIM_RNG_SR_SEIS);
            // Words still queued may stem from the faulty seed, so they are read out and dropped.
            for(uint32_t n = 0; n < kPipelineWords; n++) (void)sim_rng_read_data();
            continue;
        }
        if((status & SIM_RNG_SR_DRDY) && !(status & (SIM_RNG_SR_CECS | SIM_RNG_SR_SECS))) return sim_rng_read_data();
    }
}

class Session {
  public:
    Session() {
        teko_check(g_mutex);
        teko_check(teko_mutex_acquire(g_mutex, TekoWaitForever) == TekoStatusOk);
        sim_rng_enable(true);
    }
    ~Session() {
        sim_rng_enable(false);
        teko_check(teko_mutex_release(g_mutex) == TekoStatusOk);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

} // namespace

extern "C" {

void teko_hal_random_init(void) {
    teko_hal_bus_enable(TekoHalBusRNG);
    sim_rcc_osc_set(SimRccOscHsi48, true);
    while(!sim_rcc_osc_is_ready(SimRccOscHsi48)) {
    }
    sim_rcc_kernel_select(SimRccKernelRng, SimRccKernelSourceHsi48);
    // Created before the first teko_hal_random_get below, whose session checks for it; a repeated
    // init keeps the same mutex.
    if(!g_mutex) g_mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    srand(teko_hal_random_get());
    TEKO_LOG_I(TAG, "Init OK");
}

uint32_t teko_hal_random_get(void) {
    Session session;
    return read_word();
}

void teko_hal_random_fill_buf(void* buf, uint32_t len) {
    teko_check(buf);
    teko_check(len > 0);
    auto* bytes = static_cast<uint8_t*>(buf);
    Session session;
    for(uint32_t offset = 0; offset < len; offset += 4) {
        uint32_t word = read_word();
        // The last word may be used in part: with len 10 the copies are 4, 4 and 2 bytes.
        uint32_t count = len - offset < 4 ? len - offset : 4;
        std::memcpy(bytes + offset, &word, count);
    }
}

} // extern "C"
