// The front display service: one thread owns the last frame, the LED hardware and the fade; callers post
// messages and interrupts raise event bits.

#include "front_display.h"
#include "front_display_i.h"

#include <power.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/pubsub.h>
#include <core/record.h>
#include <teko_hal_display.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "FrontDisplaySrv";
constexpr uint32_t kQueueDepth = 8;
constexpr uint32_t kFadePeriodMs = 16;
// The step is the target divided by this, rounded down, so a fade can take one tick more: for a
// target of 100 the step is 8, and 13 ticks of 16 ms reach the end.
constexpr uint32_t kFadeSteps = 12;
constexpr uint32_t kPowerSettleMs = 50;
constexpr uint32_t kStartSettleMs = 5;

// Interrupts and the power hub's callback raise these instead of posting, so a full queue cannot lose them.
enum : uint32_t {
    EventDrawEnd = 1u << 0,
    EventOn = 1u << 1,
    EventOff = 1u << 2,
    EventBatteryReady = 1u << 3,
};

} // namespace

// Only the service thread works on these fields once the loop runs. The interrupt and power
// callbacks use nothing but event_loop, to raise a bit.
struct FrontDisplaySrv {
    Power* power;
    TekoEventLoop* event_loop;
    TekoEventLoopTimer* transition_timer;
    TekoMessageQueue* message_queue;
    TekoPubSubSubscription* power_subscription;
    // True while the scan and the driver are running; frames that arrive otherwise are just
    // remembered.
    bool enabled;
    // Set from handing a frame to the driver until its end is handled. It keeps the driver's
    // single buffer from being encoded over during a transfer.
    bool send_in_progress;
    // Several changes during one transfer collapse into this flag, and the next transfer carries
    // the newest state.
    bool need_update;
    bool is_blanked;
    // The power cut asked for by sleep, waiting for a transfer to end.
    bool power_off_pending;
    bool blanked_frame_pending;
    uint8_t last_frame[FRONT_DISPLAY_FRAME_SIZE];
    // The newest frame drawn while blanked: it replaces the frozen picture when the display is unblanked.
    uint8_t blanked_frame[FRONT_DISPLAY_FRAME_SIZE];
    // The level last asked for, and the target of the fade in.
    uint8_t brightness_override;
    // The level of the fade; brightness requests do not change it.
    uint8_t brightness_current;
};

namespace {

// While blanked the fade's level counts, so a brightness request or a hardware restart cannot
// light the display up again.
uint8_t front_display_get_brightness(const FrontDisplaySrv* display) {
    return display->is_blanked ? display->brightness_current : display->brightness_override;
}

void send_if_needed(FrontDisplaySrv* display) {
    // When the hardware is stopped or busy need_update stays set, so the frame goes out from a
    // later call, after the start or the end of the transfer.
    if(!display->enabled || display->send_in_progress || !display->need_update) return;
    display->need_update = false;
    display->send_in_progress = true;
    front_display_driver_send_frame(display->last_frame);
}

void front_display_update_done_callback(void* context) {
    auto* display = static_cast<FrontDisplaySrv*>(context);
    teko_event_loop_set_custom_event(display->event_loop, EventDrawEnd);
}

void front_display_power_irq_callback(void* context) {
    teko_check(context);
    auto* display = static_cast<FrontDisplaySrv*>(context);
    // One interrupt serves both edges, so the pin's level tells which of the two it was.
    teko_event_loop_set_custom_event(display->event_loop,
                                     teko_hal_display_power_pin_read() ? uint32_t(EventOn) : uint32_t(EventOff));
}

void front_display_power_event_callback(const void* message, void* context) {
    teko_check(message && context);
    const auto* event = static_cast<const PowerEvent*>(message);
    if(event->type != PowerEventBatteryPresent) return;
    teko_event_loop_set_custom_event(static_cast<FrontDisplaySrv*>(context)->event_loop, EventBatteryReady);
}

// The order matters. The driver's init wipes its state, so the callback is set after it. The
// driver's start waits for transfers that are released by the scan, so the scan must already run.
void front_display_start(FrontDisplaySrv* display) {
    front_display_scan_init();
    front_display_driver_init(front_display_get_brightness(display));
    front_display_driver_set_update_callback(front_display_update_done_callback, display);
    front_display_scan_start();
    front_display_driver_start();
    teko_delay_ms(kStartSettleMs);
}

void front_display_stop() {
    front_display_scan_deinit();
    front_display_driver_deinit();
}

// The line's interrupt is masked for the whole cycle; otherwise the edges made here would come
// back as Off and On events and restart the hardware again.
void front_display_power_reset() {
    teko_hal_display_power_pin_interrupt_disable();
    teko_hal_display_power_disable();
    teko_delay_ms(kPowerSettleMs);
    teko_hal_display_power_enable();
    teko_delay_ms(kPowerSettleMs);
    teko_hal_display_power_pin_interrupt_enable();
}

// A live power subscription doubles as the sign that the battery is not ready yet.
void handle_on(FrontDisplaySrv* display) {
    // The line's first edges come while the battery is not ready yet: they must not start the LEDs.
    if(display->enabled || display->power_subscription) return;
    front_display_power_reset();
    front_display_start(display);
    display->enabled = true;
    // The driver comes up with a black frame, so the last picture has to be sent again.
    display->need_update = true;
}

void handle_off(FrontDisplaySrv* display) {
    // The service's own power reset masks the line, so an Off while stopped is a second edge of one cut.
    if(display->enabled) front_display_stop();
    display->enabled = false;
    // The stopped transfer will not report its end any more. Left set, this flag would block
    // sending after the next start.
    display->send_in_progress = false;
}

void handle_draw_end(FrontDisplaySrv* display) {
    display->send_in_progress = false;
    if(display->power_off_pending) {
        teko_hal_display_power_disable();
        display->power_off_pending = false;
    }
}

void handle_battery_ready(FrontDisplaySrv* display) {
    if(display->power_subscription) {
        // Unsubscribing happens here on the service thread, not inside the hub's callback.
        // Clearing the pointer is also what lets handle_on pass its guard.
        teko_pubsub_unsubscribe(power_get_pubsub(display->power), display->power_subscription);
        display->power_subscription = nullptr;
    }
    handle_on(display);
}

void handle_draw(FrontDisplaySrv* display, const uint8_t* frame) {
    teko_check(frame);
    // The picture on show stays frozen during the fade out. Of the frames drawn meanwhile only the
    // newest survives, since each overwrites the one before.
    if(display->is_blanked) {
        std::memcpy(display->blanked_frame, frame, FRONT_DISPLAY_FRAME_SIZE);
        display->blanked_frame_pending = true;
        return;
    }
    std::memcpy(display->last_frame, frame, FRONT_DISPLAY_FRAME_SIZE);
    display->need_update = true;
}

void handle_brightness(FrontDisplaySrv* display, uint8_t brightness) {
    display->brightness_override =
        brightness > FRONT_DISPLAY_BRIGHTNESS_MAX ? FRONT_DISPLAY_BRIGHTNESS_MAX : brightness;
    front_display_driver_set_brightness(front_display_get_brightness(display));
    // The driver applies brightness while encoding, so a still picture changes only when it is
    // sent again.
    display->need_update = true;
}

void front_display_handle_set_blanked(FrontDisplaySrv* display, bool blanked) {
    if(blanked == display->is_blanked) return;
    display->is_blanked = blanked;
    if(!blanked && display->blanked_frame_pending) {
        std::memcpy(display->last_frame, display->blanked_frame, FRONT_DISPLAY_FRAME_SIZE);
        display->blanked_frame_pending = false;
        display->need_update = true;
    }
    // A running fade turns round by itself: each step reads is_blanked.
    if(teko_event_loop_timer_is_running(display->transition_timer)) return;
    // With no fade running the level may be out of date, for instance still 100 after a request
    // for 40. Blanking therefore starts from the requested level and unblanking from 0.
    display->brightness_current = blanked ? display->brightness_override : 0;
    teko_event_loop_timer_start(display->transition_timer, kFadePeriodMs);
}

void handle_sleep(FrontDisplaySrv* display, bool sleep) {
    if(sleep) {
        if(!display->enabled) return;
        std::memset(display->last_frame, 0, FRONT_DISPLAY_FRAME_SIZE);
        // The black frame guarantees a transfer even for a still picture, and its end is what
        // triggers the power cut.
        display->need_update = true;
        front_display_scan_output_enable(false);
        display->power_off_pending = true;
        return;
    }
    // Woken before the power was cut: no edge will restart the hardware, so the rows come back here.
    if(display->power_off_pending && display->enabled) front_display_scan_output_enable(true);
    // After a completed cut the LEDs are not started here: the rising power line raises EventOn,
    // and handle_on does it.
    teko_hal_display_power_enable();
    display->power_off_pending = false;
}

void front_display_transition_timer_callback(void* context) {
    auto* display = static_cast<FrontDisplaySrv*>(context);
    const int32_t target = display->brightness_override;
    int32_t current = display->brightness_current;
    if((display->is_blanked && current == 0) || (!display->is_blanked && current >= target)) {
        teko_event_loop_timer_stop(display->transition_timer);
        return;
    }
    int32_t step = target / int32_t(kFadeSteps);
    // Targets below 12 would divide to a step of 0 and the fade would never end.
    if(step < 1) step = 1;
    current += display->is_blanked ? -step : step;
    // A fade out may stand above a target lowered in the meantime. At level 80 with a new target
    // of 40 it goes on to 77 with a step of 3, where clamping to the target would make it jump to
    // 40.
    const int32_t top = display->is_blanked ? int32_t(FRONT_DISPLAY_BRIGHTNESS_MAX) : target;
    if(current < 0) current = 0;
    if(current > top) current = top;
    display->brightness_current = uint8_t(current);
    front_display_driver_set_brightness(display->brightness_current);
    display->need_update = true;
    // A still picture gets no other transfer, so the step sends its own.
    send_if_needed(display);
}

void front_display_message_queue_callback(TekoEventLoopObject, void* context) {
    auto* display = static_cast<FrontDisplaySrv*>(context);
    FrontDisplayMessage message;
    teko_check(teko_message_queue_get(display->message_queue, &message, 0) == TekoStatusOk,
               "FrontDisplaySrv: Failed to get message from queue");
    switch(message.type) {
    case FrontDisplayMessageTypeDraw:
        handle_draw(display, message.frame);
        break;
    case FrontDisplayMessageTypeDrawEnd:
        handle_draw_end(display);
        break;
    case FrontDisplayMessageTypeBrightness:
        handle_brightness(display, message.brightness);
        break;
    case FrontDisplayMessageTypeBlanking:
        front_display_handle_set_blanked(display, message.blanked);
        break;
    case FrontDisplayMessageTypeSleep:
        handle_sleep(display, message.sleep);
        break;
    case FrontDisplayMessageTypeOn:
        handle_on(display);
        break;
    case FrontDisplayMessageTypeOff:
        handle_off(display);
        break;
    case FrontDisplayMessageTypeBatteryReady:
        handle_battery_ready(display);
        break;
    default:
        teko_check(false, "FrontDisplaySrv: unknown message");
    }
    // The caller is released once the frame is copied, not once it is shown. The message is a
    // local copy, so the lock's owner may free it right after this.
    if(message.api_lock) api_lock_unlock(message.api_lock);
    send_if_needed(display);
}

void front_display_event_callback(uint32_t events, void* context) {
    auto* display = static_cast<FrontDisplaySrv*>(context);
    // The order of the bits matters. A finished transfer is booked first, then a cut, then a
    // return of power: with On before Off, handle_on would see the display still enabled and do
    // nothing, and the stop would then leave it dark.
    if(events & EventDrawEnd) handle_draw_end(display);
    if(events & EventOff) handle_off(display);
    // Edges that came together: act on where the line is now.
    if((events & EventOn) && teko_hal_display_power_pin_read()) handle_on(display);
    if(events & EventBatteryReady) handle_battery_ready(display);
    send_if_needed(display);
}

// Blocks while eight messages are waiting. The service thread is the one that empties the queue,
// so it must not post to it itself.
void post(FrontDisplaySrv* display, const FrontDisplayMessage& message) {
    teko_check(teko_message_queue_put(display->message_queue, &message, TekoWaitForever) == TekoStatusOk);
}

FrontDisplaySrv* front_display_alloc() {
    auto* display = static_cast<FrontDisplaySrv*>(calloc(1, sizeof(FrontDisplaySrv)));
    display->brightness_override = FRONT_DISPLAY_BRIGHTNESS_MAX;
    display->brightness_current = 0;
    display->event_loop = teko_event_loop_alloc();
    display->transition_timer = teko_event_loop_timer_alloc(
        display->event_loop, front_display_transition_timer_callback, TekoEventLoopTimerTypePeriodic, display);
    display->message_queue = teko_message_queue_alloc(kQueueDepth, sizeof(FrontDisplayMessage));
    teko_event_loop_subscribe_message_queue(display->event_loop, display->message_queue, TekoEventLoopEventIn,
                                            front_display_message_queue_callback, display);
    teko_event_loop_set_custom_event_callback(display->event_loop, front_display_event_callback, display);
    display->power = static_cast<Power*>(teko_record_open(RECORD_POWER));

    teko_hal_display_power_pin_init();
    teko_hal_display_power_enable();
    teko_hal_display_power_pin_attach_callback(front_display_power_irq_callback, display);
    teko_hal_display_power_pin_interrupt_enable();
    teko_delay_ms(kPowerSettleMs);

    // Subscribing comes before asking, so a battery that gets ready in between is not missed. If
    // both report it, the later event finds the display enabled and handle_on returns.
    display->power_subscription =
        teko_pubsub_subscribe(power_get_pubsub(display->power), front_display_power_event_callback, display);
    if(power_is_battery_ready(display->power)) {
        teko_pubsub_unsubscribe(power_get_pubsub(display->power), display->power_subscription);
        display->power_subscription = nullptr;
        // The power was switched on and given time to settle just above, so this path skips the
        // reset that handle_on makes.
        front_display_start(display);
        display->enabled = true;
    }
    // Published last, so a client that gets the record finds the queue and the hardware state set
    // up.
    teko_record_create(RECORD_FRONT_DISPLAY, display);
    return display;
}

} // namespace

extern "C" {

int32_t front_display_srv(void*) {
    FrontDisplaySrv* display = front_display_alloc();
    TEKO_LOG_I(kTag, "Front Display Service started");
    for(;;) teko_event_loop_run(display->event_loop);
}

// Waits until the service has copied the frame, so the buffer may be reused on return. Calling it
// on the service's own thread would wait forever.
void front_display_draw(FrontDisplaySrv* display, const uint8_t* frame) {
    teko_check(display);
    teko_check(frame);
    FrontDisplayMessage message{};
    message.type = FrontDisplayMessageTypeDraw;
    message.frame = frame;
    message.api_lock = api_lock_alloc_locked();
    post(display, message);
    api_lock_wait_unlock_and_free(message.api_lock);
}

// Returns once the request is queued; the level changes later on the service thread, as do
// blanking and sleep below.
void front_display_set_brightness(FrontDisplaySrv* display, uint8_t brightness) {
    teko_check(display);
    FrontDisplayMessage message{};
    message.type = FrontDisplayMessageTypeBrightness;
    message.brightness = brightness;
    post(display, message);
}

void front_display_set_blanked(FrontDisplaySrv* display, bool blanked) {
    teko_check(display);
    FrontDisplayMessage message{};
    message.type = FrontDisplayMessageTypeBlanking;
    message.blanked = blanked;
    post(display, message);
}

void front_display_sleep_mode(FrontDisplaySrv* display, bool sleep) {
    teko_check(display);
    FrontDisplayMessage message{};
    message.type = FrontDisplayMessageTypeSleep;
    message.sleep = sleep;
    post(display, message);
}

} // extern "C"
