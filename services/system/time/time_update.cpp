/*
 * Runs one SNTP exchange on a thread of its own and sets the RTC from the answer. The thread body
 * copies the settings, sets up networking for itself and polls a Mongoose manager; the event
 * handler runs inside that poll and reports through a TimeUpdateContext on the same thread's
 * stack, so the two need no lock. Once entered, the poll loop ends when the close event clears the
 * progress flag. The thread's callback then hears true if the last recorded status is Ok.
 */
#include "time_i.h"

#include <mg_net.h>
#include <mongoose_glue.h>
#include <network.h>

#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <teko_hal_rtc.h>

#include <cinttypes>

namespace {

// 2000-01-01 and 2100-01-01: the clock keeps a two-digit year.
constexpr int64_t kClockFirstMs = 946684800000;
// Exclusive: the last time accepted is 4102444799999, one millisecond before 2100.
constexpr int64_t kClockEndMs = 4102444800000;

// A time or an error records the result but does not end the wait; the close event does, so the
// loop outlives the connection that points at its context.
void sntp_event(mg_connection*, int ev, void* ev_data, TimeUpdateContext* context) {
    if(ev == MG_EV_SNTP_TIME) {
        bool set = rtc_adjust_time(*static_cast<int64_t*>(ev_data));
        context->update_status = set ? TimeTimeUpdateStatusOk : TimeTimeUpdateStatusError;
    } else if(ev == MG_EV_ERROR) {
        TEKO_LOG_E(TIME_UPDATE_TAG, "TIME error: %s", static_cast<const char*>(ev_data));
        context->update_status = TimeTimeUpdateStatusError;
    } else if(ev == MG_EV_CLOSE) {
        context->is_update_in_progress = false;
    }
}

void sntp_handler(mg_connection* c, int ev, void* ev_data) {
    sntp_event(c, ev, ev_data, static_cast<TimeUpdateContext*>(c->fn_data));
}

} // namespace

extern "C" {

bool rtc_adjust_time(int64_t utc_ms) {
    if(utc_ms < kClockFirstMs || utc_ms >= kClockEndMs) {
        TEKO_LOG_E(TIME_UPDATE_TAG, "SNTP time %" PRId64 " ms is outside the clock's years 2000-2099", utc_ms);
        return false;
    }
    // Read before the clock is set, as the logged adjustment is measured against the old time.
    uint64_t before = teko_hal_rtc_get_timestamp_ms();
    DateTimeMs exact = datetime_timestamp_ms_to_datetime(time_t(utc_ms));
    teko_hal_rtc_set_datetime(&exact);
    TEKO_LOG_I(TIME_UPDATE_TAG, "Exact UTC time: %04hu-%02hhu-%02hhu %02hhu:%02hhu:%02hhu.%03hu", exact.dt.date.year,
               exact.dt.date.month, exact.dt.date.dayofmonth, exact.dt.time.hour, exact.dt.time.minute,
               exact.dt.time.second, exact.millis);
    uint64_t after = uint64_t(utc_ms);
    bool earlier = after < before;
    // Unsigned, so the larger comes first: before 10500 and after 9250 give 1250, logged as
    // "-1.250".
    uint64_t difference = earlier ? before - after : after - before;
    TEKO_LOG_I(TIME_UPDATE_TAG, "RTC time adjusted by %c%llu.%03llu seconds", earlier ? '-' : '+',
               (unsigned long long)(difference / 1000), (unsigned long long)(difference % 1000));
    return true;
}

int32_t time_update_thread_callback(void* argument) {
    auto* thread_context = static_cast<ThreadContext*>(argument);
    Time* time = thread_context->time;
    TEKO_LOG_D(TIME_UPDATE_TAG, "Thread started");
    TimeSettings settings;
    time_get_settings(time, &settings);

    auto* network = static_cast<Network*>(teko_record_open(RECORD_NETWORK));
    network_init_current_thread(network);
    mg_mgr mgr;
    mg_mgr_init(&mgr);
    mongoose_dns_init(&mgr);

    TimeUpdateContext context = {TimeTimeUpdateStatusNone, false};
    mg_connection* c = nullptr;
    // With an empty address no exchange starts: the loop is skipped, the status stays None and the
    // callback reports failure.
    if(settings.server_address[0] != '\0') {
        context.is_update_in_progress = true;
        c = mg_sntp_connect(&mgr, settings.server_address, sntp_handler, &context);
        if(c == nullptr) {
            context.is_update_in_progress = false;
            context.update_status = TimeTimeUpdateStatusError;
        }
    }
    uint32_t started = teko_get_tick();
    bool timed_out = false;
    while(context.is_update_in_progress) {
        mg_mgr_poll(&mgr, 1000);
        // The progress flag is tested before `c` is used, because Mongoose frees a connection
        // after its close event. Unsigned subtraction keeps the age right across a tick wrap.
        if(!timed_out && context.is_update_in_progress && teko_get_tick() - started > TIME_UPDATE_TIMEOUT_MS) {
            TEKO_LOG_W(TIME_UPDATE_TAG, "SNTP time update timeout");
            timed_out = true;
            // Draining makes Mongoose close the connection in a later poll, and that close event
            // ends the loop.
            c->is_draining = 1;
            context.update_status = TimeTimeUpdateStatusTimeout;
        }
    }

    mongoose_dns_deinit(&mgr);
    mg_mgr_free(&mgr);
    network_deinit_current_thread(network);
    teko_record_close(RECORD_NETWORK);
    // Called on this thread, before the context that holds the pointer is deleted.
    thread_context->callback(time, context.update_status == TimeTimeUpdateStatusOk);
    delete thread_context;
    TEKO_LOG_D(TIME_UPDATE_TAG, "Stopping thread...");
    return 0;
}

} // extern "C"
