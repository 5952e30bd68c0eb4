/*
 * Runs a debug app without an event loop: the app thread builds two animation players, then sleeps
 * on a semaphore until the end. All movement happens in the input callback on the GUI thread,
 * which changes the offset and places the train at once. Back and the stop signal both release the
 * semaphore, after which the thread takes down what it built. The state lives on the app thread's
 * stack, so both callbacks must be gone before the function returns.
 */
#include "anim_test_app.h"

#include <anim_player.h>
#include <gui.h>
#include <input.h>

#include <core/check.h>
#include <core/record.h>
#include <core/semaphore.h>
#include <core/thread.h>

namespace {

struct AnimTest {
    Gui* gui;
    AnimPlayer* tracks;
    AnimPlayer* train;
    TekoSemaphore* done;
    int32_t step;
    int32_t offset; // tenths of a pixel
};

void place_train(AnimTest* test) {
    // Whole tenths add up without rounding drift: the start of -1900 is -190.0 pixels, and one Up
    // at step 1 gives -1899, or -189.9.
    anim_player_set_offset(test->train, float(test->offset) / 10.0f, 0.0f);
}

// GUI thread, GUI lock held.
bool input_callback(const InputEvent* event, void* context) {
    auto* test = static_cast<AnimTest*>(context);
    if(event->type != InputTypeShort) return false;
    switch(event->key) {
    case InputKeyUp:
        test->offset += test->step;
        break;
    case InputKeyDown:
        test->offset -= test->step;
        break;
    case InputKeyOk:
        test->step = test->step == 1 ? 10 : 1;
        break;
    case InputKeyBack:
        teko_semaphore_release(test->done);
        break;
    default:
        return false;
    }
    place_train(test);
    return true;
}

// The app has no event loop: without this the desktop could not stop it, and a switch move would leave it on.
bool signal_callback(uint32_t signal, void*, void* context) {
    if(signal != 0) return false;
    teko_semaphore_release(static_cast<AnimTest*>(context)->done);
    return true;
}

} // namespace

extern "C" int32_t anim_test_app(void*) {
    AnimTest test = {};
    test.step = 1;
    test.offset = ANIM_TEST_START_OFFSET;
    // It starts at zero, so the wait below blocks until a release; a release that comes before the
    // wait is kept.
    test.done = teko_semaphore_alloc(1, 0);
    test.gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    gui_lock(test.gui);
    GuiLayer* layer = gui_get_layer(test.gui, GuiLayerIdMain);
    Widget* root = gui_layer_get_root_widget(layer, GuiDisplayIdFront);
    test.tracks = anim_player_alloc(root);
    anim_player_set_source(test.tracks, "/assets/animations/tracks_72x16.anim");
    test.train = anim_player_alloc(root);
    widget_set_max_size(anim_player_get_base(test.train), 72, 15);
    anim_player_set_source_ex(test.train, "/assets/animations/train_203x15.anim",
                              AnimPlayerOptionIntermediateInternalBuffer);
    place_train(&test);
    gui_layer_add_input_callback(layer, input_callback, &test);
    gui_unlock(test.gui);
    TekoThread* thread = teko_thread_get_current();
    teko_thread_set_signal_callback(thread, signal_callback, &test);

    teko_check(teko_semaphore_acquire(test.done, TekoWaitForever) == TekoStatusOk);

    // The callback uses the semaphore and the stack object, so it is cleared before either goes
    // away.
    teko_thread_set_signal_callback(thread, nullptr, nullptr);
    gui_lock(test.gui);
    gui_layer_remove_input_callback(gui_get_layer(test.gui, GuiLayerIdMain), input_callback);
    anim_player_free(test.train);
    anim_player_free(test.tracks);
    gui_unlock(test.gui);
    teko_semaphore_free(test.done);
    teko_record_close(RECORD_GUI);
    return 0;
}
