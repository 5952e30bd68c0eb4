#include "http_api_draw.h"

#include <xpm/xpm.h>

#include <core/check.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kStockImages = "/ext/apps_assets/shared/images/%s";
constexpr const char* kStockAnimations = "/ext/apps_assets/shared/animations/%s";
constexpr const char* kColorFormat = "be in #RRGGBBAA format";
constexpr uint32_t kXpmMaxColors = 32;
constexpr uint32_t kXpmMaxCharsPerPixel = 4;
constexpr int32_t kZIndexStep = 10;
constexpr Color kOpaqueWhite = {0xFF, 0xFF, 0xFF, 0xFF};

struct Name {
    const char* name;
    uint8_t value;
};

// The position in each table is the stored value.
constexpr Name kTypes[] = {
    {"text", CanvasElementTypeText},
    {"image", CanvasElementTypeImage},
    {"animation", CanvasElementTypeAnimPlayer},
    {"rectangle", CanvasElementTypeRectangle},
    {"countdown", CanvasElementTypeCountdown},
    {"xpmbitmap", CanvasElementTypeRawImage},
};
constexpr Name kAlignments[] = {
    {"top_left", AlignTopLeft},       {"top_mid", AlignTopMid},       {"top_right", AlignTopRight},
    {"bottom_left", AlignBottomLeft}, {"bottom_mid", AlignBottomMid}, {"bottom_right", AlignBottomRight},
    {"mid_left", AlignLeftMid},       {"mid_right", AlignRightMid},   {"center", AlignCenter},
};
constexpr Name kDisplays[] = {{"front", GuiDisplayIdFront}, {"back", GuiDisplayIdBack}};
constexpr Name kFills[] = {
    {"none", RectangleFillNone},
    {"solid", RectangleFillSolid},
    {"gradient_h", RectangleFillGradientH},
    {"gradient_v", RectangleFillGradientV},
};
constexpr Name kDirections[] = {{"time_left", CountdownDirectionTimeLeft}, {"time_since", CountdownDirectionTimeSince}};
constexpr Name kHours[] = {{"always", CountdownShowHourAlways}, {"when_non_zero", CountdownShowHourWhenNonZero}};

struct Font {
    const char* name;
    const char* path;
};

constexpr Font kFonts[] = {
    {"tiny", "/ext/apps_assets/shared/fonts/vorn_tiny.font"},
    {"small", "/ext/apps_assets/shared/fonts/vorn_regular_5.font"},
    {"normal", "/ext/apps_assets/shared/fonts/vorn_regular_7.font"},
    {"condensed", "/ext/apps_assets/shared/fonts/vorn_condensed_7.font"},
    {"bold", "/ext/apps_assets/shared/fonts/vorn_bold_7.font"},
    {"large", "/ext/apps_assets/shared/fonts/vorn_regular_9.font"},
    {"extra_large", "/ext/apps_assets/shared/fonts/vorn_bold_10.font"},
    {"global", "/ext/apps_assets/shared/fonts/lana_pixel_regular_11.font"},
    {"superscript", "/ext/apps_assets/shared/fonts/vorn_superscript_7.font"},
};

template <size_t N> std::string one_of(const Name (&names)[N]) {
    std::string text = "be one of: ";
    for(size_t i = 0; i < N; i++) {
        if(i) text += ", ";
        text += '"';
        text += names[i].name;
        text += '"';
    }
    return text;
}

// A heap text from the JSON, freed with its holder.
struct Text {
    char* text = nullptr;
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() { free(text); }
};

// One element's reader; the first failure keeps its message and every later read does nothing.
class Element {
  public:
    Element(struct mg_str json, size_t index, const HttpDrawEnv* env, const char* app, TekoString* error)
        : json_(json), index_(index), env_(env), app_(app), error_(error) {}

    bool failed() const { return failed_; }

    bool present(const char* key) { return !failed_ && mg_json_get_tok(json_, path(key).c_str()).buf != nullptr; }

    void required(const char* key) { fail(std::string(".") + key + " is required"); }
    void invalid(const char* key) { fail(std::string(".") + key + " value is invalid"); }
    void invalid(const char* key, const std::string& requirement) {
        fail(std::string(".") + key + " value is invalid; must " + requirement);
    }
    void exactly_one(const char* first, const char* second) {
        fail(std::string(".{") + first + "," + second + "}: exactly one of these must be present");
    }
    void fail(const std::string& message) {
        if(failed_) return;
        failed_ = true;
        teko_string_printf(error_, "elements[%zu]%s", index_, message.c_str());
    }

    // A string member: absent gives false (and `out` stays empty); another kind of value is invalid.
    bool string(const char* key, Text& out, bool is_required) {
        if(!present(key)) {
            if(is_required && !failed_) required(key);
            return false;
        }
        out.text = mg_json_get_str(json_, path(key).c_str());
        if(!out.text) invalid(key);
        return out.text != nullptr;
    }

    // A number member; false when absent. Another kind of value is invalid.
    bool number(const char* key, double* value) {
        if(!present(key)) return false;
        if(!mg_json_get_num(json_, path(key).c_str(), value)) {
            invalid(key);
            return false;
        }
        return true;
    }

    // A whole number (a fraction is dropped) within [low; high]. Outside it the requirement is the message, when
    // there is one; a bound that is only the type's own (`high_is_type`) gives "value is invalid" past it, so a
    // value too large for the field is refused rather than wrapped.
    bool integer(const char* key, int64_t low, int64_t high, int64_t* out, const char* requirement,
                 bool high_is_type = true) {
        double value = 0;
        if(!number(key, &value)) return false;
        value = std::trunc(value);
        const bool below = value < double(low);
        const bool above = value > double(high);
        if(below || above) {
            if(requirement && (below || !high_is_type)) {
                invalid(key, requirement);
            } else {
                invalid(key);
            }
            return false;
        }
        *out = int64_t(value);
        return true;
    }

    template <size_t N> bool name(const char* key, const Name (&names)[N], uint8_t* out, bool is_required) {
        Text text;
        if(!string(key, text, is_required)) return false;
        for(const Name& row : names) {
            if(strcmp(text.text, row.name) == 0) {
                *out = row.value;
                return true;
            }
        }
        invalid(key, one_of(names));
        return false;
    }

    bool color(const char* key, Color* out) {
        if(!present(key)) return false;
        Text text;
        text.text = mg_json_get_str(json_, path(key).c_str());
        if(!text.text || !color_parse_hexa_string(text.text, out)) {
            invalid(key, kColorFormat);
            return false;
        }
        return true;
    }

    bool boolean(const char* key, bool* out) {
        if(!present(key)) return false;
        if(!mg_json_get_bool(json_, path(key).c_str(), out)) {
            invalid(key);
            return false;
        }
        return true;
    }

    // A decimal Unix time in seconds held in a string.
    bool unix_time(const char* key, int64_t* out, bool is_required) {
        Text text;
        if(!string(key, text, is_required)) return false;
        if(!parse_decimal(text.text, out)) {
            invalid(key);
            return false;
        }
        return true;
    }

    struct mg_str token(const char* key) {
        return mg_json_get_tok(json_, path(key).c_str());
    }

    size_t index() const { return index_; }
    const HttpDrawEnv* env() const { return env_; }
    const char* app() const { return app_; }

  private:
    static std::string path(const char* key) { return std::string("$.") + key; }

    static bool parse_decimal(const char* text, int64_t* out) {
        const char* p = text;
        const bool negative = *p == '-';
        if(negative) p++;
        if(*p == '\0') return false;
        uint64_t value = 0;
        for(; *p; p++) {
            if(*p < '0' || *p > '9') return false;
            const uint64_t digit = uint64_t(*p - '0');
            if(value > (uint64_t(INT64_MAX) - digit) / 10) return false;
            value = value * 10 + digit;
        }
        *out = negative ? -int64_t(value) : int64_t(value);
        return true;
    }

    struct mg_str json_;
    size_t index_;
    const HttpDrawEnv* env_;
    const char* app_;
    TekoString* error_;
    bool failed_ = false;
};

bool parse_opacity(Element& e, uint8_t* out) {
    int64_t percent = 100;
    e.integer("opacity", 0, 100, &percent, "be in range [0; 100]", false);
    *out = uint8_t(percent * 255 / 100);
    return !e.failed();
}

// The file of an image or animation: the app's own upload, or a stock file by its last path part.
bool parse_file(Element& e, const char* stock_format, TekoString* path) {
    const bool has_path = e.present("path");
    const bool has_stock = e.present("stock_path");
    if(e.failed()) return false;
    if(has_path == has_stock) {
        e.exactly_one("path", "stock_path");
        return false;
    }
    Text text;
    if(has_path) {
        if(!e.string("path", text, true)) return false;
        teko_string_printf(path, "%s/%s/%s", HTTP_DRAW_USER_ASSETS, e.app(), text.text);
        if(!mg_path_is_sane(mg_str(teko_string_get_cstr(path)))) {
            e.invalid("path", "be clean, without path escape sequences");
            return false;
        }
        return true;
    }
    if(!e.string("stock_path", text, true)) return false;
    const char* slash = strrchr(text.text, '/');
    if(!slash || slash[1] == '\0') {
        e.invalid("stock_path");
        return false;
    }
    teko_string_printf(path, stock_format, slash + 1);
    return true;
}

void parse_text(Element& e, CanvasElement* element) {
    Text text;
    if(!e.string("text", text, true)) return;
    Text font;
    if(!e.string("font", font, true)) return;
    const char* font_path = nullptr;
    for(const Font& row : kFonts) {
        if(strcmp(font.text, row.name) == 0) font_path = row.path;
    }
    if(!font_path) {
        e.invalid("font");
        return;
    }
    canvas_element_set_text(element, text.text, font_path);
    element->text.color = kOpaqueWhite;
    e.color("color", &element->text.color);
    int64_t value = 0;
    if(e.integer("width", 1, INT32_MAX, &value, "be >= 1")) element->text.width = int32_t(value);
    if(e.integer("scroll_rate", 0, UINT32_MAX, &value, "be >= 0")) element->text.scroll_rate_cpm = uint32_t(value);
    if(e.integer("scroll_start_delay", 0, UINT32_MAX, &value, "be >= 0")) {
        element->text.scroll_start_delay = uint32_t(value);
    }
    if(e.integer("scroll_repeat_delay", 0, UINT32_MAX, &value, "be >= 0")) {
        element->text.scroll_repeat_delay = uint32_t(value);
    }
}

void parse_image(Element& e, CanvasElement* element) {
    if(!parse_opacity(e, &element->image.opacity)) return;
    TekoString* path = teko_string_alloc();
    if(parse_file(e, kStockImages, path)) {
        canvas_element_set_file_path(element, teko_string_get_cstr(path));
        const HttpDrawEnv* env = e.env();
        uint32_t width = 0;
        uint32_t height = 0;
        const uint8_t display = element->display;
        if(!env->image_info || !env->image_info(env->context, teko_string_get_cstr(path), &width, &height)) {
            e.fail(std::string(": failed to decode image ") + teko_string_get_cstr(path));
        } else if(width > env->display_width[display] || height > env->display_height[display]) {
            char size[32];
            snprintf(size, sizeof(size), "%ux%u.", unsigned(env->display_width[display]),
                     unsigned(env->display_height[display]));
            e.fail(std::string(": image ") + teko_string_get_cstr(path) + " exceeds display dimensions " + size);
        }
    }
    teko_string_free(path);
}

void parse_animation(Element& e, CanvasElement* element) {
    TekoString* path = teko_string_alloc();
    if(parse_file(e, kStockAnimations, path)) canvas_element_set_file_path(element, teko_string_get_cstr(path));
    teko_string_free(path);
    if(e.failed()) return;
    Text section;
    e.string("section", section, false);
    if(e.failed()) return;
    canvas_element_set_section(element, section.text ? section.text : "default");
    bool flag = false;
    if(e.boolean("loop", &flag) && flag) element->anim_player.flags |= AnimFilePlayFlagLoop;
    flag = false;
    if(e.boolean("await_previous_end", &flag) && flag) element->anim_player.flags |= AnimFilePlayFlagFinishCurrent;
    parse_opacity(e, &element->anim_player.opacity);
}

void parse_rectangle(Element& e, CanvasElement* element) {
    auto& rect = element->rectangle;
    int64_t value = 0;
    if(!e.present("width") && !e.failed()) e.required("width");
    if(e.integer("width", 1, INT32_MAX, &value, "be >= 1")) rect.width = int32_t(value);
    if(!e.present("height") && !e.failed()) e.required("height");
    if(e.integer("height", 1, INT32_MAX, &value, "be >= 1")) rect.height = int32_t(value);
    rect.fill = RectangleFillNone;
    e.name("fill", kFills, &rect.fill, false);
    if(e.failed()) return;
    rect.fill_color[0] = kOpaqueWhite;
    rect.fill_color[1] = Color{0, 0, 0, 0};
    bool given[2] = {false, false};
    if(e.present("fill_colors")) {
        const struct mg_str colors = e.token("fill_colors");
        if(colors.len < 2 || colors.buf[0] != '[') {
            e.invalid("fill_colors");
            return;
        }
        for(size_t i = 0; i < 2; i++) {
            char path[8];
            snprintf(path, sizeof(path), "$[%zu]", i);
            if(mg_json_get_tok(colors, path).buf == nullptr) continue;
            given[i] = true;
            char* text = mg_json_get_str(colors, path);
            const bool ok = text && color_parse_hexa_string(text, &rect.fill_color[i]);
            free(text);
            if(!ok) {
                e.invalid(i == 0 ? "fill_colors[0]" : "fill_colors[1]", kColorFormat);
                return;
            }
        }
    }
    const bool gradient = rect.fill == RectangleFillGradientH || rect.fill == RectangleFillGradientV;
    if(gradient && given[0] != given[1]) {
        e.invalid("fill_colors",
                  std::string("have exactly 2 elements with \"") + kFills[rect.fill].name + "\" fill value");
        return;
    }
    if(rect.fill == RectangleFillSolid && given[1]) {
        e.invalid("fill_colors", "have only one element with \"solid\" fill value");
        return;
    }
    rect.border_width = 1;
    if(e.integer("border_width", 0, INT32_MAX, &value, "be >= 0")) rect.border_width = int32_t(value);
    rect.radius = 0;
    if(e.integer("radius", 0, INT32_MAX, &value, "be >= 0")) rect.radius = int32_t(value);
    rect.border_color = kOpaqueWhite;
    e.color("border_color", &rect.border_color);
}

void parse_countdown(Element& e, CanvasElement* element) {
    auto& countdown = element->countdown;
    countdown.color = kOpaqueWhite;
    e.color("color", &countdown.color);
    e.unix_time("timestamp", &countdown.timestamp, true);
    e.name("direction", kDirections, &countdown.direction, true);
    e.name("show_hours", kHours, &countdown.hours, true);
}

void parse_xpm(Element& e, CanvasElement* element) {
    auto& raw = element->raw_image;
    if(!parse_opacity(e, &raw.opacity)) return;
    Text data;
    if(!e.string("data", data, true)) return;
    const uint8_t display = element->display;
    Xpm* xpm = xpm_alloc(data.text);
    if(!xpm_decode_header(xpm)) {
        e.invalid("data", "have valid XPM header");
    } else {
        const XpmHeaderData header = xpm_get_header_data(xpm);
        const uint32_t width = e.env()->display_width[display];
        const uint32_t height = e.env()->display_height[display];
        if(header.colors_count > kXpmMaxColors || header.chars_per_pixel > kXpmMaxCharsPerPixel) {
            e.invalid("data", "have <= 32 colors and <= 4 chars per pixel");
        } else if(header.width > width || header.height > height) {
            char size[32];
            snprintf(size, sizeof(size), " (%ux%u)", unsigned(width), unsigned(height));
            e.invalid("data", std::string("be no larger than the display") + size);
        } else if(!xpm_decode_colors(xpm)) {
            e.invalid("data", "have valid XPM color table");
        } else {
            const bool front = display == GuiDisplayIdFront;
            size_t size = 0;
            void* pixels = xpm_decode_pixels(xpm, front ? XpmPixelFormatBGRA8888 : XpmPixelFormatLA88, &size);
            if(!pixels) {
                e.invalid("data", "have valid XPM pixel data");
            } else {
                canvas_element_set_raw_data(element, pixels, size);
                free(pixels);
                raw.width = int32_t(header.width);
                raw.height = int32_t(header.height);
                raw.format = front ? ImageColorFormatBGRA8888 : ImageColorFormatLA88;
            }
        }
    }
    xpm_free(xpm);
}

// The fields every element has, then its type's own. `z_default` is the running default of the request.
void parse_element(Element& e, CanvasElementsArray_t* elements, int32_t* z_default) {
    Text id;
    if(!e.string("id", id, true)) return;
    int64_t timeout = 0;
    if(e.present("timeout")) {
        double value = 0;
        if(e.number("timeout", &value) && value > 0) {
            value = std::trunc(value);
            if(value > double(UINT32_MAX)) {
                e.invalid("timeout");
            } else {
                timeout = int64_t(value);
            }
        }
    }
    int64_t z_index = -1;
    e.integer("z_index", 0, INT32_MAX, &z_index, "be >= 0");
    int64_t display_until = 0;
    // A number here is not a time: only a text is read.
    const struct mg_str until = e.token("display_until");
    if(!e.failed() && until.buf && until.buf[0] == '"') e.unix_time("display_until", &display_until, false);
    if(e.failed()) return;
    if(timeout > 0 && display_until >= 1) {
        e.exactly_one("timeout", "display_until");
        return;
    }
    int64_t x = 0;
    int64_t y = 0;
    e.integer("x", INT16_MIN, INT16_MAX, &x, nullptr);
    e.integer("y", INT16_MIN, INT16_MAX, &y, nullptr);
    uint8_t align = AlignDefault;
    e.name("align", kAlignments, &align, false);
    uint8_t display = GuiDisplayIdFront;
    e.name("display", kDisplays, &display, false);
    uint8_t type = 0;
    e.name("type", kTypes, &type, true);
    if(e.failed()) return;

    CanvasElement* element = canvas_elements_array_push_new(elements, CanvasElementType(type));
    canvas_element_set_id(element, id.text);
    element->timeout = uint32_t(timeout);
    element->display_until = display_until;
    element->x = int16_t(x);
    element->y = int16_t(y);
    element->align = align;
    element->display = display;
    if(z_index >= 0) {
        element->z_index = int32_t(z_index);
    } else {
        element->z_index = *z_default;
        // Past the largest index the default stays there rather than wrapping.
        *z_default = *z_default > INT32_MAX - kZIndexStep ? INT32_MAX : *z_default + kZIndexStep;
    }
    switch(type) {
    case CanvasElementTypeText:
        parse_text(e, element);
        break;
    case CanvasElementTypeImage:
        parse_image(e, element);
        break;
    case CanvasElementTypeAnimPlayer:
        parse_animation(e, element);
        break;
    case CanvasElementTypeRectangle:
        parse_rectangle(e, element);
        break;
    case CanvasElementTypeCountdown:
        parse_countdown(e, element);
        break;
    case CanvasElementTypeRawImage:
        parse_xpm(e, element);
        break;
    default:
        teko_check(false, "element type without a reader");
    }
}

bool parse(struct mg_str body, const HttpDrawEnv* env, HttpDrawRequest* request, TekoString* error) {
    request->application_name = mg_json_get_str(body, "$.application_name");
    if(!request->application_name) {
        teko_string_set_str(error, "Missing application_name");
        return false;
    }
    request->priority = HTTP_DRAW_DEFAULT_PRIORITY;
    double priority = 0;
    if(mg_json_get_num(body, "$.priority", &priority)) {
        priority = std::trunc(priority);
        if(priority < 1) {
            teko_string_set_str(error, "Priority must be >= 1");
            return false;
        }
        if(priority > 100) {
            teko_string_set_str(error, "Priority must be <= 100");
            return false;
        }
        request->priority = uint32_t(priority);
    } else if(mg_json_get_tok(body, "$.priority").buf) {
        teko_string_set_str(error, "Priority must be a number");
        return false;
    }
    if(mg_json_get_tok(body, "$.led_notification_color").buf) {
        char* text = mg_json_get_str(body, "$.led_notification_color");
        request->has_led_color = text && color_parse_hexa_string(text, &request->led_color);
        free(text);
        if(!request->has_led_color) {
            teko_string_set_str(error, "Invalid LED notification color");
            return false;
        }
    }
    const struct mg_str array = mg_json_get_tok(body, "$.elements");
    if(!array.buf || array.len < 2 || array.buf[0] != '[') {
        teko_string_set_str(error, "Missing or invalid elements array");
        return false;
    }
    int32_t z_default = 0;
    size_t index = 0;
    struct mg_str value = {};
    for(size_t offset = 0; (offset = mg_json_next(array, offset, nullptr, &value)) != 0; index++) {
        Element e(value, index, env, request->application_name, error);
        parse_element(e, &request->elements, &z_default);
        if(e.failed()) return false;
        if(index + 1 > HTTP_DRAW_MAX_ELEMENTS) {
            teko_string_set_str(error, "Elements number limit exceeded");
            return false;
        }
    }
    if(index == 0) {
        teko_string_set_str(error, "Elements array is empty");
        return false;
    }
    return true;
}

} // namespace

extern "C" {

void http_draw_request_init(HttpDrawRequest* request) {
    teko_check(request);
    memset(request, 0, sizeof(*request));
    canvas_elements_array_init(&request->elements);
}

void http_draw_request_clear(HttpDrawRequest* request) {
    teko_check(request);
    free(request->application_name);
    canvas_elements_array_clear(&request->elements);
    http_draw_request_init(request);
}

bool http_draw_parse(struct mg_str body, const HttpDrawEnv* env, HttpDrawRequest* request, TekoString* error) {
    teko_check(env && request && error);
    if(parse(body, env, request, error)) return true;
    http_draw_request_clear(request);
    return false;
}

int http_draw_result_status(CanvasResult result, const char** message) {
    teko_check(message);
    switch(result) {
    case CanvasResultOk:
        *message = nullptr;
        return 200;
    case CanvasResultLowPriority:
        *message = "Not drawn due to low priority";
        return 409;
    case CanvasResultEmptyScreen:
        *message = "Nothing to display";
        return 400;
    case CanvasResultTooManyElements:
        *message = "Elements number limit exceeded";
        return 400;
    default:
        *message = "Unspecified request error";
        return 400;
    }
}

} // extern "C"
