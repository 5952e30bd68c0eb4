/*
 * Checks the registry that publishes object pointers under names, with simulated threads as
 * owners, holders and waiters. An open waits until its name is published, and a destroy waits
 * until the holders have closed. Thread priorities set the interleaving, so ticks and log order
 * can be compared exactly. Published names outlive a test, which is why names are built from the
 * test name and, in table tests, the case text.
 */
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>

#include <sim_test.h>

#include <crash_test.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Only the addresses matter: they tell which publication an open returned.
int g_object_a = 1;
int g_object_b = 2;

class Record : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        teko_log_init();
        teko_thread_init();
        teko_record_init();
    }
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The registry lives for the whole process: every case uses names of its own.
        name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    const char* name() const { return name_.c_str(); }
    std::string name_;
};

// A waiter at a higher priority than the body, so it runs until it blocks before spawn returns.
constexpr UBaseType_t kWaiter = 20;

TEST_F(Record, OpenBeforeCreateReturnsTheObjectOnceCreated) {
    sim_test::run([&] {
        void* seen = nullptr;
        uint32_t at = 0;
        // Client blocks in the open before spawn returns, so the checks below see a waiting client
        // and a name that still does not exist.
        sim_test::spawn("Client", kWaiter, [&] {
            seen = teko_record_open(name());
            at = teko_get_tick();
            teko_record_close(name());
        });
        EXPECT_EQ(seen, nullptr);
        EXPECT_FALSE(teko_record_exists(name()));
        sim_test::advance_ms(30);
        // The create wakes Client, which outranks the body and therefore finishes before the next
        // line. That is why seen is already set and the recorded tick is exactly 30.
        teko_record_create(name(), &g_object_a);
        EXPECT_EQ(seen, &g_object_a);
        EXPECT_EQ(at, 30u);
        EXPECT_TRUE(teko_record_exists(name()));
    });
}

// The last two fields are the expected outcome: whether an object comes back and how many ticks
// the call takes. A published record costs 0 ticks even with a timeout of 100, and an absent one
// uses up its whole timeout.
struct TimeoutCase {
    const char* what;
    bool published;
    uint32_t timeout;
    bool found;
    uint32_t ticks;
};

TEST_F(Record, OpenWithTimeout) {
    const TimeoutCase cases[] = {
        {"published, no wait", true, 0, true, 0},
        {"published, long wait", true, 100, true, 0},
        {"absent, no wait", false, 0, false, 0},
        {"absent, expires", false, 100, false, 100},
    };
    for(const TimeoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Published cases leave their record behind, so a shared name would make the second create
        // fatal and the absent cases find an object.
        const std::string record = name_ + c.what;
        sim_test::run([&] {
            if(c.published) teko_record_create(record.c_str(), &g_object_a);
            const uint32_t start = teko_get_tick();
            void* data = teko_record_open_ex(record.c_str(), c.timeout);
            EXPECT_EQ(data, c.found ? &g_object_a : nullptr);
            EXPECT_EQ(teko_get_tick() - start, c.ticks);
            // A failed open takes no hold, and closing without one is fatal.
            if(data) teko_record_close(record.c_str());
            EXPECT_EQ(teko_record_exists(record.c_str()), c.published);
        });
    }
}

TEST_F(Record, ExpiredOpenLeavesTheNameAwaitable) {
    sim_test::run([&] {
        EXPECT_EQ(teko_record_open_ex(name(), 100), nullptr);
        void* seen = nullptr;
        // The first open ran out at tick 100. This one may wait until 1100, and the create comes
        // at 300, well inside that time.
        sim_test::spawn("Client", kWaiter, [&] { seen = teko_record_open_ex(name(), 1000); });
        sim_test::advance_ms(200);
        teko_record_create(name(), &g_object_a);
        EXPECT_EQ(seen, &g_object_a);
        // Closes the hold that Client took, since its thread ended without doing so.
        teko_record_close(name());
    });
}

TEST_F(Record, ATimedOpenStopsAtItsTimeoutEvenWhenOthersWake) {
    // Another waiter's open and a create of an unrelated name must not stretch or cut the wait.
    sim_test::run([&] {
        std::vector<uint32_t> ends;
        for(uint32_t timeout : {50u, 120u}) {
            // The timeout is captured by value because the thread outlives the loop iteration.
            // Both waits start at tick 0, so the one ending at 50 must not wake or extend the one
            // ending at 120.
            sim_test::spawn("Client", kWaiter, [&, timeout] {
                EXPECT_EQ(teko_record_open_ex(name(), timeout), nullptr);
                ends.push_back(teko_get_tick());
            });
        }
        sim_test::advance_ms(200);
        EXPECT_EQ(ends, (std::vector<uint32_t>{50, 120}));
    });
}

TEST_F(Record, ATimedOpenWhoseRecordIsWithdrawnAsItsTimeRunsOutReturnsNull) {
    // The waiter wakes for a publication that is gone before it runs, with no time left: its retry waits 0 ticks.
    sim_test::run([&] {
        // Starts as a non-null pointer, so the final null can only come from the open itself.
        void* seen = &g_object_b;
        bool done = false;
        // Priority 10 instead of kWaiter: the create at tick 90 must not let Client run before the
        // record is destroyed again.
        sim_test::spawn("Client", 10, [&] {
            seen = teko_record_open_ex(name(), 100);
            done = true;
        });
        // Sleeping lets Client start and block with its deadline at tick 100. The record then
        // appears and vanishes at 90, and the busy loop holds the processor until 105, so Client
        // resumes with no time left.
        teko_delay_tick(90);
        teko_record_create(name(), &g_object_a);
        teko_record_destroy(name());
        // Keep the woken waiter from running until its time is up.
        while(teko_get_tick() < 105) {
        }
        sim_test::advance_ms(10);
        EXPECT_TRUE(done);
        EXPECT_EQ(seen, nullptr);
        EXPECT_FALSE(teko_record_exists(name()));
    });
}

TEST_F(Record, NamesDifferByCase) {
    sim_test::run([&] {
        const std::string upper = name_ + "Storage";
        const std::string lower = name_ + "storage";
        teko_record_create(upper.c_str(), &g_object_a);
        EXPECT_FALSE(teko_record_exists(lower.c_str()));
        EXPECT_EQ(teko_record_open_ex(lower.c_str(), 0), nullptr);
        teko_record_create(lower.c_str(), &g_object_b);
        EXPECT_EQ(teko_record_open(upper.c_str()), &g_object_a);
        EXPECT_EQ(teko_record_open(lower.c_str()), &g_object_b);
    });
}

TEST_F(Record, DestroyWaitsForEveryHolder) {
    sim_test::run([&] {
        std::vector<std::string> log;
        // Two holders, each closing after its own delay.
        for(uint32_t hold : {40u, 90u}) {
            // Holders outrank Owner and are already blocked in open when it creates the record.
            // Both therefore hold it before Owner reaches destroy; otherwise destroy would find
            // nobody to wait for.
            sim_test::spawn("Holder", kWaiter, [&, hold] {
                EXPECT_EQ(teko_record_open(name()), &g_object_a);
                teko_delay_tick(hold);
                // Logged before the close, because the last close releases Owner; this fixes
                // close@90 ahead of destroyed@90 within the same tick.
                log.push_back("close@" + std::to_string(teko_get_tick()));
                teko_record_close(name());
            });
        }
        sim_test::spawn("Owner", kWaiter - 1, [&] {
            teko_record_create(name(), &g_object_a);
            teko_record_destroy(name());
            log.push_back("destroyed@" + std::to_string(teko_get_tick()));
        });
        sim_test::advance_ms(200);
        EXPECT_EQ(log, (std::vector<std::string>{"close@40", "close@90", "destroyed@90"}));
        EXPECT_FALSE(teko_record_exists(name()));
    });
}

TEST_F(Record, WithdrawnNameReachesWaitersOfTheNextPublication) {
    sim_test::run([&] {
        teko_record_create(name(), &g_object_a);
        teko_record_destroy(name());
        EXPECT_FALSE(teko_record_exists(name()));
        void* seen = nullptr;
        sim_test::spawn("Client", kWaiter, [&] { seen = teko_record_open(name()); });
        EXPECT_EQ(seen, nullptr);
        teko_record_create(name(), &g_object_b);
        EXPECT_EQ(seen, &g_object_b);
    });
}

TEST_F(Record, WaiterDuringWithdrawalGetsTheNewObject) {
    // A client that asks while the old holders are still pending waits for the next publication, not the old one.
    sim_test::run([&] {
        std::vector<std::string> log;
        sim_test::spawn("Holder", kWaiter, [&] {
            teko_record_open(name());
            teko_delay_tick(50);
            teko_record_close(name());
        });
        sim_test::spawn("Owner", kWaiter - 1, [&] {
            teko_record_create(name(), &g_object_a);
            teko_record_destroy(name());
            log.push_back("destroyed@" + std::to_string(teko_get_tick()));
            // Separates the end of the withdrawal at 50 from the next publication at 100, so the
            // tick logged by Late shows which of the two woke it.
            teko_delay_tick(50);
            teko_record_create(name(), &g_object_b);
        });
        // Asks at tick 10, when the first object is withdrawn but still held until 50. It has to
        // sleep through the end of that withdrawal and receive the second object at 100.
        sim_test::spawn("Late", kWaiter, [&] {
            teko_delay_tick(10);
            void* data = teko_record_open(name());
            log.push_back(std::string(data == &g_object_b ? "new" : "old") + "@" + std::to_string(teko_get_tick()));
        });
        sim_test::advance_ms(200);
        EXPECT_EQ(log, (std::vector<std::string>{"destroyed@50", "new@100"}));
    });
}

struct FatalCase {
    const char* what;
    std::function<void(const char*)> misuse;
    const char* text;
};

TEST_F(Record, MisuseIsFatal) {
    const FatalCase cases[] = {
        {"create twice",
         [](const char* n) {
             teko_record_create(n, &g_object_a);
             teko_record_create(n, &g_object_b);
         },
         "teko_check failed"},
        {"null data", [](const char* n) { teko_record_create(n, nullptr); }, "teko_check failed"},
        {"close without open",
         [](const char* n) {
             teko_record_create(n, &g_object_a);
             teko_record_close(n);
         },
         "Closed more times than opened"},
        {"close unknown name", [](const char* n) { teko_record_close(n); }, "teko_check failed"},
        {"destroy unknown name", [](const char* n) { teko_record_destroy(n); }, "teko_check failed"},
        {"destroy by another thread",
         [](const char* n) {
             // Owner creates the record before spawn returns, so the name exists and the destroy
             // below fails only because the body is not its owner.
             sim_test::spawn("Owner", kWaiter, [n] { teko_record_create(n, &g_object_a); });
             teko_record_destroy(n);
         },
         "teko_check failed"},
        {"owner destroys while holding it",
         [](const char* n) {
             // The body is both owner and holder, so its destroy would wait for a close that it
             // could never reach.
             teko_record_create(n, &g_object_a);
             teko_record_open(n);
             teko_record_destroy(n);
         },
         "Record destroyed while its owner holds it"},
        {"create while old holders pending",
         [](const char* n) {
             // Holder takes the record as soon as it is created and keeps it for 1000 ticks, which
             // leaves Owner blocked in destroy. The body's create then meets a name whose
             // withdrawal is still in progress.
             sim_test::spawn("Holder", kWaiter, [n] {
                 teko_record_open(n);
                 teko_delay_tick(1000);
             });
             sim_test::spawn("Owner", kWaiter - 1, [n] {
                 teko_record_create(n, &g_object_a);
                 teko_record_destroy(n);
             });
             teko_record_create(n, &g_object_b);
         },
         "teko_check failed"},
    };
    for(const FatalCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string record = name_ + c.what;
        EXPECT_CRASH(sim_test::run([&] { c.misuse(record.c_str()); }), c.text);
    }
}

} // namespace
