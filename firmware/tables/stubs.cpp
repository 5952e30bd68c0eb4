#include "stubs.h"

#include <font_registry.h>
#include <gui.h>
#include <label.h>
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
    // Its name on the front display tells a person which app would run (and the desktop's cover has something
    // to cover).
    Gui* gui = teko_record_exists(RECORD_GUI) ? static_cast<Gui*>(teko_record_open(RECORD_GUI)) : nullptr;
    Label* label = nullptr;
    if(gui) {
        // The label takes its font from the registry: waiting for it here keeps the GUI lock free meanwhile.
        teko_record_open(RECORD_FONT_REGISTRY);
        gui_lock(gui);
        label = label_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdFront));
        label_set_font(label, FONT_REGISTRY_PATH_REGULAR_5);
        label_set_text_color(label, Color{0xFF, 0xFF, 0xFF, 0xFF});
        label_set_text(label, name);
        widget_set_align(label_get_base(label), AlignCenter);
        gui_unlock(gui);
    }
    // It runs until the loader stops it: one that ended at once would be started again by the desktop.
    TekoEventLoop* loop = teko_event_loop_alloc();
    teko_event_loop_run(loop);
    teko_event_loop_free(loop);
    if(gui) {
        gui_lock(gui);
        label_free(label);
        gui_unlock(gui);
        teko_record_close(RECORD_FONT_REGISTRY);
        teko_record_close(RECORD_GUI);
    }
    return -1;
}

void velmora_stub_command(const char* name, PipeSide*, TekoString*, void*) {
    // Commands run with their pipe as standard output.
    printf("Command %s is not available in this build\r\n", name);
}

} // extern "C"
