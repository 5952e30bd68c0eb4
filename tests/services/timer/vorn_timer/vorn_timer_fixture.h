/*
 * Boots the card model and runs the timer service on a thread of its own, while the test body
 * drives it from a client thread. What the service sends out goes through a table of plain
 * functions into `Neighbours`, which records it and can feed cloud messages back. Events return
 * through the service's pubsub and are kept in short form. These records have no lock, so a test
 * lets the service settle before it reads them. They outlive a boot and keep growing if one test
 * boots twice.
 */
#pragma once

// The timer service on the card model with its neighbours played by the test: a recording cloud link whose
// subscriptions can be fed, the status lights, a timer app that the desktop brings up, and the Matter
// stand-in.

#include <log_capture.h>
#include <storage_board.h>

#include "vorn_timer_i.h"

#include <matter.h>

#include <core/check.h>
#include <core/kernel.h>
#include <sim_rtc.h>
#include <core/record.h>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vorn_test {

// 2026-01-01 00:00:00 UTC, where the clock starts after a loss of backup power.
constexpr int64_t kBootMs = 1767225600000;

// The payload is copied by its given size, so it needs no terminating zero.
struct Published {
    std::string topic;
    std::string payload;
};

struct Light {
    VornTimerLightPreset preset;
    uint8_t r, g, b;
};

// `ports()` hands out this object's address as the context, so the object must stay in place for
// as long as a service uses those ports.
struct Neighbours {
    std::vector<Published> published;
    // One entry per topic: subscribing to the same topic again, as a second boot does, replaces
    // the callback and its context.
    std::map<std::string, std::pair<VornTimerMqttCallback, void*>> subscriptions;
    std::vector<Light> lights;
    std::vector<std::string> app_calls;
    bool app_running = false;
    // When false, the desktop still accepts the request but the app never comes up, so each
    // `app_open` sits out its timeout and returns null.
    bool desktop_starts_app = true;
    int desktop_requests = 0;
    /** Runs on the service thread while the app holds its SetConfig answer back. */
    std::function<void()> on_set_config;

    /** A message from the cloud, delivered on the calling thread as the cloud link would. */
    void inject(const std::string& topic, const std::string& payload) {
        // An unknown topic fails the test and returns from here, so the end iterator is never
        // dereferenced.
        auto it = subscriptions.find(topic);
        ASSERT_NE(it, subscriptions.end()) << topic;
        it->second.first(payload.data(), payload.size(), it->second.second);
    }

    std::vector<std::string> on(const std::string& topic) const {
        std::vector<std::string> out;
        for(const auto& p : published)
            if(p.topic == topic) out.push_back(p.payload);
        return out;
    }

    // The lambdas capture nothing, which lets them convert to C function pointers; the object
    // reaches them through `context` instead. A port that is not set here stays null.
    VornTimerPorts ports() {
        VornTimerPorts p = {};
        p.context = this;
        p.mqtt_subscribe = [](void* c, const char* topic, uint8_t, VornTimerMqttCallback cb, void* cc) {
            // `cc` is the subscriber's own context, kept beside its callback and handed back by
            // `inject`; `c` is this object.
            static_cast<Neighbours*>(c)->subscriptions[topic] = {cb, cc};
        };
        p.mqtt_publish = [](void* c, const char* topic, const char* data, size_t size, uint8_t) {
            static_cast<Neighbours*>(c)->published.push_back({topic, std::string(data, size)});
        };
        p.status_lights_run_preset = [](void* c, VornTimerLightPreset preset, Color color) {
            static_cast<Neighbours*>(c)->lights.push_back({preset, color.r, color.g, color.b});
        };
        p.app_open = [](void* c, uint32_t timeout_ms) -> void* {
            auto* n = static_cast<Neighbours*>(c);
            // The handle is just a non-null token. The flag is checked once, before the delay, so
            // an app that starts during the wait is found only by the next call. With a timeout of
            // 0 the answer comes at once.
            if(n->app_running) return n;
            if(timeout_ms) teko_delay_ms(timeout_ms);
            return nullptr;
        };
        p.app_close = [](void*, void*) {};
        p.app_set_config = [](void* c, void*, const VornAppConfig* config) {
            auto* n = static_cast<Neighbours*>(c);
            // Recorded before the hook runs, so a hook that looks at `app_calls` already finds its
            // own SetConfig there.
            n->app_calls.push_back(std::string("SetConfig ") + config->theme_name);
            if(n->on_set_config) n->on_set_config();
            return true;
        };
        p.app_show_timer = [](void* c, void*) {
            static_cast<Neighbours*>(c)->app_calls.push_back("ShowTimer");
            return true;
        };
        p.app_request_exit = [](void* c, void*) {
            auto* n = static_cast<Neighbours*>(c);
            n->app_calls.push_back("RequestExit");
            n->app_running = false;
        };
        p.desktop_replace_current_app = [](void* c, const char* name, const char* args) {
            auto* n = static_cast<Neighbours*>(c);
            n->desktop_requests++;
            n->app_calls.push_back(std::string("Replace ") + name + " " + args);
            if(n->desktop_starts_app) n->app_running = true;
            return true;
        };
        return p;
    }
};

/** What a listener keeps of an event: small, since a long run publishes thousands of ticks. */
struct Seen {
    // Tells which of the members below holds data; the others stay zero, so a zero in them means
    // nothing.
    VornTimerEventType type;
    struct {
        uint32_t time_elapsed_s;
        uint32_t time_remaining_s;
    } tick;
    VornTimerState state;
    VornTimerMode mode;
    bool is_forced;
    bool is_paused;
    struct {
        VornTimerSnapshotType type;
        int64_t timestamp_ms;
    } snapshot;
    VornTimerProfileId profile_id;
    int64_t profile_timestamp_ms;

    // Reads only the payload that belongs to the event's type. A type without a case here keeps
    // its type alone.
    static Seen of(const VornTimerEvent& e) {
        Seen s = {};
        s.type = e.type;
        switch(e.type) {
        case VornTimerEventTypeTick:
            s.tick = {e.tick.time_elapsed_s, e.tick.time_remaining_s};
            break;
        case VornTimerEventTypeModeChanged:
            s.mode = e.mode;
            break;
        case VornTimerEventTypeStateChanged:
            s.state = e.state;
            break;
        case VornTimerEventTypeIntervalEnded:
            s.is_forced = e.is_forced;
            break;
        case VornTimerEventTypePaused:
            s.is_paused = e.is_paused;
            break;
        case VornTimerEventTypeProfileChanged:
            s.profile_id = e.profile_changed.profile_id;
            s.profile_timestamp_ms = e.profile_changed.profile.timestamp_ms;
            break;
        case VornTimerEventTypeSnapshotCreated:
            s.snapshot = {e.snapshot.type, e.snapshot.timestamp_ms};
            break;
        default:
            break;
        }
        return s;
    }
};

struct BootOptions {
    bool with_matter = false;
    MatterSwitchState first_switch_state = MatterSwitchStateOff;
};

class VornTimerTest : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        board_test::StorageBoard::SetUp();
        // Puts the clock back to `kBootMs`, so saved timestamps can be worked out in advance.
        sim_rtc_power_loss();
        attach();
        publish_storage_ = true;
    }

    std::string file(const std::string& name) const { return host_path(2, "apps_data/vorn_timer/" + name); }

    // Drops whitespace everywhere, inside strings too: `"A B"` is returned as `"AB"`, so expected
    // text must be written without spaces. A missing file reads as an empty string.
    std::string read(const std::string& name) const {
        std::ifstream in(file(name));
        std::stringstream text;
        text << in.rdbuf();
        std::string compact;
        for(char c : text.str())
            if(c != ' ' && c != '\t' && c != '\n' && c != '\r') compact.push_back(c);
        return compact;
    }

    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(host_path(2, "apps_data/vorn_timer"));
        std::ofstream(file(name)) << text;
    }

    /** Boots the card, the service and its neighbours, and runs `body` on a client thread. */
    void run(const std::function<void(VornTimer*)>& body, BootOptions options = {}) {
        boot([&](Storage*) {
            matter_ = nullptr;
            TekoThread* matter_thread = nullptr;
            if(options.with_matter) {
                matter_ = matter_alloc();
                // Set before the Matter thread and the service start, so the service meets this
                // state as the first one.
                teko_state_set(matter_get_switch_state(matter_), &options.first_switch_state);
                matter_thread = teko_thread_alloc_ex(
                    "MatterSrv", 2048,
                    [](void* context) -> int32_t {
                        matter_serve(static_cast<Matter*>(context));
                        return 0;
                    },
                    matter_);
                teko_thread_start(matter_thread);
                teko_delay_ms(1);
            }
            // Doubles as the "service is up" signal for the loop below. Without the reset, a
            // second boot would go on with the freed timer of the first.
            timer_ = nullptr;
            TekoThread* service = teko_thread_alloc_ex(
                "VornTimer", 8192,
                [](void* context) -> int32_t {
                    auto* self = static_cast<VornTimerTest*>(context);
                    VornTimerPorts ports = self->neighbours_.ports();
                    VornTimer* timer = vorn_timer_alloc(&ports, self->matter_);
                    // Subscribed before the loop runs, so no event published from the loop is
                    // missed.
                    teko_pubsub_subscribe(
                        vorn_timer_get_pubsub(timer),
                        [](const void* message, void* c) {
                            static_cast<VornTimerTest*>(c)->events_.push_back(
                                Seen::of(*static_cast<const VornTimerEvent*>(message)));
                        },
                        self);
                    // Set last: once this is non-null the client thread goes on, and by then the
                    // listener must be in place.
                    self->timer_ = timer;
                    teko_event_loop_run(timer->event_loop);
                    vorn_timer_free(timer);
                    return 0;
                },
                this);
            teko_thread_set_appid(service, "vorn_timer");
            teko_thread_start(service);
            while(!timer_) teko_delay_ms(1);
            settle();
            body(timer_);
            // The loop is stopped and the thread joined before anything is freed; the service
            // thread frees the timer itself on its way out. After this `timer_` dangles, but
            // `events_` and `neighbours_` can still be inspected.
            teko_event_loop_stop(timer_->event_loop);
            teko_thread_join(service);
            teko_thread_free(service);
            // Matter goes down after the service has been joined, because the timer was given
            // `matter_` and may use it until then.
            if(matter_thread) {
                matter_stop(matter_);
                teko_thread_join(matter_thread);
                teko_thread_free(matter_thread);
                matter_free(matter_);
            }
        });
    }

    /** Returns once the service has served everything queued before. A read made while the service waits
     * for the app is answered at once, so that wait is sat out and the read made again. */
    void settle() {
        for(;;) {
            VornTimerRunInfo info;
            vorn_timer_get_run_info(timer_, &info);
            if(!waiting_for_app()) {
                // The first read may have been answered at once during a wait that ended just
                // before the check. Only a read with no wait seen on either side of it proves that
                // the queue was served.
                vorn_timer_get_run_info(timer_, &info);
                if(!waiting_for_app()) return;
            }
            // Virtual time must move for the app wait to run out, so settling can itself advance
            // the clock.
            teko_delay_ms(1);
        }
    }

    bool waiting_for_app() {
        teko_check(teko_mutex_acquire(timer_->read_mutex, TekoWaitForever) == TekoStatusOk);
        const bool waiting = timer_->is_waiting_for_app;
        teko_check(teko_mutex_release(timer_->read_mutex) == TekoStatusOk);
        return waiting;
    }

    /** Lets `ms` of virtual time pass, then waits for the service. */
    void pass_ms(uint32_t ms) {
        teko_delay_ms(ms);
        settle();
    }

    VornTimerRunInfo run_info() {
        VornTimerRunInfo info;
        vorn_timer_get_run_info(timer_, &info);
        return info;
    }

    std::vector<VornTimerEventType> types() const {
        std::vector<VornTimerEventType> out;
        for(const auto& e : events_) out.push_back(e.type);
        return out;
    }

    // Returns the newest event of the type, or null if there was none. The pointer survives later
    // events, since appending to a deque does not move its elements, but not a clearing of
    // `events_`.
    const Seen* last(VornTimerEventType type) const {
        for(auto it = events_.rbegin(); it != events_.rend(); ++it)
            if(it->type == type) return &*it;
        return nullptr;
    }

    // Gives 0 both when the last tick says 0 and when there was no tick at all; a test that needs
    // to tell them apart must look at `last`.
    uint32_t remaining() const {
        const Seen* tick = last(VornTimerEventTypeTick);
        return tick ? tick->tick.time_remaining_s : 0;
    }

    /** Makes `preset` the given profile, as the setup screen does. */
    void set_preset(VornTimerProfileId id, VornTimerConfig config, bool demo = false) {
        // Starts from the stored preset, so the fields not set here keep their values.
        VornTimerPreset preset = {};
        vorn_timer_get_preset(timer_, id, &preset);
        preset.timer_config = config;
        preset.is_demo_mode_enabled = demo;
        vorn_timer_set_preset(timer_, id, &preset);
        settle();
    }

    static VornTimerConfig simple(uint32_t seconds) {
        VornTimerConfig c = {};
        c.mode = VornTimerModeSimple;
        // The product is 32-bit: 90 s gives 90000 ms, while anything above 4,294,967 s would wrap.
        c.simple.total_time_ms = seconds * 1000;
        return c;
    }

    static VornTimerConfig interval(uint32_t work_s, uint32_t rest_s, uint32_t cycles, bool autostart) {
        VornTimerConfig c = {};
        c.mode = VornTimerModeInterval;
        // Filled by position: work, rest, cycles, autostart. `interval(300, 60, 2, true)` gives
        // 300000 and 60000 ms.
        c.interval = {work_s * 1000, rest_s * 1000, cycles, autostart};
        return c;
    }

    Neighbours neighbours_;
    std::deque<Seen> events_;
    VornTimer* timer_ = nullptr;
    Matter* matter_ = nullptr;
};

} // namespace vorn_test
