/*
 * Holds the canvas decisions as functions that keep no state: whether a drawing may replace the
 * screen, how long an element stays, where it sits and whether its values can be shown. The caller
 * passes in everything they depend on, including the current time, and acts on the answer.
 */
#include "canvas_i.h"

#include <core/check.h>

#include <algorithm>

bool canvas_draw_rejected(const CanvasPriorityState* state, size_t priority) {
    teko_check(state);
    size_t current = state->loader_priority;
    if(state->open) current = std::max(current, state->screen_priority);
    // A tie is accepted here but refused below. With loader priority 5 and screen priority 7, the
    // app on screen may redraw at 7, while another app needs 8.
    if(!state->open || state->same_app) return priority < current;
    return priority <= current;
}

// With now at 1000, a display_until of 1100 gives a timer of 100000 ms, and one of 1000 has
// already expired.
CanvasTimeLimit canvas_time_limit(uint32_t timeout, int64_t display_until, int64_t now) {
    teko_check(timeout == 0 || display_until == 0);
    uint64_t seconds;
    if(timeout != 0) {
        seconds = timeout;
    } else if(display_until <= 0) {
        return {CanvasTimeLimitNone, 0};
    } else if(display_until <= now) {
        return {CanvasTimeLimitExpired, 0};
    } else {
        seconds = uint64_t(display_until - now);
    }
    // About 49 days fit the timer; a later time keeps the element that long rather than wrapping to a short one.
    uint32_t ms = seconds > UINT32_MAX / 1000 ? UINT32_MAX : uint32_t(seconds * 1000);
    // The largest exact value is 4294967 seconds, or 4294967000 ms; one second more gives
    // UINT32_MAX.
    return {CanvasTimeLimitTimer, ms};
}

bool canvas_element_admitted(size_t count, bool known) {
    return known || count < CANVAS_MAX_ELEMENTS;
}

void canvas_anchor_offset(Align align, int32_t x, int32_t y, int32_t width, int32_t height, int32_t* out_x,
                          int32_t* out_y) {
    teko_check(width >= 1 && height >= 1 && out_x && out_y);
    AlignBitmask mask = widget_align_to_bitmask(align);
    // Right and bottom edges are exclusive: the last pixel of the area is width - 1.
    if(mask & AlignBitmaskRight) {
        // For a width of 160, x = 159 becomes offset 0 and x = 100 becomes -59. A left or top
        // alignment leaves its coordinate unchanged.
        x -= width - 1;
    } else if(mask & AlignBitmaskHorCenter) {
        x -= width / 2;
    }
    if(mask & AlignBitmaskBottom) {
        y -= height - 1;
    } else if(mask & AlignBitmaskVerCenter) {
        y -= height / 2;
    }
    *out_x = x;
    *out_y = y;
}

namespace {

bool side(int32_t value) {
    return value >= 0 && value <= CANVAS_MAX_SIDE;
}

} // namespace

bool canvas_element_valid(const CanvasElement* element) {
    teko_check(element);
    if(element->align >= AlignMax) return false;
    switch(element->type) {
    case CanvasElementTypeImage:
        // The image module takes a path only; a missing file, unlike a missing path, leaves the element empty.
        return element->image.file_path != nullptr;
    case CanvasElementTypeText:
        return side(element->text.width);
    case CanvasElementTypeCountdown:
        return element->countdown.direction < CountdownDirectionMAX && element->countdown.hours < CountdownShowHourMAX;
    case CanvasElementTypeRectangle: {
        const auto& r = element->rectangle;
        return r.fill <= RectangleFillGradientV && side(r.width) && side(r.height) && side(r.radius) &&
               side(r.border_width);
    }
    case CanvasElementTypeRawImage: {
        static const size_t bytes_per_pixel[ImageColorFormatsCount] = {1, 2, 3, 4};
        const auto& raw = element->raw_image;
        if(raw.format >= ImageColorFormatsCount || !raw.data) return false;
        if(raw.width <= 0 || raw.height <= 0 || raw.width > LV_IMAGE_MAX_SIDE || raw.height > LV_IMAGE_MAX_SIDE)
            return false;
        // The sizes must match exactly: 10 x 4 pixels at 2 bytes each need 80 bytes. The format
        // was checked above, so it is a valid index into the table.
        return raw.data_size == size_t(raw.width) * size_t(raw.height) * bytes_per_pixel[raw.format];
    }
    default:
        return true;
    }
}
