// The body of POST "display/draw" as a client sends it. Whatever comes, a drawing is either refused with a text
// and nothing kept, or made of 1 to 100 elements whose values stay in their ranges: a known type,
// display, alignment, fill and countdown mode, and raw pixels that match their size. Images "decode" by a rule of
// the target's own, so that both answers are reached.

#include "http_api/http_api_draw.h"

#include <core/log.h>

#include <cstdlib>
#include <cstring>

namespace {

// Paths of an even length decode, sized from their length.
bool image_info(void*, const char* path, uint32_t* width, uint32_t* height) {
    const size_t length = strlen(path);
    if(length % 2) return false;
    *width = uint32_t(length % 97);
    *height = uint32_t(length % 23);
    return true;
}

const HttpDrawEnv kEnv = {image_info, nullptr, {72, 160}, {16, 80}};

void check_element(const CanvasElement& e) {
    if(e.type >= CanvasElementTypeMax || e.display >= GuiDisplayIdMax || e.align >= AlignMax || !e.id) abort();
    if(e.z_index < 0) abort();
    if(e.timeout > 0 && e.display_until >= 1) abort();
    switch(e.type) {
    case CanvasElementTypeText:
        if(!e.text.text_str || !e.text.font_path || e.text.width < 0) abort();
        break;
    case CanvasElementTypeImage:
        if(!e.image.file_path) abort();
        break;
    case CanvasElementTypeAnimPlayer:
        if(!e.anim_player.file_path || !e.anim_player.section || e.anim_player.flags > 3) abort();
        break;
    case CanvasElementTypeRectangle:
        if(e.rectangle.fill > RectangleFillGradientV || e.rectangle.width < 1 || e.rectangle.height < 1 ||
           e.rectangle.radius < 0 || e.rectangle.border_width < 0)
            abort();
        break;
    case CanvasElementTypeCountdown:
        if(e.countdown.direction >= CountdownDirectionMAX || e.countdown.hours >= CountdownShowHourMAX) abort();
        break;
    case CanvasElementTypeRawImage: {
        const size_t pixel = e.raw_image.format == ImageColorFormatBGRA8888 ? 4 : 2;
        if(e.raw_image.format != ImageColorFormatBGRA8888 && e.raw_image.format != ImageColorFormatLA88) abort();
        if(e.raw_image.data_size != size_t(e.raw_image.width) * size_t(e.raw_image.height) * pixel) abort();
        if(uint32_t(e.raw_image.width) > kEnv.display_width[e.display] ||
           uint32_t(e.raw_image.height) > kEnv.display_height[e.display])
            abort();
        break;
    }
    default:
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialised = false;
    if(!initialised) {
        teko_log_init();
        teko_log_set_level(TekoLogLevelNone);
        initialised = true;
    }
    HttpDrawRequest request;
    http_draw_request_init(&request);
    TekoString* error = teko_string_alloc();
    if(http_draw_parse(mg_str_n(reinterpret_cast<const char*>(data), size), &kEnv, &request, error)) {
        if(!request.application_name || request.priority < 1 || request.priority > 100) abort();
        if(request.elements.size < 1 || request.elements.size > HTTP_DRAW_MAX_ELEMENTS) abort();
        if(!teko_string_empty(error)) abort();
        for(size_t i = 0; i < request.elements.size; i++) check_element(request.elements.items[i]);
    } else if(teko_string_empty(error) || request.elements.size || request.application_name) {
        abort();
    }
    http_draw_request_clear(&request);
    teko_string_free(error);
    return 0;
}
