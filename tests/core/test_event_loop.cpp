/*
 * Checks the event loop in virtual time, where the tick at which a callback runs can be compared
 * exactly. Most tests go through with_loop, which allocates a loop on a TekoThread, lets the test
 * subscribe objects and start timers, runs the loop until a stop timer fires, and then calls a
 * teardown before freeing it. Callbacks record ticks or names in locals of the test, which are
 * compared once the simulation has ended. The misuse cases expect a crash with a given message.
 * Subscriptions and timers have to be gone before their loop is freed, which shapes the teardowns.
 */
#include <core/event_flag.h>
#include <core_test.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/semaphore.h>
#include <core/teko_stream_buffer.h>
#include <core/thread.h>
#include <core/thread_reaper.h>

#include <sim_test.h>

#include <crash_test.h>
#include <log_capture.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The interrupt line that in_interrupt borrows for its routine.
constexpr uint32_t kLine = 11;

// Installs the routine, raises the line and removes the handler again. Because nothing stays
// installed, a routine may capture locals of the caller by reference.
void in_interrupt(std::function<void()> routine) {
    sim_test::set_irq(kLine, std::move(routine));
    sim_test::raise_irq(kLine);
    sim_test::clear_irq(kLine);
}

// Runs `body` on a TekoThread named "Loop" (event loops need one) with a reaper, in virtual time from tick 0.
void on_thread(const std::function<void()>& body) {
    sim_test::run_on_thread(body, "Loop");
}

// A loop on its own thread: `setup` runs before the loop runs, the loop stops at `stop_at` and is freed after.
void with_loop(uint32_t stop_at, std::function<void(TekoEventLoop*)> setup,
               std::function<void(TekoEventLoop*)> teardown = {}) {
    on_thread([&] {
        // The loop is allocated on the thread that will run it, since pending a callback or
        // starting a timer from a different thread is fatal.
        TekoEventLoop* loop = teko_event_loop_alloc();
        setup(loop);
        // Context of the stop timer. It lives on the heap and is deleted by the callback, which
        // needs the timer's own handle in order to free it.
        struct Stopper {
            TekoEventLoop* loop;
            TekoEventLoopTimer* timer;
        };
        auto* stopper = new Stopper{loop, nullptr};
        stopper->timer = teko_event_loop_timer_alloc(
            loop,
            [](void* context) {
                auto* self = static_cast<Stopper*>(context);
                teko_event_loop_stop(self->loop);
                // The timer has to be freed here, before the run returns, because freeing a loop
                // that still has an active timer is fatal.
                teko_event_loop_timer_free(self->timer);
                delete self;
            },
            TekoEventLoopTimerTypeOnce, stopper);
        // The start is requested after setup and is timed from when the loop applies it. As long
        // as setup does not delay, stop_at is therefore also the absolute tick of the stop.
        teko_event_loop_timer_start(stopper->timer, stop_at);
        teko_event_loop_run(loop);
        // The teardown runs after the last callback but while the loop still exists, which is the
        // place to unsubscribe objects and free timers.
        if(teardown) teardown(loop);
        teko_event_loop_free(loop);
    });
}

// A one-shot timer that runs `body` once and frees itself.
void after(TekoEventLoop* loop, uint32_t ticks, std::function<void()> body) {
    // Holds the body and the timer's handle together, so that one context pointer is enough for
    // the callback to run the body and then clean up both.
    struct Once {
        std::function<void()> body;
        TekoEventLoopTimer* timer;
    };
    auto* once = new Once{std::move(body), nullptr};
    once->timer = teko_event_loop_timer_alloc(
        loop,
        [](void* context) {
            auto* self = static_cast<Once*>(context);
            self->body();
            // The body has returned by now, so nothing in it can still refer to the captures that
            // the delete below destroys.
            teko_event_loop_timer_free(self->timer);
            delete self;
        },
        TekoEventLoopTimerTypeOnce, once);
    // The due tick has to come before the loop stops. A timer that is still active when its loop
    // is freed is fatal, as FreeWithActiveTimer shows.
    teko_event_loop_timer_start(once->timer, ticks);
}

// The timeout of zero turns a full queue into a test failure instead of a blocked loop. ASSERT_EQ
// is possible because the function returns void.
void put(TekoMessageQueue* queue, uint32_t value) {
    ASSERT_EQ(TekoStatusOk, teko_message_queue_put(queue, &value, 0));
}

// The timeout of zero reports a callback that was made without a message waiting. In that case the
// value returned is 0.
uint32_t take(TekoMessageQueue* queue) {
    uint32_t value = 0;
    EXPECT_EQ(TekoStatusOk, teko_message_queue_get(queue, &value, 0));
    return value;
}

// Common base of the plain tests and of the parameterised fixtures below.
class EventLoop : public sim_test::CoreTest {};

// ---- order within one wake ----

struct WakeCase {
    const char* name;
    // Requests a stop before the run, in addition to everything else that is raised.
    bool with_stop;
    std::vector<std::string> expected;
};

class EventLoopWake : public EventLoop, public ::testing::WithParamInterface<WakeCase> {};

// Everything is raised before the loop first waits, so the first wake carries every bit at once.
TEST_P(EventLoopWake, HandlesTheBitsOfOneWakeInOrder) {
    // The callbacks append their names to one vector, so its contents give the order in which the
    // loop served the different kinds of event.
    const WakeCase& c = GetParam();
    std::vector<std::string> seen;
    on_thread([&] {
        TekoEventLoop* loop = teko_event_loop_alloc();
        TekoMessageQueue* queue = teko_message_queue_alloc(4, sizeof(uint32_t));
        // The message is queued before the subscription. The level check made when subscribing is
        // what raises the event for it.
        put(queue, 1);
        teko_event_loop_subscribe_message_queue(
            loop, queue, TekoEventLoopEventIn,
            [](TekoEventLoopObject object, void* context) {
                take(static_cast<TekoMessageQueue*>(object));
                static_cast<std::vector<std::string>*>(context)->push_back("object");
            },
            &seen);
        auto* timer = teko_event_loop_timer_alloc(
            loop, [](void* context) { static_cast<std::vector<std::string>*>(context)->push_back("timer"); },
            TekoEventLoopTimerTypeOnce, &seen);
        // An interval of zero is allowed for a one-shot timer and makes it due as soon as the loop
        // applies the start.
        teko_event_loop_timer_start(timer, 0);
        teko_event_loop_pend_callback(
            loop, [](void* context) { static_cast<std::vector<std::string>*>(context)->push_back("pending"); }, &seen);
        teko_event_loop_set_custom_event_callback(
            loop, [](uint32_t, void* context) { static_cast<std::vector<std::string>*>(context)->push_back("custom"); },
            &seen);
        teko_event_loop_set_custom_event(loop, 1);
        // Lives in the same lambda as the call to run, so the pointer given to the tick callback
        // stays valid for the whole run.
        struct TickContext {
            std::vector<std::string>* seen;
            TekoEventLoop* loop;
        } tick{&seen, loop};
        // The tick stops the loop at its first call: one wake with every bit, then the turn of the tick.
        teko_event_loop_tick_set(
            loop, 1,
            [](void* context) {
                auto* t = static_cast<TickContext*>(context);
                t->seen->push_back("tick");
                teko_event_loop_stop(t->loop);
            },
            &tick);
        // The stop is requested last but is served first, which is why the second case expects
        // none of the other callbacks.
        if(c.with_stop) teko_event_loop_stop(loop);
        teko_event_loop_run(loop);
        seen.push_back("returned");
        // Reached in both cases. The subscription and the timer are removed first, then the loop,
        // and the queue goes last so that it outlives its subscription.
        teko_event_loop_unsubscribe(loop, queue);
        teko_event_loop_timer_free(timer);
        teko_event_loop_free(loop);
        teko_message_queue_free(queue);
    });
    EXPECT_EQ(c.expected, seen);
}

INSTANTIATE_TEST_SUITE_P(Cases, EventLoopWake,
                         ::testing::Values(
                             // The expired timer replaces the tick in its turn; the tick runs in the next turn.
                             WakeCase{"AllBits", false, {"object", "pending", "custom", "timer", "tick", "returned"}},
                             WakeCase{"StopFirst", true, {"returned"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventLoop, ARunAfterAStopStillServesWhatWasQueuedBeforeIt) {
    std::vector<std::string> seen;
    on_thread([&] {
        TekoEventLoop* loop = teko_event_loop_alloc();
        TekoMessageQueue* queue = teko_message_queue_alloc(4, sizeof(uint32_t));
        put(queue, 1);
        teko_event_loop_subscribe_message_queue(
            loop, queue, TekoEventLoopEventIn,
            [](TekoEventLoopObject object, void* context) {
                take(static_cast<TekoMessageQueue*>(object));
                static_cast<std::vector<std::string>*>(context)->push_back("object");
            },
            &seen);
        teko_event_loop_pend_callback(
            loop, [](void* context) { static_cast<std::vector<std::string>*>(context)->push_back("pending"); }, &seen);
        // Requested before the run, so the first run returns without serving the message or the
        // pended callback. It also uses up the stop, otherwise the second run would end in the
        // same way.
        teko_event_loop_stop(loop);
        teko_event_loop_run(loop);
        seen.push_back("stopped");
        // The start is queued between the two runs and applied by the second one, which gives that
        // run 50 ticks to serve what was left over.
        after(loop, 50, [loop] { teko_event_loop_stop(loop); });
        teko_event_loop_run(loop);
        teko_event_loop_unsubscribe(loop, queue);
        teko_event_loop_free(loop);
        teko_message_queue_free(queue);
    });
    EXPECT_EQ((std::vector<std::string>{"stopped", "object", "pending"}), seen);
}

// ---- level, edge and once ----

struct TriggerCase {
    const char* name;
    // Combined with TekoEventLoopEventIn. Zero selects the level mode.
    uint32_t flags;
    // Messages put before the subscription exists.
    int preloaded;
    // Messages put by timers while the loop runs, the first at tick 100 and the others 10 ticks
    // apart.
    int later_puts;
    int skip_calls; // calls that take nothing before the callback starts taking one message per call
    int expected_calls;
    // False for the Once flag, with which the loop removes the subscription by itself.
    bool subscribed_after;
};

class EventLoopTrigger : public EventLoop, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(EventLoopTrigger, CallsAsOftenAsTheTriggerModeSays) {
    const TriggerCase& c = GetParam();
    struct State {
        int calls = 0;
        int skip = 0;
        std::vector<uint32_t> turns; // tick of every call
    } state;
    state.skip = c.skip_calls;
    bool subscribed = false;
    // Declared outside with_loop because the later puts capture it by reference and run long after
    // setup has returned.
    TekoMessageQueue* queue = nullptr;
    with_loop(
        500,
        [&](TekoEventLoop* loop) {
            queue = teko_message_queue_alloc(8, sizeof(uint32_t));
            for(int i = 0; i < c.preloaded; i++) put(queue, i);
            teko_event_loop_subscribe_message_queue(
                loop, queue, TekoEventLoopEvent(TekoEventLoopEventIn | c.flags),
                [](TekoEventLoopObject object, void* context) {
                    auto* s = static_cast<State*>(context);
                    s->calls++;
                    // Leaves the message in the queue. In level mode the loop has to call again
                    // for it, while in edge mode nothing more happens until the next put.
                    if(s->skip > 0) {
                        s->skip--;
                        return;
                    }
                    take(static_cast<TekoMessageQueue*>(object));
                },
                &state);
            // Puts in separate turns: an item already waiting is not queued twice.
            for(int i = 0; i < c.later_puts; i++) {
                after(loop, 100 + 10 * i, [&queue, i] { put(queue, 100 + i); });
            }
        },
        [&](TekoEventLoop* loop) {
            subscribed = teko_event_loop_is_subscribed(loop, queue);
            // A Once subscription is already gone at this point, and unsubscribing an unknown
            // object is fatal, hence the query first.
            if(subscribed) teko_event_loop_unsubscribe(loop, queue);
            teko_message_queue_free(queue);
        });
    EXPECT_EQ(c.expected_calls, state.calls);
    EXPECT_EQ(c.subscribed_after, subscribed);
}

// Two traces. With one message and four skipped calls, level mode makes four calls that take
// nothing and a fifth that empties the queue. With three later puts and three skipped calls, edge
// mode makes three calls and then stays quiet, although three messages are still waiting.
INSTANTIATE_TEST_SUITE_P(Cases, EventLoopTrigger,
                         ::testing::Values(
                             // A subscription to a queue that already holds messages is served without a new put.
                             TriggerCase{"LevelServesPreloadedMessages", 0, 3, 0, 0, 3, true},
                             // A callback that takes nothing is called again until it does.
                             TriggerCase{"LevelRepeatsUntilTaken", 0, 1, 0, 4, 5, true},
                             TriggerCase{"LevelAfterLaterPuts", 0, 0, 2, 0, 2, true},
                             // Edge: no level check at subscription, one call per put even when nothing is taken.
                             TriggerCase{"EdgeIgnoresPreloaded", TekoEventLoopEventFlagEdge, 2, 0, 0, 0, true},
                             TriggerCase{"EdgeOncePerPut", TekoEventLoopEventFlagEdge, 0, 3, 3, 3, true},
                             TriggerCase{"OnceThenUnsubscribed", TekoEventLoopEventFlagOnce, 2, 2, 0, 1, false},
                             TriggerCase{"OnceEdgeWaitsForAPut",
                                         TekoEventLoopEventFlagOnce | TekoEventLoopEventFlagEdge, 2, 2, 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A subscription that still has work after its callback has to go behind the other one, otherwise
// the first queue would be emptied before the second is looked at.
TEST_F(EventLoop, TwoBusyQueuesAreServedAlternately) {
    std::string order;
    TekoMessageQueue* a = nullptr;
    TekoMessageQueue* b = nullptr;
    auto record = [](TekoEventLoopObject object, void* context) {
        auto* order = static_cast<std::string*>(context);
        // The message value selects the letter: 0 gives A and 1 gives B.
        order->push_back(char('A' + take(static_cast<TekoMessageQueue*>(object))));
    };
    with_loop(
        100,
        [&](TekoEventLoop* loop) {
            a = teko_message_queue_alloc(4, sizeof(uint32_t));
            b = teko_message_queue_alloc(4, sizeof(uint32_t));
            // Three messages against two, so the last call falls to the first queue and the
            // expected order is ABABA.
            for(int i = 0; i < 3; i++) put(a, 0);
            for(int i = 0; i < 2; i++) put(b, 1);
            // Subscribed first, so this queue is also served first.
            teko_event_loop_subscribe_message_queue(loop, a, TekoEventLoopEventIn, record, &order);
            teko_event_loop_subscribe_message_queue(loop, b, TekoEventLoopEventIn, record, &order);
        },
        [&](TekoEventLoop* loop) {
            teko_event_loop_unsubscribe(loop, a);
            teko_event_loop_unsubscribe(loop, b);
            teko_message_queue_free(a);
            teko_message_queue_free(b);
        });
    EXPECT_EQ("ABABA", order);
}

// A queue that is never empty must not starve the timers, the tick or pending callbacks.
TEST_F(EventLoop, AFloodedQueueLeavesRoomForTimersTheTickAndPendingCallbacks) {
    // Shared context of the four callbacks. The loop handle is included because the queue callback
    // pends a further callback on it.
    struct Counts {
        TekoEventLoop* loop = nullptr;
        int queue = 0, timer = 0, tick = 0, pending = 0;
    } counts;
    TekoMessageQueue* queue = nullptr;
    TekoEventLoopTimer* timer = nullptr;
    with_loop(
        100,
        [&](TekoEventLoop* loop) {
            counts.loop = loop;
            queue = teko_message_queue_alloc(2, sizeof(uint32_t));
            put(queue, 0);
            teko_event_loop_subscribe_message_queue(
                loop, queue, TekoEventLoopEventIn,
                [](TekoEventLoopObject object, void* context) {
                    auto* counts = static_cast<Counts*>(context);
                    counts->queue++;
                    auto* q = static_cast<TekoMessageQueue*>(object);
                    // Takes the message before putting it back, so there is room for it and the
                    // queue is never empty when the loop checks it again.
                    put(q, take(q));
                    teko_event_loop_pend_callback(
                        counts->loop, [](void* c) { static_cast<Counts*>(c)->pending++; }, counts);
                    // Makes each call last one tick. The run of 100 ticks therefore holds somewhat
                    // fewer than or about 100 calls, and the timers fall due while the queue keeps
                    // the loop busy.
                    teko_delay_tick(1);
                },
                &counts);
            timer = teko_event_loop_timer_alloc(
                loop, [](void* c) { static_cast<Counts*>(c)->timer++; }, TekoEventLoopTimerTypePeriodic, &counts);
            teko_event_loop_timer_start(timer, 10);
            teko_event_loop_tick_set(
                loop, 10, [](void* c) { static_cast<Counts*>(c)->tick++; }, &counts);
        },
        [&](TekoEventLoop* loop) {
            teko_event_loop_unsubscribe(loop, queue);
            teko_event_loop_timer_free(timer);
            teko_message_queue_free(queue);
        });
    // An interval of 10 gives about ten turns in 100 ticks. The lower bounds leave room for the
    // last one to coincide with the stop and for the tick to yield its turn to an expired timer.
    EXPECT_GE(counts.timer, 9);
    EXPECT_GE(counts.tick, 8);
    EXPECT_GE(counts.queue, 80);
    // One callback is pended per queue call, so equal counts mean that none was lost, run twice or
    // left behind at the stop.
    EXPECT_EQ(counts.queue, counts.pending);
}

// ---- every object type wakes the loop, from threads and interrupts ----

struct SourceCase {
    // Describes one type of object as a set of functions, so that a single test body can drive
    // queues, stream buffers, semaphores and event flags without knowing their types.
    const char* name;
    std::function<TekoEventLoopObject()> alloc;
    std::function<void(TekoEventLoop*, TekoEventLoopObject, TekoEventLoopEventCallback, void*)> subscribe;
    std::function<void(TekoEventLoopObject)> trigger; // makes the In condition true
    std::function<void(TekoEventLoopObject)> consume; // makes it false again
    // Frees the object. It is called after the object has been unsubscribed.
    std::function<void(TekoEventLoopObject)> release;
    // Selects whether the trigger runs inside an interrupt or directly on the peer thread.
    bool from_interrupt;
};

class EventLoopSource : public EventLoop, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(EventLoopSource, ANotificationWakesTheSleepingLoop) {
    const SourceCase& c = GetParam();
    // Carries the case along with the recorded ticks, because the callback is a plain function
    // pointer and has no other way to reach consume.
    struct Seen {
        const SourceCase* c;
        std::vector<uint32_t> at;
    } seen{&c, {}};
    TekoEventLoopObject object = nullptr;
    with_loop(
        200,
        [&](TekoEventLoop* loop) {
            object = c.alloc();
            c.subscribe(
                loop, object,
                [](TekoEventLoopObject o, void* context) {
                    auto* seen = static_cast<Seen*>(context);
                    seen->at.push_back(teko_get_tick());
                    // Makes the condition false again. Without this the level mode would keep
                    // calling, and the check for exactly one call would fail.
                    seen->c->consume(o);
                },
                &seen);
            // Another thread (or an interrupt on it) changes the object while the loop sleeps.
            sim_test::spawn("Peer", TekoThreadPriorityNormal, [&c, object] {
                // Nothing is due between the start and tick 40, so the loop is already waiting
                // when the object changes.
                teko_delay_tick(40);
                if(c.from_interrupt) {
                    in_interrupt([&] { c.trigger(object); });
                } else {
                    c.trigger(object);
                }
            });
        },
        [&](TekoEventLoop* loop) {
            // The subscription has to end before the object it refers to is released.
            teko_event_loop_unsubscribe(loop, object);
            c.release(object);
        });
    // Fatal on purpose, since the next check reads the first element.
    ASSERT_EQ(1u, seen.at.size());
    // The callback runs in the tick of the trigger. A loop that woke up only for its stop timer
    // would show 200 instead.
    EXPECT_EQ(40u, seen.at[0]);
}

// Wraps the typed queue calls in the untyped functions of SourceCase. The element size of 4 has to
// match the uint32_t that the trigger puts and take reads.
auto queue_case(const char* name, bool isr) {
    return SourceCase{name,
                      [] { return TekoEventLoopObject(teko_message_queue_alloc(2, 4)); },
                      [](TekoEventLoop* l, TekoEventLoopObject o, TekoEventLoopEventCallback cb, void* ctx) {
                          teko_event_loop_subscribe_message_queue(l, static_cast<TekoMessageQueue*>(o),
                                                                  TekoEventLoopEventIn, cb, ctx);
                      },
                      [](TekoEventLoopObject o) {
                          uint32_t v = 1;
                          teko_message_queue_put(static_cast<TekoMessageQueue*>(o), &v, 0);
                      },
                      [](TekoEventLoopObject o) { take(static_cast<TekoMessageQueue*>(o)); },
                      [](TekoEventLoopObject o) { teko_message_queue_free(static_cast<TekoMessageQueue*>(o)); },
                      isr};
}

// The stream buffer case. The trigger sends three bytes in one call, and consume has to remove all
// three, as a remaining byte would keep the condition true.
auto stream_case(const char* name, bool isr) {
    return SourceCase{
        name,
        [] { return TekoEventLoopObject(teko_stream_buffer_alloc(16, 1)); },
        [](TekoEventLoop* l, TekoEventLoopObject o, TekoEventLoopEventCallback cb, void* ctx) {
            teko_event_loop_subscribe_stream_buffer(l, static_cast<TekoStreamBuffer*>(o), TekoEventLoopEventIn, cb,
                                                    ctx);
        },
        [](TekoEventLoopObject o) { teko_stream_buffer_send(static_cast<TekoStreamBuffer*>(o), "abc", 3, 0); },
        [](TekoEventLoopObject o) {
            // Larger than what is sent, so a receive that found additional bytes would return more
            // than 3 and be noticed.
            char buffer[8];
            EXPECT_EQ(3u, teko_stream_buffer_receive(static_cast<TekoStreamBuffer*>(o), buffer, sizeof buffer, 0));
        },
        [](TekoEventLoopObject o) { teko_stream_buffer_free(static_cast<TekoStreamBuffer*>(o)); },
        isr};
}

// The semaphore starts with a count of 0, so the condition is false until the release. Acquiring
// it takes the count back to 0.
auto semaphore_case(const char* name, bool isr) {
    return SourceCase{name,
                      [] { return TekoEventLoopObject(teko_semaphore_alloc(2, 0)); },
                      [](TekoEventLoop* l, TekoEventLoopObject o, TekoEventLoopEventCallback cb, void* ctx) {
                          teko_event_loop_subscribe_semaphore(l, static_cast<TekoSemaphore*>(o), TekoEventLoopEventIn,
                                                              cb, ctx);
                      },
                      [](TekoEventLoopObject o) { teko_semaphore_release(static_cast<TekoSemaphore*>(o)); },
                      [](TekoEventLoopObject o) {
                          // Does not wait, so a call made without an available count fails instead
                          // of blocking the loop.
                          EXPECT_EQ(TekoStatusOk, teko_semaphore_acquire(static_cast<TekoSemaphore*>(o), 0));
                      },
                      [](TekoEventLoopObject o) { teko_semaphore_free(static_cast<TekoSemaphore*>(o)); },
                      isr};
}

// The event flag case. Consuming means clearing the bit that the trigger set, because the callback
// itself does not wait on the flag and so would not clear it.
auto flag_case(const char* name, bool isr) {
    return SourceCase{name,
                      [] { return TekoEventLoopObject(teko_event_flag_alloc()); },
                      [](TekoEventLoop* l, TekoEventLoopObject o, TekoEventLoopEventCallback cb, void* ctx) {
                          teko_event_loop_subscribe_event_flag(l, static_cast<TekoEventFlag*>(o), TekoEventLoopEventIn,
                                                               cb, ctx);
                      },
                      [](TekoEventLoopObject o) { teko_event_flag_set(static_cast<TekoEventFlag*>(o), 0x4); },
                      [](TekoEventLoopObject o) { teko_event_flag_clear(static_cast<TekoEventFlag*>(o), 0x4); },
                      [](TekoEventLoopObject o) { teko_event_flag_free(static_cast<TekoEventFlag*>(o)); },
                      isr};
}

// Runs each of the four object types twice, once with a trigger from a thread and once with one
// from an interrupt.
INSTANTIATE_TEST_SUITE_P(Cases, EventLoopSource,
                         ::testing::Values(queue_case("QueueFromThread", false), queue_case("QueueFromIsr", true),
                                           stream_case("StreamFromThread", false), stream_case("StreamFromIsr", true),
                                           semaphore_case("SemaphoreFromThread", false),
                                           semaphore_case("SemaphoreFromIsr", true), flag_case("FlagFromThread", false),
                                           flag_case("FlagFromIsr", true)),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventLoop, OutWakesWhenRoomIsMade) {
    std::vector<uint32_t> at;
    TekoMessageQueue* queue = nullptr;
    with_loop(
        200,
        [&](TekoEventLoop* loop) {
            // A queue of one slot that is filled at once, so there is no room at the time of the
            // subscription and the loop has to sleep until the peer takes the message.
            queue = teko_message_queue_alloc(1, sizeof(uint32_t));
            put(queue, 7);
            teko_event_loop_subscribe_message_queue(
                loop, queue, TekoEventLoopEventOut,
                [](TekoEventLoopObject object, void* context) {
                    static_cast<std::vector<uint32_t>*>(context)->push_back(teko_get_tick());
                    // Fills the slot again, which makes the condition false. Without it the level
                    // mode would call again and the vector would hold more than one tick.
                    put(static_cast<TekoMessageQueue*>(object), 8);
                },
                &at);
            sim_test::spawn("Peer", TekoThreadPriorityNormal, [queue] {
                teko_delay_tick(30);
                // The take at tick 30 is the one event that makes room, hence the single expected
                // entry of 30.
                take(queue);
            });
        },
        [&](TekoEventLoop* loop) {
            teko_event_loop_unsubscribe(loop, queue);
            teko_message_queue_free(queue);
        });
    EXPECT_EQ(std::vector<uint32_t>{30}, at);
}

// ---- custom events, pending callbacks, unsubscription in a callback ----

TEST_F(EventLoop, CustomEventsRaisedBeforeTheWakeArriveAsOneCall) {
    std::vector<uint32_t> calls;
    with_loop(100, [&](TekoEventLoop* loop) {
        // No callback is set yet, so this bit stays raised until the one installed at tick 10
        // receives it.
        teko_event_loop_set_custom_event(loop, 0x1);
        sim_test::spawn("Peer", TekoThreadPriorityNormal, [loop] {
            teko_delay_tick(20);
            // The interrupt and the thread raise their bits in the same tick, before the loop gets
            // to run. They are merged into one call with 0x2 | 0x8 = 0xA.
            in_interrupt([loop] { teko_event_loop_set_custom_event(loop, 0x2); });
            teko_event_loop_set_custom_event(loop, 0x8);
        });
        // Events raised before the callback exists wait for it.
        after(loop, 10, [loop, &calls] {
            // Joins the bit left over from setup, so the first call carries 0x1 | 0x4 = 0x5.
            teko_event_loop_set_custom_event(loop, 0x4);
            teko_event_loop_set_custom_event_callback(
                loop,
                [](uint32_t events, void* context) { static_cast<std::vector<uint32_t>*>(context)->push_back(events); },
                &calls);
        });
    });
    EXPECT_EQ((std::vector<uint32_t>{0x5, 0xA}), calls);
}

TEST_F(EventLoop, APendedCallbackRunsAfterTheCallbackThatPendedIt) {
    std::vector<std::string> seen;
    with_loop(100, [&](TekoEventLoop* loop) {
        // The two callbacks are pended from within a running callback, so a loop that ran them
        // immediately would put first before callback ends.
        after(loop, 5, [loop, &seen] {
            seen.push_back("callback begins");
            teko_event_loop_pend_callback(
                loop,
                [](void* context) {
                    auto* seen = static_cast<std::vector<std::string>*>(context);
                    seen->push_back("first");
                },
                &seen);
            // Pended second and expected second, which fixes the order among pended callbacks.
            teko_event_loop_pend_callback(
                loop, [](void* context) { static_cast<std::vector<std::string>*>(context)->push_back("second"); },
                &seen);
            seen.push_back("callback ends");
        });
    });
    EXPECT_EQ((std::vector<std::string>{"callback begins", "callback ends", "first", "second"}), seen);
}

// The callback frees the queue after unsubscribing it: the loop must not look at the object again.
TEST_F(EventLoop, AnObjectUnsubscribedAndFreedInItsOwnCallbackIsLeftAlone) {
    // The loop handle is needed in the context, because the callback has to unsubscribe its own
    // object.
    struct State {
        TekoEventLoop* loop;
        int calls = 0;
    } state{nullptr};
    // There is no teardown, as the callback has already unsubscribed and freed the queue by the
    // time the loop stops.
    with_loop(100, [&](TekoEventLoop* loop) {
        state.loop = loop;
        TekoMessageQueue* queue = teko_message_queue_alloc(4, sizeof(uint32_t));
        put(queue, 1);
        // With a second message the condition would still be true after the callback, so a loop
        // that looked at the queue again would make another call.
        put(queue, 2);
        teko_event_loop_subscribe_message_queue(
            loop, queue, TekoEventLoopEventIn,
            [](TekoEventLoopObject object, void* context) {
                auto* s = static_cast<State*>(context);
                s->calls++;
                auto* q = static_cast<TekoMessageQueue*>(object);
                // This has to come before the free. Afterwards the loop has no subscription left
                // through which it could reach the queue.
                teko_event_loop_unsubscribe(s->loop, q);
                EXPECT_FALSE(teko_event_loop_is_subscribed(s->loop, q));
                teko_message_queue_reset(q);
                teko_message_queue_free(q);
            },
            &state);
    });
    EXPECT_EQ(1, state.calls);
}

// ---- tick and periodic timers catch up ----

struct CatchUpCase {
    // One way of being called at intervals, together with the ticks at which the calls are
    // expected.
    const char* name;
    bool periodic_timer; // else the loop tick
    std::vector<uint32_t> expected;
};

class EventLoopCatchUp : public EventLoop, public ::testing::WithParamInterface<CatchUpCase> {};

// Interval 100 from tick 0; a callback at tick 1 blocks the loop for 350 ticks.
TEST_P(EventLoopCatchUp, ALateLoopFiresAsTheScheduleSays) {
    const CatchUpCase& c = GetParam();
    std::vector<uint32_t> at;
    TekoEventLoopTimer* timer = nullptr;
    // Captures nothing, so it fits both the timer and the tick, which take the same kind of
    // callback.
    auto record = [](void* context) { static_cast<std::vector<uint32_t>*>(context)->push_back(teko_get_tick()); };
    with_loop(
        550,
        [&](TekoEventLoop* loop) {
            if(c.periodic_timer) {
                timer = teko_event_loop_timer_alloc(loop, record, TekoEventLoopTimerTypePeriodic, &at);
                teko_event_loop_timer_start(timer, 100);
            } else {
                teko_event_loop_tick_set(loop, 100, record, &at);
            }
            // Holds the loop from tick 1 to tick 351, so the turns due at 100, 200 and 300 are all
            // missed.
            after(loop, 1, [] { teko_delay_tick(350); });
        },
        [&](TekoEventLoop*) {
            // The pointer is still null in the tick case, where there is nothing to free.
            if(timer) teko_event_loop_timer_free(timer);
        });
    EXPECT_EQ(c.expected, at);
}

// After the block the tick makes up for 100, 200 and 300 with three calls at 351, whereas the
// timer makes a single call for them. Both continue at 400 and 500, and the stop at 550 comes
// before a further turn.
INSTANTIATE_TEST_SUITE_P(Cases, EventLoopCatchUp,
                         ::testing::Values(
                             // One interval per turn: three turns in a row, then back on the old schedule.
                             CatchUpCase{"TickCatchesUp", false, {351, 351, 351, 400, 500}},
                             // Missed periods are skipped; the schedule stays on the first start's boundaries.
                             CatchUpCase{"PeriodicTimerSkips", true, {351, 400, 500}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- timer requests ----

TEST_F(EventLoop, OneShotTimersDueTogetherFireInStartOrderOnSuccessiveTurns) {
    std::vector<std::string> seen;
    // Gives each timer a name, so that one callback can record which of them fired and when.
    struct Named {
        std::vector<std::string>* seen;
        const char* name;
    };
    Named a{&seen, "A"}, b{&seen, "B"}, c{&seen, "C"};
    auto record = [](void* context) {
        auto* n = static_cast<Named*>(context);
        n->seen->push_back(std::string(n->name) + "@" + std::to_string(teko_get_tick()));
    };
    std::vector<TekoEventLoopTimer*> timers;
    with_loop(
        200,
        [&](TekoEventLoop* loop) {
            // Allocated in the order A, B, C but started as B, A, C, so that the result can tell
            // start order from allocation order.
            for(Named* n : {&a, &b, &c}) {
                timers.push_back(teko_event_loop_timer_alloc(loop, record, TekoEventLoopTimerTypeOnce, n));
            }
            after(loop, 10, [&] {
                teko_event_loop_timer_start(timers[1], 50);
                teko_event_loop_timer_start(timers[0], 50);
                teko_event_loop_timer_start(timers[2], 30);
                // The start is a request that the loop applies after the callback has returned, so
                // the timer does not count as running yet.
                seen.push_back(teko_event_loop_timer_is_running(timers[0]) ? "running" : "not yet");
            });
        },
        [&](TekoEventLoop*) {
            for(auto* t : timers) {
                // A one-shot timer that has fired is no longer running, although it still has to
                // be freed.
                EXPECT_FALSE(teko_event_loop_timer_is_running(t));
                teko_event_loop_timer_free(t);
            }
        });
    // The starts are made at tick 10. C is due at 10 + 30 = 40, and the other two at 10 + 50 = 60,
    // where B comes first because it was started first.
    EXPECT_EQ((std::vector<std::string>{"not yet", "C@40", "B@60", "A@60"}), seen);
}

TEST_F(EventLoop, TimerRequestsReplaceEachOtherUntilTheLoopAppliesThem) {
    std::vector<uint32_t> fired;
    // The initial values differ from the expected ones, so a probe that was never filled in would
    // fail its check.
    struct Probe {
        uint32_t remaining_expired = 99;
        uint32_t interval = 0;
        bool running_before = false;
    } probe;
    TekoEventLoopTimer* restarted = nullptr;
    TekoEventLoopTimer* stopped = nullptr;
    // Both timers record into the same vector. The single entry expected at the end thus also
    // shows that the stopped one never fired.
    auto record = [](void* context) { static_cast<std::vector<uint32_t>*>(context)->push_back(teko_get_tick()); };
    with_loop(
        400,
        [&](TekoEventLoop* loop) {
            restarted = teko_event_loop_timer_alloc(loop, record, TekoEventLoopTimerTypeOnce, &fired);
            stopped = teko_event_loop_timer_alloc(loop, record, TekoEventLoopTimerTypeOnce, &fired);
            teko_event_loop_timer_start(restarted, 100);
            teko_event_loop_timer_start(stopped, 10);
            // Stop then start in one callback leaves one Start, timed from when the loop applies it.
            after(loop, 30, [&] {
                teko_event_loop_timer_stop(restarted);
                teko_event_loop_timer_start(restarted, 200);
                // Still true, because neither request has been applied and the run started with
                // 100 ticks is in force until the callback returns.
                probe.running_before = teko_event_loop_timer_is_running(restarted);
            });
            // `stopped` expires at 10 while this callback holds the loop; its Stop comes first.
            after(loop, 5, [&] {
                // Holds the loop from tick 5 to tick 25, past the expiry at 10.
                teko_delay_tick(20);
                // Reads 0 for a run that is overdue but has not been served, instead of wrapping
                // below zero.
                probe.remaining_expired = teko_event_loop_timer_get_remaining_time(stopped);
                teko_event_loop_timer_stop(stopped);
            });
        },
        [&](TekoEventLoop*) {
            // The one-shot timer fired at 30 + 200 = 230, and the interval of its last start can
            // still be read afterwards.
            probe.interval = teko_event_loop_timer_get_interval(restarted);
            teko_event_loop_timer_free(restarted);
            teko_event_loop_timer_free(stopped);
        });
    EXPECT_EQ(std::vector<uint32_t>{230}, fired);
    EXPECT_EQ(0u, probe.remaining_expired);
    EXPECT_TRUE(probe.running_before);
    EXPECT_EQ(200u, probe.interval);
}

TEST_F(EventLoop, AStartQueuedAfterTheRunExpiredTimesTheTimerAnew) {
    std::vector<uint32_t> fired;
    TekoEventLoopTimer* timer = nullptr;
    // Allocated outside with_loop, so it is freed after the simulation has ended, while the
    // teardown merely removes the subscription.
    TekoMessageQueue* queue = teko_message_queue_alloc(1, sizeof(uint32_t));
    with_loop(
        300,
        [&](TekoEventLoop* loop) {
            timer = teko_event_loop_timer_alloc(
                loop, [](void* c) { static_cast<std::vector<uint32_t>*>(c)->push_back(teko_get_tick()); },
                TekoEventLoopTimerTypeOnce, &fired);
            // The first run, due at tick 10. It must not show up in the result.
            teko_event_loop_timer_start(timer, 10);
            // The run due at 10 expires while a queue's callback holds the loop; its Start is what counts.
            teko_event_loop_subscribe_message_queue(
                loop, queue, TekoEventLoopEventIn,
                [](TekoEventLoopObject object, void* context) {
                    take(static_cast<TekoMessageQueue*>(object));
                    // The context is the address of the test's variable and not the handle itself,
                    // hence the additional dereference.
                    auto* t = *static_cast<TekoEventLoopTimer**>(context);
                    teko_event_loop_timer_stop(t);
                    // The callback begins at tick 5, so this delay carries it past the expiry at
                    // 10 and up to tick 25.
                    teko_delay_tick(20);
                    // Timed from tick 25, which gives the single expected call at 125. Firing for
                    // the expired run as well would add an entry near 25.
                    teko_event_loop_timer_start(t, 100);
                },
                &timer);
            // From another thread, so that nothing else wakes the loop with it.
            sim_test::spawn("Putter", TekoThreadPriorityNormal, [queue] {
                teko_delay_tick(5);
                put(queue, 1);
            });
        },
        [&](TekoEventLoop* loop) {
            teko_event_loop_unsubscribe(loop, queue);
            teko_event_loop_timer_free(timer);
        });
    teko_message_queue_free(queue);
    EXPECT_EQ(std::vector<uint32_t>{125}, fired);
}

TEST_F(EventLoop, ATimerMayFreeItselfInItsCallback) {
    // Lives in the test and not on the heap, so the counter can still be read after the timer has
    // been freed.
    struct Self {
        TekoEventLoopTimer* timer;
        int calls = 0;
    } self{nullptr};
    with_loop(100, [&](TekoEventLoop* loop) {
        self.timer = teko_event_loop_timer_alloc(
            loop,
            [](void* context) {
                auto* s = static_cast<Self*>(context);
                s->calls++;
                // Ends a periodic timer in its first period. Without it there would be a call
                // every 10 ticks, and the timer would still be active when the loop is freed.
                teko_event_loop_timer_free(s->timer);
            },
            TekoEventLoopTimerTypePeriodic, &self);
        teko_event_loop_timer_start(self.timer, 10);
    });
    EXPECT_EQ(1, self.calls);
}

TEST_F(EventLoop, RestartUsesTheIntervalInForce) {
    std::vector<uint32_t> fired;
    TekoEventLoopTimer* timer = nullptr;
    with_loop(
        300,
        [&](TekoEventLoop* loop) {
            timer = teko_event_loop_timer_alloc(
                loop, [](void* c) { static_cast<std::vector<uint32_t>*>(c)->push_back(teko_get_tick()); },
                TekoEventLoopTimerTypeOnce, &fired);
            teko_event_loop_timer_start(timer, 40);
            // The one-shot timer has already fired at 40. This restart reuses the interval of 40
            // and makes it due at 100.
            after(loop, 60, [&] { teko_event_loop_timer_restart(timer); });
            // Comes before tick 100, so it replaces that run with one due at 90 + 40 = 130.
            after(loop, 90, [&] { teko_event_loop_timer_restart(timer); });
        },
        [&](TekoEventLoop*) { teko_event_loop_timer_free(timer); });
    EXPECT_EQ((std::vector<uint32_t>{40, 130}), fired);
}

// ---- signals and freeing ----

TEST_F(EventLoop, SignalZeroStopsTheLoopOfAThreadWithoutItsOwnHandler) {
    // The flags start with the opposite of what is expected, so a peer that never ran could not
    // let the test pass.
    struct Result {
        bool other_handled = true;
        bool stop_handled = false;
        uint32_t returned_at = 0;
        bool removed = false;
    } result;
    on_thread([&] {
        TekoThread* self = teko_thread_get_current();
        TekoEventLoop* loop = teko_event_loop_alloc();
        sim_test::spawn("Peer", TekoThreadPriorityNormal, [&] {
            teko_delay_tick(25);
            // Sent first, while the loop keeps running. Signal 1 is not one the loop handles, so
            // the call returns false.
            result.other_handled = teko_thread_signal(self, 1, nullptr);
            result.stop_handled = teko_thread_signal(self, 0, nullptr);
        });
        // No stop timer exists in this test, so the run returns solely because of signal 0, in the
        // same tick 25 in which it is sent.
        teko_event_loop_run(loop);
        result.returned_at = teko_get_tick();
        teko_event_loop_free(loop);
        // Freeing the loop has to take its handler off the thread again, as a handler left behind
        // would refer to a loop that no longer exists.
        result.removed = teko_thread_get_signal_callback(self) == nullptr;
    });
    EXPECT_FALSE(result.other_handled);
    EXPECT_TRUE(result.stop_handled);
    EXPECT_EQ(25u, result.returned_at);
    EXPECT_TRUE(result.removed);
}

// The test compares the address of this function and never sends a signal, so the return value
// plays no part.
bool own_handler(uint32_t, void*, void*) {
    return true;
}

TEST_F(EventLoop, AThreadsOwnSignalHandlerIsKept) {
    bool kept_after_alloc = false, kept_after_free = false;
    on_thread([&] {
        TekoThread* self = teko_thread_get_current();
        // Set before the loop is allocated. The allocation may install its own handler only where
        // the thread has none.
        teko_thread_set_signal_callback(self, own_handler, nullptr);
        TekoEventLoop* loop = teko_event_loop_alloc();
        kept_after_alloc = teko_thread_get_signal_callback(self) == own_handler;
        // The loop may remove no handler other than its own, so this one has to survive the free
        // as well.
        teko_event_loop_free(loop);
        kept_after_free = teko_thread_get_signal_callback(self) == own_handler;
    });
    EXPECT_TRUE(kept_after_alloc);
    EXPECT_TRUE(kept_after_free);
}

TEST_F(EventLoop, FreeingWithAnEventStillRaisedLogsIt) {
    std::string logged;
    on_thread([&] {
        // The level is global to the log, so it is remembered here and put back at the end for the
        // tests that follow.
        const TekoLogLevel level = teko_log_get_level();
        // Set before the loop does anything, so that the message expected from the free is not
        // filtered out.
        teko_log_set_level(TekoLogLevelDebug);
        sim_test::LogCapture log;
        TekoEventLoop* loop = teko_event_loop_alloc();
        TekoMessageQueue* queue = teko_message_queue_alloc(2, sizeof(uint32_t));
        put(queue, 1);
        // The subscription raises Event at once; unsubscribing takes the item off but leaves the bit.
        teko_event_loop_subscribe_message_queue(
            loop, queue, TekoEventLoopEventIn, [](TekoEventLoopObject, void*) {}, nullptr);
        // Needed because the queue is freed further down. The loop never runs, so the bit raised
        // by the subscription is not cleared by a wake.
        teko_event_loop_unsubscribe(loop, queue);
        teko_event_loop_free(loop);
        teko_message_queue_free(queue);
        // Read after the free, which is the call that writes the message.
        logged = log.text();
        teko_log_set_level(level);
    });
    // The number in the message is the mask of the bits still raised, here the single bit for a
    // subscribed object.
    EXPECT_NE(std::string::npos, logged.find("Some events were not processed: 0x1")) << logged;
}

// ---- misuse ----

struct MisuseCase {
    const char* name;
    std::function<void()> body; // runs on a TekoThread
    // Most of the cases fail a plain teko_check, so a case names a message only when it expects a
    // different one.
    const char* message = "teko_check failed";
};

class EventLoopMisuse : public EventLoop, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(EventLoopMisuse, IsFatal) {
    // The bodies free nothing, because execution is not expected to get past the offending call.
    EXPECT_CRASH(on_thread(GetParam().body), GetParam().message);
}

// Valid callbacks that do nothing, so that a case fails for the reason it names and not for a
// missing callback.
void noop_event(TekoEventLoopObject, void*) {}
void noop(void*) {}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventLoopMisuse,
    ::testing::Values(
        MisuseCase{"SubscribeTwice",
                   [] {
                       TekoEventLoop* loop = teko_event_loop_alloc();
                       TekoMessageQueue* q = teko_message_queue_alloc(1, 4);
                       teko_event_loop_subscribe_message_queue(loop, q, TekoEventLoopEventIn, noop_event, nullptr);
                       // Asks for the other condition, which shows that an object takes one
                       // subscription per loop and not one per condition.
                       teko_event_loop_subscribe_message_queue(loop, q, TekoEventLoopEventOut, noop_event, nullptr);
                   }},
        MisuseCase{"SlotTakenByAnotherLoop",
                   [] {
                       TekoEventLoop* loop = teko_event_loop_alloc();
                       TekoEventLoop* other = teko_event_loop_alloc();
                       TekoSemaphore* s = teko_semaphore_alloc(1, 1);
                       teko_event_loop_subscribe_semaphore(loop, s, TekoEventLoopEventIn, noop_event, nullptr);
                       // The semaphore has room for a single subscriber, so a second loop is
                       // refused even though the condition is the same.
                       teko_event_loop_subscribe_semaphore(other, s, TekoEventLoopEventIn, noop_event, nullptr);
                   }},
        MisuseCase{"NeitherInNorOut",
                   [] {
                       TekoEventLoop* loop = teko_event_loop_alloc();
                       TekoMessageQueue* q = teko_message_queue_alloc(1, 4);
                       // The mask is a valid constant of the type but selects neither condition,
                       // so there would be nothing to wait for.
                       teko_event_loop_subscribe_message_queue(loop, q, TekoEventLoopEventMask, noop_event, nullptr);
                   }},
        MisuseCase{"NullCallback",
                   [] {
                       TekoEventLoop* loop = teko_event_loop_alloc();
                       TekoMessageQueue* q = teko_message_queue_alloc(1, 4);
                       teko_event_loop_subscribe_message_queue(loop, q, TekoEventLoopEventIn, nullptr, nullptr);
                   }},
        MisuseCase{"UnsubscribeUnknown",
                   [] {
                       TekoEventLoop* loop = teko_event_loop_alloc();
                       TekoMessageQueue* q = teko_message_queue_alloc(1, 4);
                       teko_event_loop_unsubscribe(loop, q);
                   }},
        MisuseCase{"FreeWhileRunning",
                   [] {
                       TekoEventLoop* loop = teko_event_loop_alloc();
                       // The callback runs inside teko_event_loop_run, so the free happens while
                       // the loop is still in use further up the stack.
                       teko_event_loop_pend_callback(
                           loop, [](void* l) { teko_event_loop_free(static_cast<TekoEventLoop*>(l)); }, loop);
                       teko_event_loop_run(loop);
                   }},
        MisuseCase{"FreeWithActiveTimer",
                   [] {
                       TekoEventLoop* loop = teko_event_loop_alloc();
                       // The loop never runs, so the start is still a queued request. That is
                       // already enough for the timer to count as active.
                       teko_event_loop_timer_start(
                           teko_event_loop_timer_alloc(loop, noop, TekoEventLoopTimerTypeOnce, nullptr), 10);
                       teko_event_loop_free(loop);
                   }},
        MisuseCase{"PendFromAnotherThread",
                   [] {
                       TekoEventLoop* loop = teko_event_loop_alloc();
                       // The loop belongs to the thread that allocated it, and the call comes from
                       // a different one. Custom events, in contrast, may be set from other
                       // threads and from interrupts.
                       sim_test::spawn("Other", TekoThreadPriorityHigh,
                                       [loop] { teko_event_loop_pend_callback(loop, noop, nullptr); });
                   }},
        MisuseCase{"TimerFromAnotherThread",
                   [] {
                       TekoEventLoop* loop = teko_event_loop_alloc();
                       TekoEventLoopTimer* t =
                           teko_event_loop_timer_alloc(loop, noop, TekoEventLoopTimerTypeOnce, nullptr);
                       // The timer requests are bound to the loop's thread in the same way, even
                       // though the loop is not running here.
                       sim_test::spawn("Other", TekoThreadPriorityHigh, [t] { teko_event_loop_timer_start(t, 1); });
                   }},
        MisuseCase{"TickWithoutInterval", [] { teko_event_loop_tick_set(teko_event_loop_alloc(), 0, noop, nullptr); }},
        MisuseCase{"PeriodicTimerWithoutInterval",
                   [] {
                       TekoEventLoop* loop = teko_event_loop_alloc();
                       // An interval of zero is refused for a periodic timer, while a one-shot
                       // timer accepts it and fires at once.
                       teko_event_loop_timer_start(
                           teko_event_loop_timer_alloc(loop, noop, TekoEventLoopTimerTypePeriodic, nullptr), 0);
                   }},
        MisuseCase{"PeriodicTimerRestartedNeverStarted",
                   [] {
                       TekoEventLoop* loop = teko_event_loop_alloc();
                       // A restart reuses the interval of an earlier start. Without one the
                       // interval is zero, which a periodic timer cannot use.
                       teko_event_loop_timer_restart(
                           teko_event_loop_timer_alloc(loop, noop, TekoEventLoopTimerTypePeriodic, nullptr));
                   }},
        MisuseCase{
            "TimerTypeOutOfRange",
            [] { teko_event_loop_timer_alloc(teko_event_loop_alloc(), noop, TekoEventLoopTimerType(2), nullptr); }},
        MisuseCase{"StartAfterFree",
                   [] {
                       TekoEventLoop* loop = teko_event_loop_alloc();
                       TekoEventLoopTimer* t =
                           teko_event_loop_timer_alloc(loop, noop, TekoEventLoopTimerTypeOnce, nullptr);
                       teko_event_loop_timer_free(t);
                       // The loop has not run since the free was requested, so the timer is
                       // refused with a message of its own and not with the general one.
                       teko_event_loop_timer_start(t, 5);
                   },
                   "Timer is being freed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventLoop, AllocOnATaskThatIsNotATekoThreadIsFatal) {
    // sim_test::run provides a bare task, whereas on_thread provides the TekoThread that a loop
    // has to be allocated on.
    EXPECT_CRASH(sim_test::run([] { teko_event_loop_alloc(); }), "teko_check failed");
}

// Left-out ticks keep the tick's phase, and a later count, smaller, brings the next call forward.
TEST_F(EventLoop, SkippedTicksKeepThePhaseAndASmallerCountBringsTheNextCallForward) {
    // Records both the actual tick of each call and the tick at which the loop says the call was
    // due.
    struct Seen {
        TekoEventLoop* loop = nullptr;
        std::vector<uint32_t> at, due;
    } seen;
    // Stops between two turns, so it is clear that the call at 90 is the last one.
    with_loop(95, [&](TekoEventLoop* loop) {
        seen.loop = loop;
        teko_event_loop_tick_set(
            loop, 10,
            [](void* context) {
                auto* s = static_cast<Seen*>(context);
                s->at.push_back(teko_get_tick());
                s->due.push_back(teko_event_loop_tick_get_due(s->loop));
                // Leaves out the turns from 30 to 70, which would make 80 the next one if nothing
                // else happened.
                if(teko_get_tick() == 20) teko_event_loop_tick_skip(s->loop, 5);
            },
            &seen);
        // The count starts from the last call, at 20, and not from tick 47. Three turns left out
        // are 30, 40 and 50, so the next call moves forward from 80 to 60, still on a multiple of
        // 10.
        after(loop, 47, [loop] { teko_event_loop_tick_skip(loop, 3); });
    });
    EXPECT_EQ(seen.at, (std::vector<uint32_t>{10, 20, 60, 70, 80, 90}));
    // The loop is never late in this test, so each call has to run in exactly the tick it was due,
    // including the one after the skipped turns.
    EXPECT_EQ(seen.due, seen.at);
}

} // namespace
