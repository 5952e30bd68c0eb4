/*
 * Draws the front display's test patterns and supplies their names and colours from two constant
 * tables. front_display_test_draw checks the index and calls the function kept in that row of
 * kPatterns, which paints straight onto the canvas. No pattern clears the canvas first, so what it
 * leaves untouched keeps its earlier content. The moving bars take their width from g_frame, which
 * advances once per draw call, so their speed depends on how often the caller redraws.
 */
#include "front_display_test_app.h"

#include <front_display.h>

#include <core/check.h>

#include <cstdlib>

namespace {

constexpr int32_t kW = FRONT_DISPLAY_WIDTH;
constexpr int32_t kH = FRONT_DISPLAY_HEIGHT;

// Shared by the two animated bar patterns, for the life of the firmware.
uint32_t g_frame = 0;

// Rows are indexed by FrontDisplayTestColor, so their order must follow the enum; hex is 0xRRGGBB.
struct ColorRow {
    const char* name;
    uint32_t hex;
};

// Opaque: a colour drawn with no alpha would leave the matrix dark.
constexpr ColorRow kColors[FrontDisplayTestColorNum] = {
    {"Red", 0xFF0000},  {"Green", 0x00FF00},  {"Blue", 0x0000FF},  {"Yellow", 0xFFFF00},
    {"Cyan", 0x00FFFF}, {"Purple", 0xFF00FF}, {"White", 0xFFFFFF}, {"Black", 0x000000},
};

// Full-height bar. Sets both fill and line colour, so neither is left over from the pattern drawn
// before.
void bar(Canvas* canvas, int32_t x, int32_t width, Color color) {
    canvas_set_fill_color(canvas, color);
    canvas_set_line_color(canvas, color);
    canvas_draw_rect(canvas, x, 0, width, kH, true);
}

void chess(Canvas* canvas, Color color) {
    for(int32_t y = 0; y < kH; y++) {
        for(int32_t x = 0; x < kW; x++) {
            // Integer division gives 4 by 4 squares: (5, 2) has 1 + 0, odd, and stays untouched,
            // while (5, 6) has 1 + 1 and is drawn.
            if((x / 4 + y / 4) % 2 == 0) canvas_draw_pixel(canvas, x, y, color);
        }
    }
}

void horizontal_lines(Canvas* canvas, Color color) {
    canvas_set_line_color(canvas, color);
    for(int32_t y = 0; y < kH; y += 2) canvas_draw_line(canvas, 0, y, kW - 1, y);
}

void vertical_lines(Canvas* canvas, Color color) {
    canvas_set_line_color(canvas, color);
    for(int32_t x = 0; x < kW; x += 2) canvas_draw_line(canvas, x, 0, x, kH - 1);
}

void full_fill(Canvas* canvas, Color color) {
    canvas_set_fill_color(canvas, color);
    canvas_fill(canvas);
}

void rectangulars(Canvas* canvas, Color color) {
    // Multiplies before dividing to keep rounding small: at a width of 72 the bars start at 0, 24
    // and 48, 12 wide, with equal gaps.
    for(int32_t i = 0; i < 3; i++) bar(canvas, 2 * i * kW / 6, kW / 6, color);
}

void cross(Canvas* canvas, Color color) {
    canvas_set_line_color(canvas, color);
    canvas_draw_line(canvas, 0, 0, kW - 1, kH - 1);
    canvas_draw_line(canvas, 0, kH - 1, kW - 1, 0);
}

void frame(Canvas* canvas, Color color) {
    canvas_set_line_color(canvas, color);
    canvas_set_line_width(canvas, 1);
    canvas_draw_rect(canvas, 0, 0, kW, kH, false);
}

void columns(Canvas* canvas, Color color, uint8_t (*channel)(uint8_t value, int32_t x)) {
    for(int32_t x = 0; x < kW; x++) {
        // Color lists blue first, then green, red and alpha; another order here would change the
        // hue.
        const Color c = {channel(color.b, x), channel(color.g, x), channel(color.r, x), 255};
        for(int32_t y = 0; y < kH; y++) canvas_draw_pixel(canvas, x, y, c);
    }
}

// The low byte of channel x (255 - 255x/w): for a full channel 1 + 255x/w, dark on the left to bright on the right.
void gradient(Canvas* canvas, Color color) {
    columns(canvas, color, [](uint8_t value, int32_t x) { return uint8_t(value * (255 - 255 * x / kW)); });
}

void gradient_low(Canvas* canvas, Color color) {
    columns(canvas, color, [](uint8_t value, int32_t x) { return uint8_t(value ? x : 0); });
}

void animated_bars(Canvas* canvas, Color color, uint32_t width) {
    for(int32_t i = 0; i < 3; i++) {
        if(width) bar(canvas, i * kW / 3, int32_t(width), color);
    }
}

void animated_fill(Canvas* canvas, Color color) {
    animated_bars(canvas, color, g_frame++ % (kW / 3));
}

void animated_half_fill(Canvas* canvas, Color color) {
    // Multiplication comes before %: with a third of 24 columns the widths run 0, 2, up to 22,
    // then 0 again, twice as fast as animated_fill.
    animated_bars(canvas, color, 2 * g_frame++ % (kW / 3));
}

template <int Modulo> void noise(Canvas* canvas, Color color) {
    for(int32_t y = 0; y < kH; y++) {
        for(int32_t x = 0; x < kW; x++) {
            // A fresh 1-in-Modulo draw per pixel and call, so noise<4> lights about a quarter of
            // them.
            if(rand() % Modulo == 0) canvas_draw_pixel(canvas, x, y, color);
        }
    }
}

struct Pattern {
    void (*draw)(Canvas*, Color);
    const char* name;
};

// The pattern number is the row index. A missing row would still compile, leaving a null draw
// pointer and name that the index check lets through.
constexpr Pattern kPatterns[FRONT_DISPLAY_TEST_PATTERN_COUNT] = {
    {chess, "Chess"},
    {horizontal_lines, "Horizontal Lines"},
    {vertical_lines, "Vertical Lines"},
    {full_fill, "Full Fill"},
    {rectangulars, "Rectangulars"},
    {cross, "Cross"},
    {frame, "Frame"},
    {gradient, "Gradient"},
    {gradient_low, "Gradient Low Brightness"},
    {animated_fill, "Animated Rectangulars Fill"},
    {animated_half_fill, "Animated Rectangulars Half Fill"},
    {noise<10>, "Animated Fill 10% Noise"},
    {noise<4>, "Animated Fill 25% Noise"},
    {noise<2>, "Animated Fill 50% Noise"},
};

} // namespace

extern "C" {

const char* front_display_test_pattern_name(uint32_t pattern) {
    teko_check(pattern < FRONT_DISPLAY_TEST_PATTERN_COUNT, "no such pattern");
    return kPatterns[pattern].name;
}

const char* front_display_test_color_name(FrontDisplayTestColor color) {
    teko_check(color < FrontDisplayTestColorNum, "no such colour");
    return kColors[color].name;
}

Color front_display_test_color(FrontDisplayTestColor color) {
    teko_check(color < FrontDisplayTestColorNum, "no such colour");
    return color_hex_to_rgb(kColors[color].hex);
}

void front_display_test_draw(Canvas* canvas, uint32_t pattern, Color color) {
    teko_check(pattern < FRONT_DISPLAY_TEST_PATTERN_COUNT, "no such pattern");
    kPatterns[pattern].draw(canvas, color);
}

} // extern "C"
