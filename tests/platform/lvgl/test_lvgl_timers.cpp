// Timers, animations and their paths, colours.

#include "lv_test.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Tells `probe_cb` what to do and records what happened. It lives in the test's frame and reaches
// the callback as user data, so it stays valid after the timer is deleted.
struct TimerProbe {
    int runs = 0;
    lv_timer_t* other = nullptr; // deleted by the callback
    bool delete_self = false;
    bool create = false;
    lv_timer_t* created = nullptr;
};

// Counted in a global because the created timer gets no user data.
int g_created_runs;
void created_cb(lv_timer_t*) {
    g_created_runs++;
}

// Deleting its own timer comes last, as `t` must not be used afterwards. `other` is cleared after
// its deletion and `created` is checked before creating, so further runs neither delete twice nor
// create a second timer.
void probe_cb(lv_timer_t* t) {
    TimerProbe* p = static_cast<TimerProbe*>(lv_timer_get_user_data(t));
    p->runs++;
    if(p->other) {
        lv_timer_delete(p->other);
        p->other = nullptr;
    }
    if(p->create && !p->created) p->created = lv_timer_create(created_cb, 0, nullptr);
    if(p->delete_self) lv_timer_delete(t);
}

// Timer rules over 100 ms of passes every 10 ms (ten passes).
struct TimerCase {
    const char* name;
    uint32_t period;
    // A negative count repeats without end; a positive one is used up run by run, and the timer is
    // then deleted.
    int32_t repeat;
    int action; // 0 none, 1 paused, 2 paused then resumed after 50 ms, 3 ready (period 1000), 4 delete self
    // Runs expected in the ten passes. Period 20 is due at 20, 40, 60, 80 and 100 ms, which makes
    // 5; a timer resumed before the sixth pass gets the last five.
    int runs;
};

TEST(LvTimers, Rules) {
    const TimerCase cases[] = {
        {"period 0 runs at every pass", 0, -1, 0, 10},
        {"period 20 runs every other pass", 20, -1, 0, 5},
        {"paused never runs", 0, -1, 1, 0},
        {"resumed runs again", 0, -1, 2, 5},
        {"ready runs at the next pass", 1000, -1, 3, 1},
        {"repeat count 3 then deleted", 0, 3, 0, 3},
        {"deletes itself in its callback", 0, -1, 4, 1},
    };
    for(const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        lv_test::run([&] {
            TimerProbe probe;
            probe.delete_self = c.action == 4;
            lv_timer_t* t = lv_timer_create(probe_cb, c.period, &probe);
            lv_timer_set_repeat_count(t, c.repeat);
            if(c.action == 1 || c.action == 2) lv_timer_pause(t);
            if(c.action == 3) lv_timer_ready(t);
            for(int pass = 0; pass < 10; pass++) {
                if(c.action == 2 && pass == 5) lv_timer_resume(t);
                sim_test::advance_ms(10);
                lv_timer_handler();
            }
            EXPECT_EQ(probe.runs, c.runs);
            bool listed = false;
            // Looks for the timer by address alone, because `t` may already be deleted and must
            // not be dereferenced.
            for(lv_timer_t* i = lv_timer_get_next(nullptr); i; i = lv_timer_get_next(i)) listed |= i == t;
            EXPECT_EQ(listed, c.repeat < 0 && c.action != 4);
        });
    }
}

TEST(LvTimers, CallbacksChangeTheList) {
    lv_test::run([] {
        TimerProbe first, victim;
        first.create = true;
        lv_timer_t* a = lv_timer_create(probe_cb, 0, &first);
        lv_timer_t* b = lv_timer_create(probe_cb, 0, &victim);
        first.other = b; // deleted by the first before its own turn
        g_created_runs = 0;
        lv_timer_handler();
        EXPECT_EQ(first.runs, 1);
        EXPECT_EQ(victim.runs, 0);
        EXPECT_EQ(g_created_runs, 0); // a timer made during a pass waits for the next
        // In this pass the first timer has nothing left to delete or create, and the timer it made
        // gets its first run.
        lv_timer_handler();
        EXPECT_EQ(g_created_runs, 1);
        lv_timer_delete(a);
        lv_timer_delete(first.created);
    });
}

struct Owner {
    lv_obj_t* obj;
    lv_timer_t* timer;
    int runs;
};

// Runs while the object is being deleted, which here happens inside the callback of the timer it
// deletes. Clearing the pointer lets the test see that this handler ran.
void owner_destructor_cb(lv_event_t* e) {
    Owner* o = static_cast<Owner*>(lv_event_get_user_data(e));
    lv_timer_delete(o->timer);
    o->timer = nullptr;
}

// `o` is in the test's frame and outlives both the object and the timer; `t` is dead once
// lv_obj_delete returns, so nothing may follow that uses it.
void delete_owner_cb(lv_timer_t* t) {
    Owner* o = static_cast<Owner*>(lv_timer_get_user_data(t));
    o->runs++;
    lv_obj_delete(o->obj); // its delete handler deletes this very timer
}

TEST(LvTimers, CallbackDeletesItsOwner) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        Owner o = {};
        o.obj = lv_obj_create(lv_display_get_screen_active(d.disp));
        o.timer = lv_timer_create(delete_owner_cb, 0, &o);
        lv_obj_add_event_cb(o.obj, owner_destructor_cb, LV_EVENT_DELETE, &o);
        // With period 0 a timer that survived its owner would run again at the next pass, so a
        // count of 1 shows that the deletion took hold.
        lv_test::pump(40);
        EXPECT_EQ(o.runs, 1);
        EXPECT_EQ(o.timer, nullptr);
    });
}

// A timer left to sleep through passes that would only have moved its last run must afterwards run at the
// very ticks it runs at when every pass is made (passes every 8 ms, sleeps of a few passes at a time).
struct SleepCase {
    const char* name;
    uint32_t period;
    // Must not be a multiple of 8: the reference looks for the reset strictly between two passes
    // and would leave it out.
    uint32_t reset_at; // ms of a reset during the first sleep (0: none)
};

// Marks each run as one that may be skipped, which is why lv_timer_sleep_begin is expected to
// report nothing due.
bool always_idle(lv_timer_t*) {
    return true;
}

void record_run(lv_timer_t* t) {
    static_cast<std::vector<uint32_t>*>(lv_timer_get_user_data(t))->push_back(lv_tick_get());
}

// Plays the same schedule twice over, by `sleep`: either with the passes left out and made up for
// by lv_timer_sleep_end, or with every pass made as the reference. Each round is a gap of a few
// passes followed by twelve real ones, whose runs are recorded. Equal results mean the sleep left
// the timer in the same phase.
std::vector<uint32_t> runs_after_sleeps(const SleepCase& c, bool sleep) {
    std::vector<uint32_t> runs;
    lv_test::run([&] {
        const uint32_t start = lv_tick_get();
        // Moves the clock to `at` ms after the start. The difference is unsigned, so the target
        // must not lie in the past.
        auto to = [&](uint32_t at) { sim_test::advance_ms(start + at - lv_tick_get()); };
        lv_timer_t* t = lv_timer_create(record_run, c.period, &runs);
        lv_timer_set_idle_cb(t, always_idle);
        lv_timer_handler();
        uint32_t at = 0; // the last pass made
        for(uint32_t ticks : {5u, 1u, 13u, 2u}) {
            // `ticks` passes are left out and the next one is made: from 0 with 5 ticks, those at
            // 8 to 40 are skipped and the pass at 48 is real.
            const uint32_t next = at + 8 * (ticks + 1);
            const bool reset = c.reset_at > at && c.reset_at < next;
            const size_t kept = runs.size();
            if(sleep) {
                EXPECT_EQ(lv_timer_sleep_begin(), LV_NO_TIMER_READY) << "an idle timer is not due";
                uint32_t passed = 0;
                if(reset) {
                    to(c.reset_at);
                    // The reset splits the sleep. At 19 ms two passes (8 and 16) are over, so they
                    // are accounted for first, then the timer is reset and put to sleep again. The
                    // second sleep end covers the other three, from 24 on. Resetting before the
                    // first two were settled would let them act on the new phase.
                    passed = (c.reset_at - at) / 8;
                    lv_timer_sleep_end(start + at + 8, 8, passed);
                    lv_timer_reset(t);
                    lv_timer_sleep_begin();
                }
                to(next);
                lv_timer_sleep_end(start + at + 8 * (passed + 1), 8, ticks - passed);
            } else {
                for(uint32_t pass = at + 8; pass <= next; pass += 8) {
                    if(reset && c.reset_at < pass && c.reset_at > pass - 8) {
                        to(c.reset_at);
                        lv_timer_reset(t);
                    }
                    to(pass);
                    // The pass at `next` is left to the call after the branch, which both ways
                    // share.
                    if(pass < next) lv_timer_handler();
                }
            }
            runs.resize(kept); // what counts is where the passes after the sleep find the timer
            lv_timer_handler();
            // With the pass above, 88 ms of passes, more than two of the longest periods, so a
            // shifted phase shows up in the recorded ticks.
            for(int i = 0; i < 11; i++) {
                sim_test::advance_ms(8);
                lv_timer_handler();
            }
            at = next + 88;
        }
        lv_timer_delete(t);
        // The two plays may begin at different ticks; relative times make them comparable.
        for(uint32_t& run : runs) run -= start;
    });
    return runs;
}

TEST(LvTimers, SleepKeepsThePhaseOfIdleTimers) {
    const SleepCase cases[] = {
        {"period of two passes", 16, 0}, {"period between passes", 20, 0}, {"period of five passes", 40, 0},
        {"period under a pass", 5, 0},   {"reset during a sleep", 40, 19},
    };
    for(const SleepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> reference = runs_after_sleeps(c, false);
        // Two empty lists would also be equal, so the reference has to contain runs.
        EXPECT_FALSE(reference.empty());
        EXPECT_EQ(runs_after_sleeps(c, true), reference);
    }
}

// Paths against a reference: the cubic Bezier through the CSS control points, solved in floating point.
double bezier_ref(double x, double x1, double y1, double x2, double y2) {
    auto b = [](double u, double p1, double p2) {
        return 3 * (1 - u) * (1 - u) * u * p1 + 3 * (1 - u) * u * u * p2 + u * u * u;
    };
    double lo = 0, hi = 1;
    for(int i = 0; i < 60; i++) {
        const double mid = (lo + hi) / 2;
        (b(mid, x1, x2) < x ? lo : hi) = mid;
    }
    return b(lo, y1, y2);
}

struct PathCase {
    const char* name;
    lv_anim_path_cb_t path;
    double x1, y1, x2, y2; // control points; linear when all are 0
};

TEST(LvAnim, PathValues) {
    const PathCase cases[] = {
        {"linear", lv_anim_path_linear, 0, 0, 0, 0},
        {"ease in", lv_anim_path_ease_in, 0.42, 0, 1, 1},
        {"ease out", lv_anim_path_ease_out, 0, 0, 0.58, 1},
        {"ease in out", lv_anim_path_ease_in_out, 0.42, 0, 0.58, 1},
        {"custom bezier", lv_anim_path_custom_bezier3, 0.25, 0.1, 0.25, 1},
    };
    for(const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_values(&a, 0, 1024);
        lv_anim_set_duration(&a, 1000);
        // Control points in 1024ths: 256 is 0.25, 102 is about 0.1 and 1024 is 1, matching the
        // last row of the table.
        lv_anim_set_bezier3_param(&a, 256, 102, 256, 1024);
        for(int32_t t : {0, 100, 250, 500, 750, 900, 1000}) {
            a.act_time = t;
            const double x = t / 1000.0;
            // Ease out also has x1 = y1 = 0 and is told from linear by its x2 of 0.58.
            const double expected = c.x1 == 0 && c.y1 == 0 && c.x2 == 0 ? x : bezier_ref(x, c.x1, c.y1, c.x2, c.y2);
            EXPECT_NEAR(c.path(&a), expected * 1024, 3.0) << "t " << t;
        }
        a.act_time = 1000;
        // Between the ends a deviation of 3 in 1024 is allowed, but both end values must be exact.
        EXPECT_EQ(c.path(&a), 1024);
        a.act_time = 0;
        EXPECT_EQ(c.path(&a), 0);
    }
}

std::vector<std::string> g_anim;
int32_t g_value;
void anim_exec(void*, int32_t v) {
    g_value = v;
}
void anim_start(lv_anim_t*) {
    g_anim.push_back("start@" + std::to_string(teko_get_tick()));
}
void anim_completed(lv_anim_t*) {
    g_anim.push_back("completed@" + std::to_string(teko_get_tick()) + "=" + std::to_string(g_value));
}

TEST(LvAnim, DelayPlaybackRepeatAndCallbacks) {
    lv_test::run([] {
        g_anim.clear();
        int var;
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_var(&a, &var);
        lv_anim_set_exec_cb(&a, anim_exec);
        lv_anim_set_values(&a, 0, 100);
        lv_anim_set_duration(&a, 100);
        lv_anim_set_delay(&a, 50);
        lv_anim_set_playback_duration(&a, 100);
        lv_anim_set_playback_delay(&a, 20);
        lv_anim_set_repeat_count(&a, 2);
        lv_anim_set_repeat_delay(&a, 30);
        lv_anim_set_start_cb(&a, anim_start);
        lv_anim_set_completed_cb(&a, anim_completed);
        // The initial delay, two rounds of 100 up, 20 waiting and 100 down, and one repeat delay
        // between them: 520 ms, the time of completion below.
        EXPECT_EQ(lv_anim_get_playtime(&a), 50u + 2 * 220 + 30);
        lv_anim_start(&a);
        EXPECT_EQ(g_value, 0); // applied at once
        std::vector<int32_t> samples;
        for(int i = 0; i < 60; i++) {
            sim_test::advance_ms(10);
            lv_timer_handler();
            // Sample i is taken at (i + 1) * 10 ms. The second round starts at 50 + 220 + 30 =
            // 300, so sample 34 at 350 ms is half way up again.
            samples.push_back(g_value);
        }
        // After the delay, up in 100 ms, 20 ms at the top, down in 100 ms; again after 30 ms.
        EXPECT_EQ(samples[4], 0); // 50 ms: start of the run
        EXPECT_EQ(samples[9], 50); // 100 ms
        EXPECT_EQ(samples[14], 100); // 150 ms: end of the way up
        EXPECT_EQ(samples[16], 100); // 170 ms: waiting at the top
        EXPECT_EQ(samples[21], 50); // 220 ms: half way down
        EXPECT_EQ(samples[26], 0); // 270 ms: down
        EXPECT_EQ(samples[34], 50); // 350 ms: second round
        // Both callbacks come once for the whole animation, not once per round, and start comes
        // after the delay.
        const std::vector<std::string> expected = {"start@50", "completed@520=0"};
        EXPECT_EQ(g_anim, expected);
        EXPECT_EQ(lv_anim_count_running(), 0u);
    });
}

lv_obj_t* g_owner;
int g_exec_calls;
// Deletes the object part way, while the animation engine is still inside the call for it.
void delete_owner_exec(void* var, int32_t v) {
    g_exec_calls++;
    if(v >= 50) lv_obj_delete(static_cast<lv_obj_t*>(var)); // takes its animations with it
}
void delete_self_exec(void* var, int32_t v) {
    g_exec_calls++;
    if(v >= 50) lv_anim_delete(var, delete_self_exec);
}
// Counts completions, since `anim_exec` leaves this counter alone. The first three (0, 1, 2) start
// another animation and the fourth (3) stops, so the counter ends at 4.
void restart_completed(lv_anim_t* a) {
    if(g_exec_calls++ > 2) return;
    lv_anim_t next;
    lv_anim_init(&next);
    lv_anim_set_var(&next, a->var);
    lv_anim_set_exec_cb(&next, a->exec_cb);
    lv_anim_set_duration(&next, 10);
    lv_anim_set_completed_cb(&next, restart_completed);
    lv_anim_start(&next);
}

TEST(LvAnim, CallbacksMayDeleteTheirAnimationOrItsVariable) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        for(lv_anim_exec_xcb_t exec : {delete_owner_exec, delete_self_exec}) {
            g_owner = lv_obj_create(lv_display_get_screen_active(d.disp));
            g_exec_calls = 0;
            lv_anim_t a;
            lv_anim_init(&a);
            lv_anim_set_var(&a, g_owner);
            lv_anim_set_exec_cb(&a, exec);
            lv_anim_set_duration(&a, 100);
            lv_anim_start(&a);
            lv_test::pump(200);
            EXPECT_EQ(lv_anim_count_running(), 0u);
            EXPECT_GT(g_exec_calls, 2);
            // The other callback has already deleted the object.
            if(exec == delete_self_exec) lv_obj_delete(g_owner);
        }
        // A completed callback starting the next animation on the same variable.
        int var;
        g_exec_calls = 0;
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_var(&a, &var);
        lv_anim_set_exec_cb(&a, anim_exec);
        lv_anim_set_duration(&a, 10);
        lv_anim_set_completed_cb(&a, restart_completed);
        lv_anim_start(&a);
        lv_test::pump(100);
        EXPECT_EQ(g_exec_calls, 4);
        EXPECT_EQ(lv_anim_count_running(), 0u);
    });
}

struct ColourCase {
    const char* name;
    lv_color_t got;
    uint32_t expected;
};

TEST(LvColour, MixDarkenAndGrey) {
    const lv_color_t red = lv_color_hex(0xFF0000), white = lv_color_white(), black = lv_color_black();
    // The ratio weighs the first colour of a mix, and darkening mixes towards black. At 128, 0x80
    // keeps 127/255 of its value, 63.75, which is expected rounded to 0x40.
    const ColourCase cases[] = {
        {"mix 255 is the first", lv_color_mix(red, white, 255), 0xFF0000},
        {"mix 0 is the second", lv_color_mix(red, white, 0), 0xFFFFFF},
        {"mix half", lv_color_mix(white, black, 128), 0x808080},
        {"darken 0 keeps", lv_color_darken(lv_color_hex(0x336699), 0), 0x336699},
        {"darken 255 is black", lv_color_darken(lv_color_hex(0x336699), 255), 0x000000},
        {"darken half", lv_color_darken(lv_color_hex(0x80FF40), 128), 0x407F20},
    };
    for(const ColourCase& c : cases) EXPECT_EQ(lv_color_to_u32(c.got) & 0xFFFFFF, c.expected) << c.name;

    const struct {
        uint32_t rgb;
        uint8_t grey;
    } greys[] = {{0xFFFFFF, 255}, {0xFF0000, 76}, {0x00FF00, 149}, {0x0000FF, 28}, {0x000000, 0}};
    for(const auto& g : greys) EXPECT_EQ(lv_color_luminance(lv_color_hex(g.rgb)), g.grey) << std::hex << g.rgb;
}

} // namespace
