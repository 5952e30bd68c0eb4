#pragma once

// The runner's tests on the storage board in virtual time. The board has no time service and no GUI: the clock is
// the simulated one; a test that wants a zone publishes "time" over a settings cell of its own (`time_settings`),
// and one that wants keys publishes "gui" and presses them itself (`press`), as the GUI thread would.

#include <js_runner.h>
#include "js_runner_i.h"

#include <storage_board.h>

#include <core/state.h>
#include <input.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace js_runner_board {

/** The cell the runner takes as the time settings' while "time" is published. */
extern TekoState* time_settings;

/** Offers a key event to the callback the runner added to the GUI's System layer; false when none is added or
 * it did not consume the event. */
bool press(InputKey key, InputType type);

class JsRunnerBoard : public board_test::StorageBoard {
  protected:
    JsRunner* runner = nullptr;
    /** The console: "E:" before an Error piece, "_" for a Space separator, "\n" for a Newline. */
    std::string console;
    /** "started N" and "finished N", N the error. */
    std::vector<std::string> events;

    /** A file of the card's js folder (/ext/js/NAME). */
    void file(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(host_path(2, "js/" + name)).parent_path());
        std::ofstream(host_path(2, "js/" + name), std::ios::binary) << text;
    }

    static void console_out(JsRunnerConsoleSeverity severity, const char* text, size_t length,
                            JsRunnerConsoleSeparator separator, void* context);
    static void on_event(const JsRunnerEvent* event, void* context);

    /** Runs `body` on a booted board with the runner's record published. */
    void with_runner(const std::function<void()>& body);
    /** Runs `body` with a context of the default heap. */
    void with_context(const std::function<void(JsRunnerContextHandle*)>& body);
    /** Runs /ext/js/NAME with on_event and joins it unless `join` is false. */
    JsRunnerError run_file(JsRunnerContextHandle* context, const char* name, bool join = true);
};

} // namespace js_runner_board
