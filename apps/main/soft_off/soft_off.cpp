/*
 * Plays one animation on the front display, then drops one low-power hold and keeps the app thread
 * waiting until it is told to stop. The GUI thread and the sender of the signal only set thread
 * flags; the loop in soft_off_app does the work. The finished flag releases the hold, the stop
 * flag ends the loop, and a hold that was given up is taken back on the way out.
 */
#include "soft_off.h"

#include <anim_player.h>
#include <gui.h>
#include <loader.h>
#include <low_power.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>

#define TAG "SoftOff"

namespace {

constexpr uint32_t kFlagStop = 1;
constexpr uint32_t kFlagFinished = 2;

// Only signal 0 is taken, as the request to stop; other signals are reported as not handled.
bool signal_callback(uint32_t signal, void*, void* context) {
    if(signal != 0) return false;
    teko_thread_flags_set(static_cast<TekoThreadId>(context), kFlagStop);
    return true;
}

// GUI thread. A frame that cannot be drawn ends the animation as its last frame would: the displays must sleep
// whether or not the card holds a playable file.
void frame_callback(AnimPlayer*, const AnimFileFrameInfo* info, void* context) {
    if(info->flags & (AnimFileFrameFlagFinished | AnimFileFrameFlagError)) {
        teko_thread_flags_set(static_cast<TekoThreadId>(context), kFlagFinished);
    }
}

} // namespace

extern "C" int32_t soft_off_app(void*) {
    auto* loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
    loader_set_priority(loader, 0);
    auto* gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    auto* low_power = static_cast<LowPower*>(teko_record_open(RECORD_LOW_POWER));
    const TekoThreadId thread_id = teko_thread_get_current_id();
    teko_thread_set_signal_callback(teko_thread_get_current(), signal_callback, thread_id);

    gui_lock(gui);
    AnimPlayer* player =
        anim_player_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), GuiDisplayIdFront));
    bool playing = anim_player_set_source(player, SOFT_OFF_ANIMATION_PATH);
    if(playing) {
        anim_player_set_frame_callback(player, frame_callback, thread_id);
        playing = anim_player_set_section(player, AnimFilePlayFlagNone, "default");
    }
    gui_unlock(gui);
    if(!playing) {
        TEKO_LOG_W(TAG, "No turn-off animation to play");
        // With nothing playing there is no last frame to wait for, so the app raises the flag
        // itself and the loop releases the hold as it would after the animation.
        teko_thread_flags_set(thread_id, kFlagFinished);
    }

    bool released = false;
    for(;;) {
        const uint32_t flags = teko_thread_flags_wait(kFlagStop | kFlagFinished, TekoFlagWaitAny, TekoWaitForever);
        teko_check(!(flags & TekoFlagError), "thread flag error");
        // Stop is tested first: with both flags set (1 | 2 = 3) the loop ends without an unlock,
        // and since released is still false nothing is locked again below.
        if(flags & kFlagStop) break;
        // The unlock happens at most once, because the way out takes back a single lock.
        if((flags & kFlagFinished) && !released) {
            low_power_unlock(low_power);
            released = true;
            TEKO_LOG_I(TAG, "Screens may sleep");
        }
    }

    teko_thread_set_signal_callback(teko_thread_get_current(), nullptr, nullptr);
    gui_lock(gui);
    anim_player_free(player);
    gui_unlock(gui);
    // The arbiter's count goes back to the one holder it starts with.
    if(released) low_power_lock(low_power);
    teko_record_close(RECORD_GUI);
    teko_record_close(RECORD_LOADER);
    teko_record_close(RECORD_LOW_POWER);
    return 0;
}
