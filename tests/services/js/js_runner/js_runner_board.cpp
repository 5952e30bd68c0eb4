/*
 * Boots the storage board with a real runner on it and records what that runner reports. Console
 * pieces and events reach the fixture through the context pointer, which is the fixture itself,
 * and are flattened into text that tests can compare. The C functions at the end stand in for the
 * time service and the GUI; they keep the one key callback that press() calls.
 */
#include "js_runner_board.h"

#include <core/record.h>
#include <gui.h>
#include <sim_cpu.h>
#include <time_service.h>

namespace js_runner_board {

TekoState* time_settings = nullptr;

namespace {

GuiInputCallback g_key_callback = nullptr;
void* g_key_context = nullptr;

} // namespace

bool press(InputKey key, InputType type) {
    InputEvent event{};
    event.key = key;
    event.type = type;
    return g_key_callback && g_key_callback(&event, g_key_context);
}

void JsRunnerBoard::console_out(JsRunnerConsoleSeverity severity, const char* text, size_t length,
                                JsRunnerConsoleSeparator separator, void* context) {
    auto* self = static_cast<JsRunnerBoard*>(context);
    if(severity == JsRunnerConsoleSeverityError) self->console += "E:";
    self->console.append(text, length);
    // Space is tested first; then a nonzero separator gives a line break and zero gives "|". An
    // Error piece "x" with a Newline becomes "E:x" and a line break.
    self->console += separator == JsRunnerConsoleSeparatorSpace ? "_" : separator ? "\n" : "|";
}

void JsRunnerBoard::on_event(const JsRunnerEvent* event, void* context) {
    auto* self = static_cast<JsRunnerBoard*>(context);
    self->events.push_back(std::string(event->type == JsRunnerEventTypeScriptStarted ? "started" : "finished") + " " +
                           std::to_string(int(event->error)));
}

void JsRunnerBoard::with_runner(const std::function<void()>& body) {
    publish_storage_ = true;
    boot([&](Storage*) {
        runner = js_runner_alloc();
        teko_record_create(RECORD_JS_RUNNER, runner);
        body();
        // The record goes before the runner it points to, so nobody can open a freed runner.
        teko_record_destroy(RECORD_JS_RUNNER);
        js_runner_free(runner);
        runner = nullptr;
    });
}

void JsRunnerBoard::with_context(const std::function<void(JsRunnerContextHandle*)>& body) {
    with_runner([&] {
        JsRunnerContextInitResult context = js_runner_context_alloc(runner, "app.test", 98304, console_out, this);
        // A failure returns from this lambda only: the body is skipped, and with_runner still
        // takes the runner down.
        ASSERT_EQ(context.error, JsRunnerErrorNone);
        body(context.handle);
        js_runner_context_free(context.handle);
    });
}

JsRunnerError JsRunnerBoard::run_file(JsRunnerContextHandle* context, const char* name, bool join) {
    std::string path = std::string("/ext/js/") + name;
    JsRunnerRunResult run = js_runner_run(context, path.c_str(), on_event, this);
    if(run.error != JsRunnerErrorNone) return run.error;
    EXPECT_NE(run.handle, nullptr);
    if(join) {
        // Checks only that the join worked; the program's own error arrives in events.
        EXPECT_EQ(js_runner_join(run.handle, TekoWaitForever), JsRunnerErrorNone);
    }
    return JsRunnerErrorNone;
}

} // namespace js_runner_board

extern "C" {

uint64_t time_get_timestamp_ms(void) {
    // Simulated nanoseconds become milliseconds: 1.5 seconds after power-on gives 1767225601500.
    return 1767225600000ull + sim_clock_now_ns() / 1000000ull; // 2026-01-01T00:00:00Z at power-on
}

TekoState* time_get_settings_state(Time*) {
    return js_runner_board::time_settings;
}

void gui_lock(Gui*) {}
void gui_unlock(Gui*) {}
GuiLayer* gui_get_layer(Gui*, GuiLayerId) {
    return nullptr;
}
void gui_layer_add_input_callback(GuiLayer*, GuiInputCallback callback, void* context) {
    js_runner_board::g_key_callback = callback;
    js_runner_board::g_key_context = context;
}
void gui_layer_remove_input_callback(GuiLayer*, GuiInputCallback callback) {
    if(js_runner_board::g_key_callback == callback) js_runner_board::g_key_callback = nullptr;
}

} // extern "C"
