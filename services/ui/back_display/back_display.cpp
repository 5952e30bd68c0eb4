// The back display service: frames are packed on the caller's thread into the draw buffer and sent from the
// service thread at the panel's next frame pulse; every piece of work is a custom event bit of its loop.

#include "back_display.h"

#include <core/check.h>
#include <core/critical.h>
#include <core/event_loop.h>
#include <core/log.h>
#include <core/mutex.h>
#include <core/record.h>
#include <core/thread.h>
#include <ssd1320/ssd1320.h>
#include <teko_hal_gpio.h>
#include <teko_hal_resources_pins.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "BackDisplaySrv";

enum : uint32_t {
    EventDraw = 1u << 0,
    EventTearing = 1u << 1,
    EventContrast = 1u << 2,
    EventGammaTable = 1u << 3,
    EventSleep = 1u << 4,
};

static_assert(sizeof(BackDisplayGammaTable) == sizeof(SSD1320GrayscaleTable));
static_assert(BACK_DISPLAY_PACKED_SIZE == SSD1320_FRAME_SIZE);

} // namespace

struct BackDisplaySrv {
    TekoEventLoop* event_loop;
    uint8_t data[2][BACK_DISPLAY_PACKED_SIZE];
    TekoMutex* buffers_mutex;
    uint8_t* send_buffer;
    uint8_t* draw_buffer;
    bool dirty;
    bool draw_posted; // a draw whose event the loop has not taken yet
    TekoMutex* property_mutex;
    BackDisplayGammaTable gamma_table;
    uint8_t sensor_contrast;
    unsigned sleep_holders;
};

namespace {

void lock(TekoMutex* mutex) {
    teko_check(teko_mutex_acquire(mutex, TekoWaitForever) == TekoStatusOk);
}

void unlock(TekoMutex* mutex) {
    teko_check(teko_mutex_release(mutex) == TekoStatusOk);
}

void buffer_l8_to_l4(uint8_t* out, const uint8_t* in) {
    for(size_t i = 0; i < BACK_DISPLAY_PACKED_SIZE; i++) out[i] = uint8_t((in[2 * i + 1] & 0xF0) | (in[2 * i] >> 4));
}

// A pulse with nothing to send would only wake the service for nothing, 100 times a second while idle; the
// first such pulse masks the line until the next draw.
void back_display_tearing_callback(void* context) {
    teko_check(context);
    auto* display = static_cast<BackDisplaySrv*>(context);
    if(display->dirty || display->draw_posted) {
        teko_event_loop_set_custom_event(display->event_loop, EventTearing);
    } else {
        teko_hal_gpio_disable_int_callback(&gpio_back_display_fr);
    }
}

void back_display_event_callback(uint32_t events, void* context) {
    auto* display = static_cast<BackDisplaySrv*>(context);
    if(events & EventDraw) {
        lock(display->buffers_mutex);
        uint8_t* newest = display->draw_buffer;
        display->draw_buffer = display->send_buffer;
        display->send_buffer = newest;
        display->dirty = true;
        display->draw_posted = false;
        unlock(display->buffers_mutex);
    }
    // The packer writes only the draw buffer, so the send needs no lock.
    if((events & EventTearing) && display->dirty) {
        ssd1320_draw(display->send_buffer);
        display->dirty = false;
    }
    if(events & (EventContrast | EventGammaTable | EventSleep)) {
        lock(display->property_mutex);
        if(events & EventContrast) ssd1320_set_contrast(display->sensor_contrast);
        if(events & EventGammaTable) {
            SSD1320GrayscaleTable table;
            std::memcpy(table.level, display->gamma_table.data, sizeof(table.level));
            ssd1320_set_grayscale_table(&table);
        }
        if(events & EventSleep) ssd1320_sleep_mode(display->sleep_holders != 0);
        unlock(display->property_mutex);
    }
}

BackDisplaySrv* back_display_alloc() {
    auto* display = static_cast<BackDisplaySrv*>(calloc(1, sizeof(BackDisplaySrv)));
    display->event_loop = teko_event_loop_alloc();
    display->buffers_mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    display->send_buffer = display->data[0];
    display->draw_buffer = display->data[1];
    display->dirty = false;
    display->property_mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    display->sensor_contrast = BACK_DISPLAY_CONTRAST_DEFAULT;
    teko_event_loop_set_custom_event_callback(display->event_loop, back_display_event_callback, display);
    ssd1320_init();
    ssd1320_set_contrast(display->sensor_contrast);
    teko_hal_gpio_init(&gpio_back_display_fr, GpioModeInterruptRise, GpioPullNo, GpioSpeedLow);
    teko_hal_gpio_add_int_callback(&gpio_back_display_fr, back_display_tearing_callback, display);
    teko_thread_set_current_priority(TekoThreadPriorityHigh);
    teko_record_create(RECORD_BACK_DISPLAY, display);
    return display;
}

} // namespace

extern "C" {

int32_t back_display_srv(void*) {
    BackDisplaySrv* display = back_display_alloc();
    for(;;) teko_event_loop_run(display->event_loop);
}

void back_display_draw(BackDisplaySrv* display, const uint8_t* data) {
    teko_check(display);
    teko_check(data);
    lock(display->buffers_mutex);
    buffer_l8_to_l4(display->draw_buffer, data);
    // The pulses latched while the line was masked came before this frame: only later ones may send it. No
    // pulse can come between these steps (the section holds no clock reading).
    TEKO_CRITICAL_ENTER();
    display->draw_posted = true;
    teko_hal_gpio_clear_int_pending(&gpio_back_display_fr);
    teko_hal_gpio_enable_int_callback(&gpio_back_display_fr);
    TEKO_CRITICAL_EXIT();
    unlock(display->buffers_mutex);
    teko_event_loop_set_custom_event(display->event_loop, EventDraw);
}

void back_display_set_contrast(BackDisplaySrv* display, BackDisplayContrast contrast) {
    teko_check(display);
    lock(display->property_mutex);
    display->sensor_contrast = contrast.val;
    unlock(display->property_mutex);
    teko_event_loop_set_custom_event(display->event_loop, EventContrast);
}

void back_display_set_gamma_table(BackDisplaySrv* display, const BackDisplayGammaTable* table) {
    teko_check(display);
    teko_check(table);
    lock(display->property_mutex);
    display->gamma_table = *table;
    unlock(display->property_mutex);
    teko_event_loop_set_custom_event(display->event_loop, EventGammaTable);
}

void back_display_sleep_mode(BackDisplaySrv* display, bool sleep) {
    teko_check(display);
    lock(display->property_mutex);
    if(sleep) {
        display->sleep_holders++;
    } else if(display->sleep_holders) {
        display->sleep_holders--;
    } else {
        // An unmatched release must not wrap the count and keep the panel asleep for ever.
        TEKO_LOG_W(kTag, "Sleep released without a request");
    }
    unlock(display->property_mutex);
    teko_event_loop_set_custom_event(display->event_loop, EventSleep);
}

size_t back_display_get_width(void) {
    return BACK_DISPLAY_WIDTH;
}

size_t back_display_get_height(void) {
    return BACK_DISPLAY_HEIGHT;
}

} // extern "C"
