/*
 * Turns the two start-up tables into threads, walking each in table order. Services get service
 * threads that carry their appid, and all of them are started before the first hook. Hooks get
 * ordinary threads that free themselves through a state callback, so nothing here keeps a handle
 * to them.
 */
#include "svc_startup.h"

#include <core/check.h>
#include <core/log.h>

namespace {

constexpr const char* kTag = "SvcStartup";

} // namespace

extern "C" {

void run_service(const VelmoraInternalApplication* row) {
    TEKO_LOG_D(kTag, "Starting service %s", row->name);
    TekoThread* thread = teko_thread_alloc_service(row->name, uint32_t(row->stack_size), row->app, nullptr);
    teko_thread_set_appid(thread, row->appid);
    teko_thread_start(thread);
}

void run_all_services(void) {
    TEKO_LOG_I(kTag, "Starting %d services", int(VELMORA_SERVICES_COUNT));
    for(size_t i = 0; i < VELMORA_SERVICES_COUNT; i++) run_service(&VELMORA_SERVICES[i]);
}

int32_t startup_hook_thread_callback(void* context) {
    static_cast<const VelmoraInternalOnStartHook*>(context)->callback();
    return 0;
}

void startup_hook_thread_state_callback(TekoThread* thread, TekoThreadState state, void*) {
    teko_assert(thread);
    // Stopped is reported on the reaper thread, which may free it here.
    if(state == TekoThreadStateStopped) teko_thread_free(thread);
}

void run_startup_hook(const VelmoraInternalOnStartHook* row) {
    // The thread's context is a plain void pointer, hence the const_cast;
    // startup_hook_thread_callback casts back to const, so the table row is not written through
    // it.
    TekoThread* thread = teko_thread_alloc_ex("Hook thread", uint32_t(row->stack_size), startup_hook_thread_callback,
                                              const_cast<VelmoraInternalOnStartHook*>(row));
    // Must be set before the start: a short hook could otherwise stop before the callback is in
    // place, and its thread would not be freed.
    teko_thread_set_state_callback(thread, startup_hook_thread_state_callback);
    teko_thread_start(thread);
}

void run_all_startup_hooks(void) {
    TEKO_LOG_I(kTag, "Running %d startup hooks", int(VELMORA_ON_SYSTEM_START_COUNT));
    for(size_t i = 0; i < VELMORA_ON_SYSTEM_START_COUNT; i++) run_startup_hook(&VELMORA_ON_SYSTEM_START[i]);
}

void velmora_init_services(void) {
    run_all_services();
    run_all_startup_hooks();
}

} // extern "C"
