/*
 * Shows the light sensor's readings on the back display, with the app's thread doing the reading
 * and drawing. Raw counts are polled by a periodic timer, while lux and level are fetched when the
 * sensor reports a change. The sensor's and the GUI's callbacks just set an event bit on the loop,
 * and custom_event does the work. Labels are touched under the GUI lock; the values in
 * LightSensorTestApp need none, since they are used on the app's thread.
 */
#include "light_sensor_test_app.h"

#include <flex_layout.h>
#include <gui.h>
#include <input.h>
#include <label.h>
#include <light_sensor.h>

#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/record.h>
#include <core/state.h>

namespace {

constexpr uint32_t kTickMs = 16;
// Loop events, so that neither the sensor's thread nor the GUI thread ever waits on the app: the state is read
// from the sensor's cell when the event is taken, so a notice that comes again before then is the same notice.
constexpr uint32_t kEventExit = 1u << 0;
constexpr uint32_t kEventLightLevelUpdate = 1u << 1;

// light_sensor_state is the app's own copy, refreshed in custom_event; the raw counts are
// refreshed by read_raw on each tick.
struct LightSensorTestApp {
    TekoEventLoop* event_loop;
    TekoEventLoopTimer* timer;
    Gui* gui;
    LightSensor* light_sensor;
    TekoStateSub* light_sensor_events;
    LightSensorState light_sensor_state;
    FlexLayout* flex;
    Label* label_light_raw_600nm;
    Label* label_light_raw_840nm;
    Label* label_lux_instant;
    Label* label_lux_mean;
    Label* label_light_level;
    uint16_t raw_600nm;
    uint16_t raw_840nm;
};

// Rewrites all five lines, whichever value changed, so a tick shows the new raw counts beside the
// last lux copy.
void draw(LightSensorTestApp* app) {
    const LightSensorState& state = app->light_sensor_state;
    gui_lock(app->gui);
    label_set_text_fmt(app->label_light_raw_600nm, "600nm: %d", int(app->raw_600nm));
    label_set_text_fmt(app->label_light_raw_840nm, "840nm: %d", int(app->raw_840nm));
    label_set_text_fmt(app->label_lux_instant, "Lux instant: %.2f", double(state.lux.instant));
    label_set_text_fmt(app->label_lux_mean, "Lux mean: %.2f", double(state.lux.mean));
    label_set_text_fmt(app->label_light_level, "Light level: %hhu", state.level.val);
    gui_unlock(app->gui);
}

void read_raw(LightSensorTestApp* app) {
    light_sensor_get_raw_data(app->light_sensor, LightSensorLightWavelength600nm, &app->raw_600nm);
    light_sensor_get_raw_data(app->light_sensor, LightSensorLightWavelength840nm, &app->raw_840nm);
}

void tick(void* context) {
    auto* app = static_cast<LightSensorTestApp*>(context);
    read_raw(app);
    draw(app);
}

// The sensor's thread.
void state_changed(const void*, void* context) {
    teko_event_loop_set_custom_event(static_cast<LightSensorTestApp*>(context)->event_loop, kEventLightLevelUpdate);
}

// GUI thread, GUI lock held.
bool input_callback(const InputEvent* event, void* context) {
    if(event->type != InputTypeShort || event->key != InputKeyBack) return false;
    teko_event_loop_set_custom_event(static_cast<LightSensorTestApp*>(context)->event_loop, kEventExit);
    return true;
}

void custom_event(uint32_t events, void* context) {
    auto* app = static_cast<LightSensorTestApp*>(context);
    // Exit wins when both bits arrive together, and the pending update is dropped without a
    // redraw.
    if(events & kEventExit) {
        teko_event_loop_stop(app->event_loop);
        return;
    }
    if(events & kEventLightLevelUpdate) {
        teko_state_get(light_sensor_get_state(app->light_sensor), &app->light_sensor_state);
        draw(app);
    }
}

Label* line(Widget* column) {
    Label* label = label_alloc(column);
    label_set_font(label, "/ext/apps_assets/shared/fonts/vorn_regular_7.font");
    label_set_text_color(label, Color{0xFF, 0xFF, 0xFF, 0xFF});
    // A height fitted to the text leaves room in the column for the even spacing set in
    // light_sensor_test_app.
    widget_set_height_content(label_get_base(label));
    return label;
}

} // namespace

extern "C" int32_t light_sensor_test_app(void*) {
    auto* app = new LightSensorTestApp{};
    app->event_loop = teko_event_loop_alloc();
    // Set before the subscription and the input callback, both of which can raise events from
    // other threads.
    teko_event_loop_set_custom_event_callback(app->event_loop, custom_event, app);
    app->timer = teko_event_loop_timer_alloc(app->event_loop, tick, TekoEventLoopTimerTypePeriodic, app);
    app->light_sensor = static_cast<LightSensor*>(teko_record_open(RECORD_LIGHT_SENSOR));
    app->light_sensor_events = teko_state_get_subscribe(light_sensor_get_state(app->light_sensor),
                                                        &app->light_sensor_state, state_changed, app);
    app->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    gui_lock(app->gui);
    GuiLayer* layer = gui_get_layer(app->gui, GuiLayerIdMain);
    app->flex = flex_layout_alloc(gui_layer_get_root_widget(layer, GuiDisplayIdBack), FlexLayoutTypeColumn);
    Widget* column = flex_layout_get_base(app->flex);
    widget_set_padding(column, 2, 2, 2, 2);
    flex_layout_set_align(app->flex, FlexLayoutAlignSpaceEvenly, FlexLayoutAlignStart, FlexLayoutAlignStart);
    app->label_light_raw_600nm = line(column);
    app->label_light_raw_840nm = line(column);
    app->label_lux_instant = line(column);
    app->label_lux_mean = line(column);
    app->label_light_level = line(column);
    gui_layer_add_input_callback(layer, input_callback, app);
    gui_unlock(app->gui);
    // Without this first read the raw lines would show 0 until the first tick.
    read_raw(app);
    draw(app);
    // Started last, as tick needs the sensor, the GUI and the labels.
    teko_event_loop_timer_start(app->timer, kTickMs);

    teko_event_loop_run(app->event_loop);

    // The timer was made on the loop, so it goes before it.
    teko_event_loop_timer_free(app->timer);
    gui_lock(app->gui);
    // Removed under the lock, so no input reaches app while it is being taken apart.
    gui_layer_remove_input_callback(gui_get_layer(app->gui, GuiLayerIdMain), input_callback);
    flex_layout_free(app->flex);
    gui_unlock(app->gui);
    teko_record_close(RECORD_GUI);
    // Must come before the loop is freed: state_changed sets its event on that loop from the
    // sensor's thread.
    teko_state_unsubscribe(app->light_sensor_events);
    teko_record_close(RECORD_LIGHT_SENSOR);
    teko_event_loop_free(app->event_loop);
    delete app;
    return 0;
}
