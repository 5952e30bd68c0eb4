/*
 * Draws the test patterns through a table that pairs each drawing function with its name, so a
 * pattern number picks both. The drawing entry checks its arguments once and packs them into an
 * Area, and the pattern functions rely on those checks. They get the grey as an index, not as a
 * colour, because some of them derive other greys from it. Two bar positions outlive a call and
 * move on with each draw of their pattern.
 */
#include "back_display_test_app.h"

#include <core/check.h>

#include <cstdlib>

namespace {

// Where the tearing bars stand, for the life of the firmware.
int32_t g_tearing_x = 0;
int32_t g_tearing_y = 0;

struct Area {
    Canvas* canvas;
    int32_t w;
    int32_t h;
    uint32_t k; // the grey's index
};

void fill_rect(const Area& a, int32_t x, int32_t y, int32_t w, int32_t h, Color color) {
    // Both colours are set, so neither the inside nor the outline keeps a colour from an earlier
    // call.
    canvas_set_fill_color(a.canvas, color);
    canvas_set_line_color(a.canvas, color);
    canvas_draw_rect(a.canvas, x, y, w, h, true);
}

void fill(const Area& a) {
    canvas_set_fill_color(a.canvas, back_display_test_grey(a.k));
    canvas_fill(a.canvas);
}

void fill_inverted(const Area& a) {
    // The two greys add up to 255: index 3 is 204, and its inverse, index 12, is 51.
    canvas_set_fill_color(a.canvas, back_display_test_grey(BACK_DISPLAY_TEST_COLOR_COUNT - 1 - a.k));
    canvas_fill(a.canvas);
}

void checker(const Area& a) {
    const Color g = back_display_test_grey(a.k);
    for(int32_t y = 0; y < a.h; y++) {
        for(int32_t x = 0; x < a.w; x++) {
            // Squares of 16 pixels: (20, 5) gives 1 + 0, which is odd, so that pixel is left as
            // the canvas had it; (20, 20) gives 1 + 1 and is drawn.
            if((x / 16 + y / 16) % 2 == 0) canvas_draw_pixel(a.canvas, x, y, g);
        }
    }
}

// Sixteen bands (columns or rows), band i in the grey of index i, for the indices from `first` to `last`.
void bands(const Area& a, bool columns, uint32_t first, int32_t last) {
    // The index is signed because `last` may be -1, which draws no band. Band i keeps its place
    // whatever `first` is, so a later start leaves the bands before it undrawn.
    for(int32_t i = int32_t(first); i <= last && i < int32_t(BACK_DISPLAY_TEST_COLOR_COUNT); i++) {
        const Color g = back_display_test_grey(uint32_t(i));
        if(columns) {
            // The division drops the remainder: a width of 130 gives bands of 8 pixels, which
            // cover 128 and leave the last 2 columns alone.
            fill_rect(a, i * (a.w / 16), 0, a.w / 16, a.h, g);
        } else {
            fill_rect(a, 0, i * (a.h / 16), a.w, a.h / 16, g);
        }
    }
}

void gradient_h(const Area& a) {
    bands(a, true, a.k, 15);
}

void gradient_v(const Area& a) {
    bands(a, false, a.k, 15);
}

void gradient_hr(const Area& a) {
    // White draws bands 0 to 14, index 10 draws 0 to 4, and black ends at -1 and draws none.
    bands(a, true, 0, 14 - int32_t(a.k));
}

void gradient_vr(const Area& a) {
    bands(a, false, 0, 14 - int32_t(a.k));
}

void random_pixels(const Area& a) {
    const Color g = back_display_test_grey(a.k);
    // A tenth of the area is the number of draws, not of lit pixels, as the same place can come up
    // twice.
    for(int32_t i = 0; i < a.w * a.h / 10; i++) canvas_draw_pixel(a.canvas, rand() % a.w, rand() % a.h, g);
}

void random_greys(const Area& a) {
    // Red stands for the level, since a grey has the same value in all three colour channels. The
    // random greys stay below it: level 17 gives 0 to 16.
    const uint8_t level = back_display_test_grey(a.k).r;
    for(int32_t i = 0; i < a.w * a.h / 10; i++) {
        // At black there is no grey below the level to choose from.
        const auto v = uint8_t(level ? rand() % level : 0);
        canvas_draw_pixel(a.canvas, rand() % a.w, rand() % a.h, Color{v, v, v, 255});
    }
}

void random_lines(const Area& a) {
    canvas_set_line_color(a.canvas, back_display_test_grey(a.k));
    for(int i = 0; i < 30; i++) canvas_draw_line(a.canvas, rand() % a.w, rand() % a.h, rand() % a.w, rand() % a.h);
}

void random_squares(const Area& a) {
    const Color g = back_display_test_grey(a.k);
    for(int i = 0; i < 10; i++) {
        const int32_t side = rand() % 20;
        fill_rect(a, rand() % a.w, rand() % a.h, side, side, g);
    }
}

void tearing_v(const Area& a) {
    canvas_set_line_color(a.canvas, back_display_test_grey(a.k));
    canvas_draw_rect(a.canvas, g_tearing_x, 0, 10, a.h, false);
    // The bar moves by draws, not by time, so a redraw after a key press also pushes it on. At a
    // width of 160 it stands at 0, 5 and so on to 155, then starts over.
    g_tearing_x += 5;
    if(g_tearing_x >= a.w) g_tearing_x = 0;
}

void tearing_h(const Area& a) {
    canvas_set_line_color(a.canvas, back_display_test_grey(a.k));
    canvas_draw_rect(a.canvas, 0, g_tearing_y, a.w, 10, false);
    g_tearing_y += 5;
    if(g_tearing_y >= a.h) g_tearing_y = 0;
}

struct Pattern {
    void (*draw)(const Area&);
    const char* name;
};

// The position in the table is the pattern number. The size is fixed, so a count raised without a
// new row would leave a null function at the end.
constexpr Pattern kPatterns[BACK_DISPLAY_TEST_PATTERN_COUNT] = {
    {fill, "Fill"},
    {fill_inverted, "Fill inverted"},
    {checker, "Checker"},
    {gradient_h, "Gradient H"},
    {gradient_v, "Gradient V"},
    {gradient_hr, "Gradient HR"},
    {gradient_vr, "Gradient VR"},
    {random_pixels, "Rand"},
    {random_greys, "Rand Gr"},
    {random_lines, "Rand Lines"},
    {random_squares, "Rand Squares"},
    {tearing_v, "Tearing V"},
    {tearing_h, "Tearing H"},
};

} // namespace

extern "C" {

const char* back_display_test_pattern_name(uint32_t pattern) {
    teko_check(pattern < BACK_DISPLAY_TEST_PATTERN_COUNT, "no such pattern");
    return kPatterns[pattern].name;
}

Color back_display_test_grey(uint32_t index) {
    teko_check(index < BACK_DISPLAY_TEST_COLOR_COUNT, "no such grey");
    // 17 * 15 is exactly 255, so sixteen even steps run from 255 down to 0 and the result always
    // fits a byte.
    const auto v = uint8_t(255 - 17 * index);
    // Opaque: a grey drawn with no alpha would leave the panel dark.
    return Color{v, v, v, 255};
}

void back_display_test_draw(Canvas* canvas, int32_t width, int32_t height, uint32_t pattern, uint32_t color) {
    teko_check(pattern < BACK_DISPLAY_TEST_PATTERN_COUNT, "no such pattern");
    teko_check(color < BACK_DISPLAY_TEST_COLOR_COUNT, "no such grey");
    // The random patterns take remainders by width and height, and a zero there would be a
    // division by zero.
    teko_check(width > 0 && height > 0);
    kPatterns[pattern].draw(Area{canvas, width, height, color});
}

} // extern "C"
