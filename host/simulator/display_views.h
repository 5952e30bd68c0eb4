#pragma once

// What the device's displays show, as a person sees it: each display's panel model (never the firmware's
// memory) drawn as PNGs in the state folder ("display-front.png", "display-back.png") every N simulated
// milliseconds or on request, and as block art on a terminal of the person's choosing (the front above the
// back), so it never mixes with the console log.

#include <sim_png.h>

#include <string>
#include <vector>

namespace sim_host {

// PNGs a person looks at: big enough to read, with the pixel grid.
constexpr uint32_t kPersonScale = 4;

struct ViewOptions {
    uint32_t png_every_ms = 0; // 0: only on request
    uint32_t scale = 1; // each panel pixel as scale x scale PNG pixels (the program's default is kPersonScale)
    std::string terminal; // a terminal device (e.g. /dev/pts/3), empty for none
};

/** Takes "--view-png-every MS", "--view-scale N" (1 to 16, kPersonScale when not given) and "--view-terminal PATH" out
 * of `arguments`; false with `error` set. */
bool views_take_options(std::vector<std::string>& arguments, ViewOptions& options, std::string& error);
const char* views_usage();
/** Starts the periodic pictures and the terminal view; call before the firmware starts. False (with `error`)
 * when the terminal cannot be opened. */
bool views_start(const std::string& state_dir, const ViewOptions& options, std::string& error);
/** Adds the control word `screenshot`; call before the control console starts. */
void views_register_words();
/** Writes every display's PNG now (the control word `screenshot`); false when a file could not be written. */
bool views_screenshot();

/** The back display's panel: 160x80 grey, each 4-bit level times 17; dark while the panel is off. */
sim_png::Image view_back_panel();
/** The front matrix: 72x16 RGB, each LED's grey level through the matrix model's inverse of the firmware's gamma
 * (so a frame sent at full brightness comes back as drawn); dark where nothing is lit. */
sim_png::Image view_front_panel();
/** Both, as the terminal shows them: the front centred above the status lights' row and the back, in RGB. */
sim_png::Image view_both_panels();
/** Each pixel as a `scale` x `scale` block; from scale 3 the last row and column of each block are black, the
 * gaps between a panel's pixels. Scale 1 is the image itself. */
sim_png::Image view_magnify(const sim_png::Image& image, uint32_t scale);
/** The status lights as the co-processor shows them: a row of dots `width` wide and `height` high on black, each
 * in the running preset's colour at the lights' brightness (a rainbow across the row; dark when off). */
sim_png::Image view_status_lights(uint32_t width, uint32_t height);
/** What display-front.png holds at `scale`: the panel alone at 1 (as the goldens), else magnified with the status
 * lights' row under it. */
sim_png::Image view_front_picture(uint32_t scale);
/** One frame of block art for a terminal: cursor home, then two pixel rows per line in 24-bit colour. */
std::string view_terminal_frame(const sim_png::Image& image);

} // namespace sim_host
