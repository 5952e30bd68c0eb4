/*
 * Checks two callback primitives on the simulated kernel: the hub, which passes a message pointer
 * to its subscribers, and the cell, which stores a value and reports it to its subscribers. Test
 * bodies run inside sim_test::run, and listeners append to a journal local to the body, whose
 * order is then compared with an expected sequence. The hub calls the newest subscriber first and
 * the cell the oldest, so the expected orders differ. Misuse is checked by running a body that has
 * to crash with a given text.
 */
#include <core/kernel.h>
#include <core/log.h>
#include <core/pubsub.h>
#include <core/state.h>
#include <core/thread.h>

#include <sim_test.h>

#include <crash_test.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A subscriber that writes "<name>:<value>" into a shared journal.
struct Listener {
    const char* name;
    // Borrowed, not owned: the journal has to outlive any subscription whose context is this
    // listener.
    std::vector<std::string>* journal;
};

// Reads the message as an int, so a hub with this listener must publish a non-null int pointer.
// The cases with a null context or a null message either never publish or use another callback.
void hub_listener(const void* message, void* context) {
    auto* listener = static_cast<Listener*>(context);
    listener->journal->push_back(std::string(listener->name) + ":" + std::to_string(*static_cast<const int*>(message)));
}

// A cell passes a pointer to its value where a hub passes its message, so a cell with this
// listener has to hold an int.
void cell_listener(const void* value, void* context) {
    hub_listener(value, context);
}

class PubSub : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        teko_log_init();
        teko_thread_init();
    }
    // The threadsafe style runs a death test in a freshly started process, so the suite setup is
    // executed again there.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

using Journal = std::vector<std::string>;

TEST_F(PubSub, HubCallsNewestSubscriberFirstAndDropsUnsubscribed) {
    sim_test::run([] {
        Journal journal;
        Listener a{"A", &journal}, b{"B", &journal}, c{"C", &journal};
        TekoPubSub* hub = teko_pubsub_alloc();
        teko_pubsub_subscribe(hub, hub_listener, &a);
        TekoPubSubSubscription* sb = teko_pubsub_subscribe(hub, hub_listener, &b);
        teko_pubsub_subscribe(hub, hub_listener, &c);
        int message = 1;
        teko_pubsub_publish(hub, &message);
        // B sits between the other two, so its removal also checks that both neighbours stay
        // reachable: message 2 goes to C, then A.
        teko_pubsub_unsubscribe(hub, sb);
        message = 2;
        teko_pubsub_publish(hub, &message);
        EXPECT_EQ(journal, (Journal{"C:1", "B:1", "A:1", "C:2", "A:2"}));
        teko_pubsub_free(hub);
    });
}

TEST_F(PubSub, HubPublishesOnThePublishingThread) {
    sim_test::run([] {
        TekoPubSub* hub = teko_pubsub_alloc();
        std::string seen;
        // The callback ignores its message, which is why a null one can be published below.
        teko_pubsub_subscribe(
            hub,
            [](const void*, void* context) {
                *static_cast<std::string*>(context) = teko_thread_get_name(teko_thread_get_current_id());
            },
            &seen);
        // Priority 20 is above the body's, so Publisher finishes before spawn returns and seen can
        // be checked without a wait.
        sim_test::spawn("Publisher", 20, [hub] { teko_pubsub_publish(hub, nullptr); });
        EXPECT_EQ(seen, "Publisher");
        teko_pubsub_free(hub);
    });
}

TEST_F(PubSub, CellCallsOldestSubscriberFirst) {
    sim_test::run([] {
        Journal journal;
        Listener a{"A", &journal}, b{"B", &journal};
        TekoState* cell = teko_state_alloc(sizeof(int));
        // Subscribing calls at once with the current value: zeros for a cell never set.
        teko_state_subscribe(cell, cell_listener, &a);
        int value = 5;
        teko_state_set(cell, &value);
        // B joins while the cell holds 5 and is called at once, which gives B:5 without another
        // set.
        TekoStateSub* sb = teko_state_subscribe(cell, cell_listener, &b);
        value = 6;
        teko_state_set(cell, &value);
        teko_state_unsubscribe(sb);
        value = 7;
        teko_state_set(cell, &value);
        EXPECT_EQ(journal, (Journal{"A:0", "A:5", "B:5", "A:6", "B:6", "A:7"}));
        teko_state_free(cell);
    });
}

TEST_F(PubSub, CellGetSubscribeCopiesWithoutCalling) {
    sim_test::run([] {
        Journal journal;
        Listener a{"A", &journal};
        TekoState* cell = teko_state_alloc(sizeof(int));
        int value = 9;
        teko_state_set(cell, &value);
        int out = 0;
        teko_state_get_subscribe(cell, &out, cell_listener, &a);
        EXPECT_EQ(out, 9);
        // A null output pointer skips the copy but still subscribes. The same callback and context
        // are now registered twice and are not merged, so the set to 10 is logged twice.
        teko_state_get_subscribe(cell, nullptr, cell_listener, &a);
        EXPECT_TRUE(journal.empty());
        value = 10;
        teko_state_set(cell, &value);
        EXPECT_EQ(journal, (Journal{"A:10", "A:10"}));
        teko_state_free(cell);
    });
}

TEST_F(PubSub, CellAcquireReleaseNotifiesOnceWithTheChangedValue) {
    sim_test::run([] {
        Journal journal;
        Listener a{"A", &journal};
        TekoState* cell = teko_state_alloc(sizeof(int));
        // Subscribing this way makes no initial call, so the journal can hold only what the
        // release reports.
        teko_state_get_subscribe(cell, nullptr, cell_listener, &a);
        // The pointer leads to the cell's own storage. Subscribers hear nothing until the release,
        // so the intermediate 3 never shows up and only 4 is logged.
        int* inside = static_cast<int*>(teko_state_acquire(cell));
        *inside = 3;
        *inside += 1;
        teko_state_release(cell);
        int out = 0;
        teko_state_get(cell, &out);
        EXPECT_EQ(out, 4);
        EXPECT_EQ(journal, (Journal{"A:4"}));
        teko_state_free(cell);
    });
}

TEST_F(PubSub, CellValueIsCopiedWhole) {
    struct Wide {
        // Room for 32 characters and the terminator; the odd size puts padding before the number
        // on common platforms, so a copy cut short would damage one of the two fields.
        char text[33];
        uint64_t number;
    };
    sim_test::run([] {
        TekoState* cell = teko_state_alloc(sizeof(Wide));
        Wide in{};
        std::strcpy(in.text, "a name of thirty-two characters!");
        in.number = 0x1122334455667788u;
        teko_state_set(cell, &in);
        // Changing the source after the set shows that the cell kept a copy and not the pointer.
        in.text[0] = 'X';
        Wide out{};
        teko_state_get(cell, &out);
        EXPECT_STREQ(out.text, "a name of thirty-two characters!");
        EXPECT_EQ(out.number, 0x1122334455667788u);
        teko_state_free(cell);
    });
}

struct FatalCase {
    const char* what;
    std::function<void()> misuse;
    const char* text;
};

TEST_F(PubSub, MisuseIsFatal) {
    // Static because a lambda used as a plain callback cannot capture; it reaches the hub and the
    // subscription through these two.
    static TekoPubSubSubscription* self = nullptr;
    static TekoPubSub* self_hub = nullptr;
    const FatalCase cases[] = {
        {"hub: unsubscribe from another hub",
         [] {
             TekoPubSub* one = teko_pubsub_alloc();
             TekoPubSub* other = teko_pubsub_alloc();
             TekoPubSubSubscription* s = teko_pubsub_subscribe(one, hub_listener, nullptr);
             teko_pubsub_unsubscribe(other, s);
         },
         "teko_check failed"},
        {"hub: null callback", [] { teko_pubsub_subscribe(teko_pubsub_alloc(), nullptr, nullptr); },
         "teko_check failed"},
        {"hub: callback unsubscribes itself",
         [] {
             self_hub = teko_pubsub_alloc();
             // The hub does not call on subscribing, so self is assigned before the publish that
             // runs the callback.
             self = teko_pubsub_subscribe(
                 self_hub, [](const void*, void*) { teko_pubsub_unsubscribe(self_hub, self); }, nullptr);
             teko_pubsub_publish(self_hub, nullptr);
         },
         "PubSub used from its own callback"},
        {"cell: size 0", [] { teko_state_alloc(0); }, "teko_check failed"},
        {"cell: release without acquire", [] { teko_state_release(teko_state_alloc(4)); }, "teko_check failed"},
        {"cell: subscriber reads its own cell",
         [] {
             TekoState* cell = teko_state_alloc(4);
             // Subscribing calls the callback at once, so the nested read happens without any set.
             teko_state_subscribe(
                 cell,
                 [](const void*, void* context) {
                     int out;
                     teko_state_get(static_cast<TekoState*>(context), &out);
                 },
                 cell);
         },
         "teko_check failed"},
    };
    for(const FatalCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_CRASH(sim_test::run(c.misuse), c.text);
    }
}

// Another thread holding the cell for longer than the lock rule allows is fatal for the next user.
void set_while_held_for(uint32_t hold_ms) {
    sim_test::run([hold_ms] {
        TekoState* cell = teko_state_alloc(4);
        // Holder outranks the body: it takes the cell at tick 0 and is asleep by the time spawn
        // returns, so the set below finds the cell taken.
        sim_test::spawn("Holder", 20, [cell, hold_ms] {
            teko_state_acquire(cell);
            teko_delay_tick(hold_ms);
            teko_state_release(cell);
        });
        int value = 1;
        teko_state_set(cell, &value);
        // The tick shows how long the set was blocked: a hold of 4990 prints 4990.
        std::printf("set after %u ms\n", unsigned(teko_get_tick()));
        teko_state_free(cell);
    });
}

TEST_F(PubSub, CellLockWaitsUpTo5000Ms) {
    testing::internal::CaptureStdout();
    // The two holds lie 10 ms on either side of the limit: 4990 lets the set go through, 5010
    // makes it fatal.
    set_while_held_for(4990);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "set after 4990 ms\n");
    EXPECT_CRASH(set_while_held_for(5010), "teko_check failed");
}

} // namespace
