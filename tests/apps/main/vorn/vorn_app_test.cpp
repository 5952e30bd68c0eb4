#include "vorn_app_test.h"

#include <gui_board.h>

#include <audio.h>
#include <back_display.h>
#include <font_registry.h>
#include <front_display.h>
#include <gui.h>
#include <loader.h>
#include <sysctl.h>
#include <sysctl_settings.h>
#include <updater.h>
#include <vorn_app_ports.h>

#include <core/kernel.h>
#include <core/pubsub.h>
#include <core/record.h>

#include <filesystem>
#include <fstream>

struct Audio {
    TekoPubSub* hub;
};

namespace {

vorn_app_test::Calls g_calls;
Audio g_audio;

} // namespace

extern "C" {

void front_display_draw(FrontDisplaySrv*, const uint8_t*) {}
void back_display_draw(BackDisplaySrv*, const uint8_t*) {}
// Only the latest state is kept, while sounds and priorities are kept as lists in call order.
void front_display_set_blanked(FrontDisplaySrv*, bool blanked) {
    g_calls.blanked = blanked;
}
// Reports success without playing anything, so a test checks the file names and their order.
bool audio_play_file(Audio*, const char* file_name) {
    g_calls.played.emplace_back(file_name);
    return true;
}
bool audio_stop(Audio*) {
    return false;
}
float audio_get_volume(Audio*) {
    return 1.0f;
}
TekoPubSub* audio_get_pubsub(Audio* audio) {
    return audio->hub;
}
bool loader_set_priority(Loader*, size_t priority) {
    g_calls.priorities.push_back(priority);
    return true;
}
// Answers with the last priority set: after 1 and then 3 it returns 3, and before the first call
// 0.
size_t loader_get_priority(Loader*) {
    return g_calls.priorities.empty() ? 0 : g_calls.priorities.back();
}

} // extern "C"

namespace vorn_app_test {

namespace {

int32_t timer_body(void*) {
    // The app's ways in only: no cloud, lights or desktop in these tests.
    VornTimerPorts ports = {};
    vorn_app_fill_timer_ports(&ports);
    return vorn_timer_run(&ports, nullptr);
}

// A missing source is skipped silently, and files already at the destination are kept.
void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to) {
    if(!std::filesystem::exists(from)) return;
    std::filesystem::create_directories(to);
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
}

} // namespace

Calls& calls() {
    return g_calls;
}

void VornAppTest::run(const char* args, const std::function<void()>& body) {
    attach();
    copy_tree(std::string(TEKO_FACTORY_CARD_DIR) + "/ext/apps_assets", host_path(2, "apps_assets"));
    const std::string fonts = host_path(2, "apps_assets/shared/fonts");
    std::filesystem::create_directories(fonts);
    for(const auto& entry : std::filesystem::directory_iterator(TEKO_FONT_DIR)) {
        if(entry.path().extension() == ".font") {
            std::filesystem::copy_file(entry.path(), fonts + "/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::skip_existing);
        }
    }
    // Runs after the assets are in place and before the boot, so a test can change card files
    // here. Calls recorded up to this point are dropped by the reset that follows.
    if(before_start) before_start();
    g_calls = {};
    log_ = std::make_unique<sim_test::LogCapture>();
    boot([&](Storage* storage) {
        static int marker;
        teko_record_create(RECORD_STORAGE, storage);
        sysctl_on_system_start();
        font_registry_startup();
        teko_record_create(RECORD_FRONT_DISPLAY, &marker);
        teko_record_create(RECORD_BACK_DISPLAY, &marker);
        input_events_ = teko_pubsub_alloc();
        teko_record_create(RECORD_INPUT_EVENTS, input_events_);
        g_audio = {teko_pubsub_alloc()};
        teko_record_create(RECORD_AUDIO, &g_audio);
        teko_record_create(RECORD_LOADER, &marker);
        teko_record_create(RECORD_UPDATER, updater_stand_in_alloc());
        TekoThread* gui_thread = teko_thread_alloc_ex("Gui", 8192, gui_srv, nullptr);
        teko_thread_set_appid(gui_thread, "gui");
        teko_thread_start(gui_thread);
        TekoThread* timer_thread = teko_thread_alloc_ex("VornTimer", 4096, timer_body, nullptr);
        teko_thread_set_appid(timer_thread, "vorn_timer");
        teko_thread_start(timer_thread);
        gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
        timer = static_cast<VornTimer*>(teko_record_open(RECORD_VORN_TIMER));
        start_app(args);
        body();
        // The body may have ended the app itself; the thread still has to be joined and freed.
        if(!app_ended()) stop_app();
        teko_thread_join(app_thread);
        teko_thread_free(app_thread);
        app_thread = nullptr;
    });
    log_.reset();
}

// Also restarts the app within one body: the join waits for the earlier run, so that run must have
// ended or be ending.
void VornAppTest::start_app(const char* args) {
    if(app_thread) {
        teko_thread_join(app_thread);
        teko_thread_free(app_thread);
    }
    // Static because the app's thread gets a pointer into this text, which must outlive this call.
    // It is reassigned only after the earlier thread is joined. Null and empty arguments both
    // reach the app as null.
    static std::string arguments;
    arguments = args ? args : "";
    app_thread = teko_thread_alloc_ex("Vorn", 4096, vorn_app, arguments.empty() ? nullptr : arguments.data());
    teko_thread_set_appid(app_thread, "vorn");
    teko_thread_start(app_thread);
    app = static_cast<VornApp*>(teko_record_open(RECORD_VORN_APP));
    teko_record_close(RECORD_VORN_APP);
    settle();
}

// Leaves the thread allocated; run() or the next start_app() frees it.
void VornAppTest::stop_app() {
    teko_event_loop_stop(app->event_loop);
    teko_thread_join(app_thread);
}

bool VornAppTest::app_ended() {
    return teko_thread_get_state(app_thread) == TekoThreadStateStopped;
}

// The three events of one press share a sequence number, and the next press gets a new one. Each
// is followed by two GUI ticks, so a press takes six ticks plus settle_ms.
void VornAppTest::press(InputKey key, uint32_t settle_ms) {
    const uint32_t sequence = ++sequence_;
    for(InputType type : {InputTypePress, InputTypeShort, InputTypeRelease}) {
        const InputEvent event = {uint8_t(key), uint8_t(type), 0, sequence};
        teko_pubsub_publish(input_events_, &event);
        teko_delay_ms(2 * GUI_TICK_MS);
    }
    settle(settle_ms);
}

void VornAppTest::settle(uint32_t ms) {
    teko_delay_ms(ms);
}

uint32_t VornAppTest::scene() {
    return scene_manager_get_current_scene_id(app->scene_manager);
}

// The lock is held while the image is taken and released before it is returned.
sim_png::Image VornAppTest::frame(GuiDisplayId display) {
    gui_lock(gui);
    sim_png::Image image = board_test::gui_frame_locked(gui, display);
    gui_unlock(gui);
    return image;
}

void VornAppTest::write_card_file(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = host_path(2, relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

} // namespace vorn_app_test
