// Outside input of the timer service: snapshot and profile documents from the cloud, the HTTP API and the
// card. A document that reads must write back as text that reads again to the same document.

#include "vorn_timer_i.h"

#include <core/check.h>
#include <core/log.h>
#include <sim_rtc.h>
#include <sim_test.h>
#include <teko_hal_bus.h>
#include <teko_hal_rtc.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void round_trip_snapshot(const char* data, size_t size) {
    VornTimerSnapshot snapshot = {};
    if(!vorn_timer_snapshot_deserialize(&snapshot, data, size)) return;
    char* text = vorn_timer_snapshot_serialize(&snapshot);
    VornTimerSnapshot again = {};
    teko_check(vorn_timer_snapshot_deserialize(&again, text, strlen(text)));
    char* text_again = vorn_timer_snapshot_serialize(&again);
    teko_check(strcmp(text, text_again) == 0);
    cJSON_free(text_again);
    cJSON_free(text);
}

void round_trip_profile(const char* data, size_t size) {
    VornTimerProfile profile = {};
    if(!vorn_timer_profile_deserialize(&profile, data, size)) return;
    (void)vorn_timer_profile_is_valid(&profile);
    char* text = vorn_timer_profile_serialize(&profile);
    VornTimerProfile again = {};
    teko_check(vorn_timer_profile_deserialize(&again, text, strlen(text)));
    char* text_again = vorn_timer_profile_serialize(&again);
    teko_check(strcmp(text, text_again) == 0);
    cJSON_free(text_again);
    cJSON_free(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialised = false;
    if(!initialised) {
        teko_log_init();
        teko_log_set_level(TekoLogLevelNone);
        sim_rtc_power_loss();
        teko_hal_bus_init_early();
        teko_hal_rtc_init_early();
        initialised = true;
    }
    const std::string copy(reinterpret_cast<const char*>(data), size);
    // The clock is read on a firmware thread, as the service reads it.
    sim_test::run([&] {
        round_trip_snapshot(copy.data(), copy.size());
        round_trip_profile(copy.data(), copy.size());
    });
    return 0;
}
