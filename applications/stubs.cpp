#include "stubs.h"

#include <js_runner.h>
#include <network.h>
#include <updater.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/log.h>
#include <core/record.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Stand-in objects for the records of bodies that are not built yet. A client only waits for most of them; the
// few that clients already use get the part they use. Delete an entry here when its body lands.

namespace {

constexpr const char* kTag = "Stub";

// The network record is a fixed marker, not an object.
constexpr uintptr_t kNetworkMarker = 0xD00DAD;

} // namespace

namespace {

void* stand_in(const char* record) {
    if(strcmp(record, RECORD_NETWORK) == 0) return reinterpret_cast<void*>(kNetworkMarker);
    if(strcmp(record, RECORD_JS_RUNNER) == 0) return js_runner_stand_in_alloc();
    if(strcmp(record, RECORD_UPDATER) == 0) return updater_stand_in_alloc();
    // Distinct and zeroed, so a client that peeks at it finds nothing set.
    return calloc(1, 64);
}

void publish(const char* const* records) {
    for(const char* const* record = records; *record; record++) {
        // An app stub may run more than once.
        if(!teko_record_exists(*record)) teko_record_create(*record, stand_in(*record));
    }
}

} // namespace

extern "C" {

int32_t velmora_stub_service(const char*, const char* const* records) {
    publish(records);
    TekoEventLoop* loop = teko_event_loop_alloc();
    // A service never ends: a stop request only restarts its loop.
    for(;;) teko_event_loop_run(loop);
}

void velmora_stub_hook(const char* const* records) {
    publish(records);
}

int32_t velmora_stub_app(const char* name, const char* const* records, void*) {
    publish(records);
    TEKO_LOG_W(kTag, "App %s is not available in this build", name);
    // It runs until the loader stops it: one that ended at once would be started again by the desktop.
    TekoEventLoop* loop = teko_event_loop_alloc();
    teko_event_loop_run(loop);
    teko_event_loop_free(loop);
    return -1;
}

void velmora_stub_command(const char* name, PipeSide*, TekoString*, void*) {
    // Commands run with their pipe as standard output.
    printf("Command %s is not available in this build\r\n", name);
}

} // extern "C"
