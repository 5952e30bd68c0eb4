#pragma once

// What the route families call of services this test does not run, as stand-ins it can steer: the canvas (it
// keeps what it was handed and answers as told, from a thread of its own), the GUI's frames, the brightness,
// the app launcher, and the displays.

#include <canvas.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace route_test {

struct Drawing {
    std::string app;
    size_t priority;
    std::vector<CanvasElement> elements; // copies, freed by reset()
};

struct Canvas {
    std::mutex mutex;
    std::vector<Drawing> drawings;
    CanvasResult draw_result = CanvasResultOk;
    uint32_t draw_delay_ms = 100;
    // The last delete: "*" for no owner check, "" when none was asked.
    std::string deleted_app;
    std::vector<std::string> deleted_ids;
    bool deleted_all = false;
    CanvasResult delete_result = CanvasResultOk;
    int deletes = 0;
};

Canvas& canvas();
void reset();

/** The app the launcher says it shows; empty: none. */
void set_running_app(const std::string& app_id);

/** The front frame (RGB888) and the back frame (L8) the GUI stand-in hands out. */
std::vector<uint8_t>& front_frame();
std::vector<uint8_t>& back_frame();

/** Publishes the records of the stand-ins: "CANVAS", "gui", "brightness_control", "updater". */
void publish_records();

} // namespace route_test
