// Display views: PNG files and terminal block art of the panel models.

#include "display_views.h"

#include "control.h"

#include "sim_context.h"
#include "sim_cpu.h"
#include "sim_led_matrix.h"
#include "sim_ssd1320.h"
#include "sim_coprocessor_channels.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sim_host {

namespace {

// State shared by the periodic event, the terminal writer and the screenshot call. views_start
// replaces it as a whole, so nothing carries over from an earlier start.
struct Views {
    std::string state_dir;
    ViewOptions options;
    int terminal_fd = -1;
    // The escape-coded text last handed to the terminal; write_terminal compares against it so
    // that an unchanged picture costs no output.
    std::string last_terminal_frame;
    // Zero makes the first tick write the pictures at once, whatever the clock says.
    uint64_t next_png_ns = 0;
};

Views g_views;
bool g_started = false;

constexpr uint64_t kTerminalPeriodNs = 50'000'000; // the terminal follows the panel at 20 frames a second
constexpr uint64_t kMs = 1'000'000;

// Used for the scale as well as for milliseconds. Nine digits at most keep the value at or below
// 999999999, so it fits 32 bits and std::stoul cannot throw. Signs and spaces are refused; zero
// passes, so callers check their own range.
bool parse_ms(const std::string& text, uint32_t& out) {
    if(text.empty() || text.size() > 9) return false;
    for(char c : text) {
        if(c < '0' || c > '9') return false;
    }
    out = uint32_t(std::stoul(text));
    return true;
}

// Each 2x2 block as its mean.
sim_png::Image halve(const sim_png::Image& image) {
    // Rounding up gives an odd last column or row its own output pixel: a width of 5 becomes 3.
    sim_png::Image out{(image.width + 1) / 2, (image.height + 1) / 2, image.channels, {}};
    out.pixels.assign(size_t(out.width) * out.height * out.channels, 0);
    for(uint32_t y = 0; y < out.height; y++) {
        for(uint32_t x = 0; x < out.width; x++) {
            for(uint32_t c = 0; c < image.channels; c++) {
                uint32_t sum = 0, n = 0;
                // Blocks that stick out over the right or bottom edge take in just the pixels that
                // exist, and n counts them. The divisor is therefore 4 inside the image, 2 or 1 at
                // an odd edge, and never 0.
                for(uint32_t dy = 0; dy < 2 && 2 * y + dy < image.height; dy++) {
                    for(uint32_t dx = 0; dx < 2 && 2 * x + dx < image.width; dx++, n++) {
                        sum += image.pixels[((size_t(2 * y + dy)) * image.width + 2 * x + dx) * image.channels + c];
                    }
                }
                out.pixels[(size_t(y) * out.width + x) * out.channels + c] = uint8_t(sum / n);
            }
        }
    }
    return out;
}

// The terminal's size decides between every pixel and half of them; a smaller one is told what it needs.
std::string fitted_frame(const sim_png::Image& image) {
    winsize size{};
    if(ioctl(g_views.terminal_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return view_terminal_frame(image); // not a terminal that knows its size: every pixel
    }
    // One text line carries two pixel rows. A 160x102 picture needs 160 columns and 51 lines.
    const uint32_t lines = (image.height + 1) / 2;
    if(size.ws_col >= image.width && size.ws_row >= lines) return view_terminal_frame(image);
    const sim_png::Image half = halve(image);
    const std::string needs = "velmora-sim: " + std::to_string(image.width) + "x" + std::to_string(lines) +
                              " shows every pixel, this terminal is " + std::to_string(size.ws_col) + "x" +
                              std::to_string(size.ws_row);
    // The strict comparison on rows keeps one line free for the message. Half of 160x102 is 80x51,
    // which takes 26 lines, so the terminal needs at least 27.
    if(size.ws_col >= half.width && size.ws_row > (half.height + 1) / 2) {
        // The message is cut to the terminal's width so that it cannot wrap onto a further line.
        // The escapes around it wipe what an earlier, larger frame left on that line and below it.
        return view_terminal_frame(half) + "\x1b[0m\x1b[K" + needs.substr(0, size.ws_col) + "\x1b[J";
    }
    // No picture is drawn here to cover the old one, so the whole screen is cleared first.
    return "\x1b[H\x1b[2J" + needs + "; at least " + std::to_string(half.width) + "x" +
           std::to_string((half.height + 1) / 2 + 1) + " shows half of them";
}

void write_terminal() {
    if(g_views.terminal_fd < 0) return;
    std::string frame = fitted_frame(view_both_panels());
    // A resize that changes the fitted form also changes this text, so it is drawn again even when
    // the panels stand still.
    if(frame == g_views.last_terminal_frame) return;
    g_views.last_terminal_frame = frame;
    const char* p = frame.data();
    size_t left = frame.size();
    while(left) {
        const ssize_t n = write(g_views.terminal_fd, p, left);
        // write may take just part of the frame or be interrupted by a signal; the loop goes on
        // from the first byte not yet taken.
        if(n < 0 && errno == EINTR) continue;
        if(n <= 0) return; // a closed terminal just stops showing
        p += n;
        left -= size_t(n);
    }
}

// An event that schedules its own successor; views_start sets off the first one. Each run draws
// the terminal, and writes PNGs only when they are due.
void tick(void*) {
    SimContextScope host(SimContextHost);
    const uint64_t now = sim_clock_now_ns();
    if(g_views.options.png_every_ms && now >= g_views.next_png_ns) {
        views_screenshot();
        // Counted from now and not from the missed due time, so a late tick doesn't lead to a
        // burst of pictures to catch up.
        g_views.next_png_ns = now + g_views.options.png_every_ms * kMs;
    }
    write_terminal();
    uint64_t next = UINT64_MAX;
    if(g_views.options.png_every_ms) next = g_views.next_png_ns;
    // The earlier of the two deadlines wins. With PNGs every 120 ms and a terminal, ticks fall at
    // 0, 50, 100, 120 and 170 ms, and the PNGs at 0 and 120. With neither in use, next stays at
    // UINT64_MAX and the chain ends.
    if(g_views.terminal_fd >= 0) next = std::min(next, now + kTerminalPeriodNs);
    if(next != UINT64_MAX) sim_event_schedule_at(next, tick, nullptr);
}

} // namespace

// Arguments it doesn't know are kept in their order in `rest`, which replaces `arguments` only on
// success. After an error `arguments` is untouched, but `options` may already hold values from
// earlier options. An option given twice takes its last value.
bool views_take_options(std::vector<std::string>& arguments, ViewOptions& options, std::string& error) {
    std::vector<std::string> rest;
    bool scale_given = false;
    for(size_t i = 0; i < arguments.size(); i++) {
        const std::string& a = arguments[i];
        if(a == "--view-png-every" || a == "--view-terminal" || a == "--view-scale") {
            if(i + 1 >= arguments.size()) {
                error = a + " needs a value";
                return false;
            }
            // Steps over the value so that it isn't read as an option itself. `a` is a reference
            // bound before the step, so it still names the option.
            const std::string& value = arguments[++i];
            if(a == "--view-terminal") {
                options.terminal = value;
            } else if(a == "--view-scale") {
                if(!parse_ms(value, options.scale) || options.scale < 1 || options.scale > 16) {
                    error = "--view-scale takes 1 to 16";
                    return false;
                }
                scale_given = true;
            } else if(!parse_ms(value, options.png_every_ms) || options.png_every_ms == 0) {
                error = "--view-png-every takes a number of milliseconds above 0";
                return false;
            }
            continue;
        }
        rest.push_back(a);
    }
    // ViewOptions itself starts at scale 1, so the larger default has to be set here, and only
    // when the person gave no scale.
    if(!scale_given) options.scale = kPersonScale;
    arguments = rest;
    return true;
}

const char* views_usage() {
    return "       [--view-png-every MS] (display PNGs in the state folder every MS simulated ms)\n"
           "       [--view-scale N] (each display pixel as NxN PNG pixels with the grid, default 4; 1: bare panels)\n"
           "       [--view-terminal PATH] (the displays drawn on that terminal, e.g. a second window's "
           "tty)\n";
}

bool views_start(const std::string& state_dir, const ViewOptions& options, std::string& error) {
    g_views = Views{};
    g_views.state_dir = state_dir;
    g_views.options = options;
    if(!options.terminal.empty()) {
        // O_NOCTTY keeps the opened terminal from becoming the simulator's controlling terminal,
        // and O_CLOEXEC keeps the descriptor out of programs it executes.
        g_views.terminal_fd = open(options.terminal.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if(g_views.terminal_fd < 0) {
            error = "cannot open the view terminal " + options.terminal + ": " + std::strerror(errno);
            return false;
        }
    }
    // Set only once the terminal is open; until then views_screenshot refuses, as there is no
    // state folder to write to.
    g_started = true;
    if(options.png_every_ms || g_views.terminal_fd >= 0) sim_event_schedule_in(0, tick, nullptr);
    return true;
}

bool views_screenshot() {
    if(!g_started) return false;
    SimContextScope host(SimContextHost);
    const uint32_t scale = g_views.options.scale;
    // The result is kept instead of returned at once, so the back picture is still written when
    // the front one fails.
    const bool front = sim_png::write_file(g_views.state_dir + "/display-front.png", view_front_picture(scale));
    return sim_png::write_file(g_views.state_dir + "/display-back.png", view_magnify(view_back_panel(), scale)) &&
           front;
}

sim_png::Image view_magnify(const sim_png::Image& image, uint32_t scale) {
    if(scale <= 1) return image;
    sim_png::Image out{image.width * scale, image.height * scale, image.channels, {}};
    out.pixels.assign(size_t(out.width) * out.height * out.channels, 0);
    // At scale 4 three of four pixels are lit: output column 6 shows source column 1, and column 7
    // stays black because 7 % 4 is 3. At scale 2 a gap would take half of each block, so both are
    // lit.
    const uint32_t lit = scale >= 3 ? scale - 1 : scale;
    for(uint32_t y = 0; y < out.height; y++) {
        if(y % scale >= lit) continue;
        for(uint32_t x = 0; x < out.width; x++) {
            if(x % scale >= lit) continue;
            std::copy_n(&image.pixels[(size_t(y / scale) * image.width + x / scale) * image.channels], image.channels,
                        &out.pixels[(size_t(y) * out.width + x) * out.channels]);
        }
    }
    return out;
}

sim_png::Image view_status_lights(uint32_t width, uint32_t height) {
    constexpr uint32_t kDots = 8;
    sim_png::Image image{width, height, 3, {}};
    image.pixels.assign(size_t(width) * height * 3, 0);
    const SimStatusLightsShown shown = sim_coprocessor_lights_shown();
    // Preset 0 leaves the row black, as does a row too narrow to give each dot a column.
    if(shown.preset == 0 || width < kDots || height == 0) return image;
    // LEDs stay plainly lit at a low brightness: the eye sees their level about as its square root.
    const double level = std::sqrt(std::min<double>(shown.brightness, 100) / 100.0);
    // The smaller limit wins, so dots neither touch their neighbours nor leave the row. At 288x16
    // these are 12.6 and 7.2, at 72x4 they are 3.15 and 1.8.
    const double radius = std::min(double(width) / kDots * 0.35, height * 0.45);
    for(uint32_t dot = 0; dot < kDots; dot++) {
        double rgb[3] = {double(shown.r), double(shown.g), double(shown.b)};
        if(shown.preset == 3) {
            // The rainbow: the hue goes round along the row.
            const double hue = 6.0 * dot / kDots;
            for(int c = 0; c < 3; c++) {
                // Distance on a colour circle of 6, with red at 0, green at 2 and blue at 4;
                // adding 6 keeps fmod's argument positive. Dot 0 gives 255, 0, 0. Dot 1, at hue
                // 0.75, gives 255, 191.25, 0, an orange.
                const double distance = std::fabs(std::fmod(hue - 2.0 * c + 6.0, 6.0) - 3.0);
                rgb[c] = 255.0 * std::clamp(distance - 1.0, 0.0, 1.0);
            }
        }
        const double cx = (dot + 0.5) * width / kDots, cy = height / 2.0;
        for(uint32_t y = 0; y < height; y++) {
            for(uint32_t x = 0; x < width; x++) {
                // Measured from the pixel's centre, hence the half. In a row 72 wide the first two
                // dots are centred at 4.5 and 13.5.
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                if(dx * dx + dy * dy > radius * radius) continue;
                for(int c = 0; c < 3; c++) {
                    // At brightness 25 the level is 0.5, so a full 255 becomes 128.
                    image.pixels[(size_t(y) * width + x) * 3 + c] = uint8_t(std::lround(rgb[c] * level));
                }
            }
        }
    }
    return image;
}

sim_png::Image view_front_picture(uint32_t scale) {
    if(scale <= 1) return view_front_panel();
    sim_png::Image image = view_magnify(view_front_panel(), scale);
    const sim_png::Image lights = view_status_lights(image.width, 4 * scale);
    // Rows can simply be appended because both images have the same width and three channels. The
    // height has to grow with them, or it no longer matches the pixel data.
    image.pixels.insert(image.pixels.end(), lights.pixels.begin(), lights.pixels.end());
    image.height += lights.height;
    return image;
}

sim_png::Image view_front_panel() {
    sim_png::Image image{SIM_LED_MATRIX_WIDTH, SIM_LED_MATRIX_HEIGHT, 3, {}};
    std::vector<uint16_t> levels(size_t(image.width) * image.height * 3);
    sim_led_matrix_levels(levels.data());
    image.pixels.resize(levels.size());
    for(size_t pixel = 0; pixel < size_t(image.width) * image.height; pixel++) {
        // The chips' words come blue, green, red; the picture is red, green, blue.
        for(size_t c = 0; c < 3; c++)
            image.pixels[pixel * 3 + c] = sim_led_matrix_level_to_8bit(levels[pixel * 3 + (2 - c)]);
    }
    return image;
}

sim_png::Image view_both_panels() {
    sim_png::Image front = view_front_panel();
    const sim_png::Image lights = view_status_lights(front.width, 4);
    front.pixels.insert(front.pixels.end(), lights.pixels.begin(), lights.pixels.end());
    front.height += lights.height;
    const sim_png::Image back = view_back_panel();
    constexpr uint32_t kGap = 2;
    // The back's width sets the picture's width, so the front must not be wider, or the unsigned
    // margin below would wrap. With 160 and 72 columns the margin is 44.
    sim_png::Image image{back.width, front.height + kGap + back.height, 3, {}};
    image.pixels.assign(size_t(image.width) * image.height * 3, 0);
    const uint32_t left = (back.width - front.width) / 2;
    for(uint32_t y = 0; y < front.height; y++) {
        std::copy_n(&front.pixels[size_t(y) * front.width * 3], front.width * 3,
                    &image.pixels[(size_t(y) * image.width + left) * 3]);
    }
    for(uint32_t y = 0; y < back.height; y++) {
        for(uint32_t x = 0; x < back.width; x++) {
            uint8_t* p = &image.pixels[(size_t(y + front.height + kGap) * image.width + x) * 3];
            p[0] = p[1] = p[2] = back.pixels[size_t(y) * back.width + x];
        }
    }
    return image;
}

sim_png::Image view_back_panel() {
    sim_png::Image image{SIM_SSD1320_ROW_BYTES * 2, SIM_SSD1320_PANEL_ROWS, 1, {}};
    image.pixels.assign(size_t(image.width) * image.height, 0);
    SimSsd1320State state;
    sim_ssd1320_get_state(&state);
    if(!state.display_on || !state.supply_on) return image;
    std::vector<uint8_t> panel(SIM_SSD1320_PANEL_ROWS * SIM_SSD1320_ROW_BYTES);
    sim_ssd1320_copy_panel(panel.data());
    for(uint32_t y = 0; y < image.height; y++) {
        for(uint32_t x = 0; x < image.width; x++) {
            // Two pixels share a byte: x = 5 reads the high nibble of byte 2 in its row.
            const uint8_t byte = panel[y * SIM_SSD1320_ROW_BYTES + x / 2];
            // The left pixel of a pair is the low nibble, as the driver packs it.
            uint8_t level = (x & 1) ? byte >> 4 : byte & 0x0F;
            if(state.inverted) level = uint8_t(15 - level);
            // 15 * 17 is 255, so the sixteen levels spread evenly over the full 8-bit range.
            image.pixels[y * image.width + x] = uint8_t(level * 17);
        }
    }
    return image;
}

std::string view_terminal_frame(const sim_png::Image& image) {
    std::string out = "\x1b[H";
    char code[48];
    for(uint32_t y = 0; y < image.height; y += 2) {
        // -1 matches no colour, so each line sends both colours at its first cell. It must, since
        // the end of the line before reset them.
        int last_top = -1, last_bottom = -1;
        for(uint32_t x = 0; x < image.width; x++) {
            auto rgb = [&](uint32_t row) -> int {
                // With an odd height the last line has no lower row, which is then drawn black.
                if(row >= image.height) return 0;
                const uint8_t* p = &image.pixels[(size_t(row) * image.width + x) * image.channels];
                return image.channels == 3 ? (p[0] << 16) | (p[1] << 8) | p[2] : (p[0] << 16) | (p[0] << 8) | p[0];
            };
            // The upper half block in the top pixel's colour over the bottom pixel's colour; colours are only
            // sent when they change along the line.
            const int top = rgb(y), bottom = rgb(y + 1);
            if(top != last_top) {
                std::snprintf(code, sizeof(code), "\x1b[38;2;%d;%d;%dm", top >> 16, (top >> 8) & 0xFF, top & 0xFF);
                out += code;
                last_top = top;
            }
            if(bottom != last_bottom) {
                std::snprintf(code, sizeof(code), "\x1b[48;2;%d;%d;%dm", bottom >> 16, (bottom >> 8) & 0xFF,
                              bottom & 0xFF);
                out += code;
                last_bottom = bottom;
            }
            // The UTF-8 bytes of U+2580, the upper half block.
            out += "\xe2\x96\x80";
        }
        // The reset comes before the line break so that the last background colour doesn't run on
        // into the rest of the screen.
        out += "\x1b[0m\r\n";
    }
    return out;
}

void views_register_words() {
    control_register({"screenshot", "", "writes each display's picture into the state folder now", false,
                      [](const std::vector<std::string>&, std::string& reply) {
                          // Also false when views_start has not succeeded yet, with the same
                          // reply.
                          if(!views_screenshot()) {
                              reply = "a picture could not be written";
                              return false;
                          }
                          reply = "pictures written";
                          return true;
                      }});
}

} // namespace sim_host
