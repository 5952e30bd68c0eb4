/*
 * Tests a two-sided byte pipe in simulated time: what blocked calls return when the far side
 * closes or frees, which state both sides report, and how a pipe serves as a thread's stdio or
 * feeds an event loop. Where timing matters, one party runs in the test body and the other in a
 * spawned thread, with tick delays fixing the order of sends, reads and breaks. Table-driven
 * groups pair a case struct with one shared test body. On an event loop the order is attach, set
 * callbacks, run, detach, free the side, free the loop; the misuse cases pin down parts of that
 * order.
 */
#include <containers/pipe.h>
#include <core_test.h>

#include <core/event_loop.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/memmgr.h>
#include <core/thread.h>
#include <core/thread_reaper.h>

#include <sim_test.h>

#include <crash_test.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs `body` on a TekoThread (stdio and event loops need one), with a reaper, in virtual time from tick 0.
void on_thread(const std::function<void()>& body) {
    sim_test::run_on_thread(body, "Alice");
}

// Common base for the plain tests and for the three parameterised suites below, so that all of
// them start from the same simulated core.
class Pipe : public sim_test::CoreTest {};

// ---- blocked calls and a vanishing party ----

struct BreakCase {
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // contain no spaces or hyphens.
    const char* name;
    size_t capacity;
    std::function<size_t(PipeSide*)> alice; // returns the count its call gave
    std::function<uint32_t(PipeSide*)> bob; // returns the tick at which it broke the pipe (0: never)
    // Bytes moved before the break, or the full request if the call could complete.
    size_t expected;
};

class PipeBreak : public Pipe, public ::testing::WithParamInterface<BreakCase> {};

// Bob acts in a second thread while Alice's call blocks in this one; the tick at which she returns
// is then compared with the tick of his break. With a break at 50 she may come back anywhere from
// 50 to 150, and her count must be the bytes moved by then, not an error value or the size she
// asked for.
TEST_P(PipeBreak, ABlockedCallReturnsWhatItGotSoonAfterTheBreak) {
    const BreakCase& c = GetParam();
    size_t got = 0;
    uint32_t returned_at = 0;
    uint32_t broke_at = 0;
    sim_test::run([&] {
        PipeSideBundle pipe = pipe_alloc(c.capacity, 1);
        // The closure holds pipe and broke_at by reference, so both have to outlive Bob's thread.
        sim_test::spawn("Bob", 16, [&] { broke_at = c.bob(pipe.bobs_side); });
        got = c.alice(pipe.alices_side);
        returned_at = teko_get_tick();
        // Gives Bob time to finish before the pipe and the captured variables go away. His longest
        // script ends at tick 350, while Alice returns at 50 or later there and then waits 500
        // more. It also lets him store broke_at, which is only written when his function returns.
        sim_test::advance_ms(500);
        pipe_free(pipe.alices_side);
    });
    EXPECT_EQ(c.expected, got);
    // Zero switches the timing check off, for cases in which no blocked call is ended by a break.
    if(broke_at) {
        EXPECT_GE(returned_at, broke_at);
        EXPECT_LE(returned_at, broke_at + 100) << "a broken pipe is noticed within the check period";
    }
}

// Asks for more than Bob sends in the cases that use it (4 or 3 bytes), so the request is never
// filled and only the break can end the wait.
size_t receive_10(PipeSide* side) {
    char buffer[10];
    return pipe_receive(side, buffer, sizeof buffer);
}

// Sends more than the 8 byte buffer of its cases holds, so the call has to block after the first 8
// bytes until someone reads or the pipe breaks.
size_t send_20(PipeSide* side) {
    return pipe_send(side, "0123456789abcdefghij", 20);
}

INSTANTIATE_TEST_SUITE_P(Cases, PipeBreak,
                         ::testing::Values(BreakCase{"ReceiveOfTenGetsTheFourSentBeforeTheFree", 16, receive_10,
                                                     [](PipeSide* bob) {
                                                         // The delays of 10 and 40 add up to the returned 50.
                                                         // The four bytes arrive at 10 but do not satisfy a
                                                         // request for ten, so Alice keeps waiting until the
                                                         // free and then returns 4.
                                                         teko_delay_tick(10);
                                                         pipe_send(bob, "abcd", 4);
                                                         teko_delay_tick(40);
                                                         pipe_free(bob);
                                                         return 50u;
                                                     },
                                                     4},
                                           BreakCase{"ReceiveEndsOnClose", 16, receive_10,
                                                     [](PipeSide* bob) {
                                                         teko_delay_tick(10);
                                                         pipe_send(bob, "abc", 3);
                                                         teko_delay_tick(40);
                                                         pipe_close(bob);
                                                         // Keeps Bob's side allocated until tick 350, well
                                                         // past the latest return allowed to Alice (150).
                                                         // This way the close alone must wake her, not the
                                                         // free that follows.
                                                         teko_delay_tick(300);
                                                         pipe_free(bob);
                                                         // The tick of the close, 10 + 40, not that of the
                                                         // later free.
                                                         return 50u;
                                                     },
                                                     3},
                                           BreakCase{"SendIntoAFullBufferWhoseReaderLeft", 8, send_20,
                                                     [](PipeSide* bob) {
                                                         // Nobody reads, so 8 of the 20 bytes fit and the
                                                         // other 12 wait. The free at tick 50 ends the send,
                                                         // which reports the 8 already stored.
                                                         teko_delay_tick(50);
                                                         pipe_free(bob);
                                                         return 50u;
                                                     },
                                                     8},
                                           BreakCase{"DataSentBeforeTheBreakIsStillReceived", 16,
                                                     [](PipeSide* alice) {
                                                         // Lets Bob send and free first, so that the receive
                                                         // starts on a pipe that is already broken but still
                                                         // holds five bytes.
                                                         teko_delay_tick(20);
                                                         char buffer[5];
                                                         return pipe_receive(alice, buffer, sizeof buffer);
                                                     },
                                                     [](PipeSide* bob) {
                                                         pipe_send(bob, "hello", 5);
                                                         pipe_free(bob);
                                                         // The break comes before Alice's call, so there is
                                                         // no wait to measure and the timing check is
                                                         // skipped.
                                                         return 0u;
                                                     },
                                                     5},
                                           BreakCase{"SendLargerThanTheBufferCompletesWhileReadAlong", 8, send_20,
                                                     [](PipeSide* bob) {
                                                         char buffer[20];
                                                         size_t got = 0;
                                                         // Each round takes 4 bytes and so makes room for 4
                                                         // more from Alice's blocked send; got runs 4, 8, 12,
                                                         // 16, 20, and the loop ends after five rounds,
                                                         // around tick 25.
                                                         while(got < 20) {
                                                             teko_delay_tick(5);
                                                             got += pipe_receive(bob, buffer + got, 4);
                                                         }
                                                         // Checks the content as well as the count: the bytes
                                                         // must keep their order although they pass through
                                                         // an 8 byte buffer in pieces.
                                                         EXPECT_EQ(0, memcmp(buffer, "0123456789abcdefghij", 20));
                                                         pipe_free(bob);
                                                         return 0u;
                                                     },
                                                     20}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- state, and freeing in either order ----

struct StateCase {
    const char* name;
    // The nulling matters: the test body uses a null pointer as the sign that this side is gone
    // and must be neither queried nor freed again.
    std::function<void(PipeSideBundle&)> act; // may free a side and null it
    // Not compared when act has freed this side; the same holds for bob.
    PipeState alice;
    PipeState bob;
};

class PipeStateAfter : public Pipe, public ::testing::WithParamInterface<StateCase> {};

// Applies one action to a fresh pipe, then asks each remaining side for its state and frees it.
// Over the cases, Alice goes first or Bob goes first, which covers both orders of release.
TEST_P(PipeStateAfter, BothSidesReadTheSameState) {
    const StateCase& c = GetParam();
    sim_test::run([&] {
#if !defined(TEKO_LIBC_HEAP)
        // Has to be read before the allocation, since the same figure is expected again once both
        // sides are gone.
        const size_t free_before = memmgr_get_free_heap();
#endif
        PipeSideBundle pipe = pipe_alloc(8, 1);
        c.act(pipe);
        if(pipe.alices_side) {
            EXPECT_EQ(c.alice, pipe_state(pipe.alices_side));
        }
        if(pipe.bobs_side) {
            EXPECT_EQ(c.bob, pipe_state(pipe.bobs_side));
        }
        // A close does not free anything, so after ClosedByBob both pointers are still set and
        // both sides are released here.
        if(pipe.alices_side) pipe_free(pipe.alices_side);
        if(pipe.bobs_side) pipe_free(pipe.bobs_side);
#if !defined(TEKO_LIBC_HEAP)
        EXPECT_EQ(free_before, memmgr_get_free_heap()) << "every part of the pipe is released once";
#endif
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, PipeStateAfter,
                         ::testing::Values(StateCase{"Fresh", [](PipeSideBundle&) {}, PipeStateOpen, PipeStateOpen},
                                           StateCase{"AliceFreed",
                                                     [](PipeSideBundle& p) {
                                                         pipe_free(p.alices_side);
                                                         p.alices_side = nullptr;
                                                     },
                                                     PipeStateBroken, PipeStateBroken},
                                           StateCase{"BobFreed",
                                                     [](PipeSideBundle& p) {
                                                         pipe_free(p.bobs_side);
                                                         p.bobs_side = nullptr;
                                                     },
                                                     PipeStateBroken, PipeStateBroken},
                                           StateCase{"ClosedByBob", [](PipeSideBundle& p) { pipe_close(p.bobs_side); },
                                                     PipeStateBroken, PipeStateBroken}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pipe, EachDirectionHasItsReceiversSettings) {
    sim_test::run([] {
        // The first settings belong to the buffer Alice receives from, the second to Bob's. Room
        // is therefore reported from the far buffer: Alice sees 16 places to send into, Bob sees
        // 4. Waiting bytes are reported from the side's own buffer, so Alice's 3 bytes show up at
        // Bob's end only.
        PipeSideBundle pipe = pipe_alloc_ex({4, 1}, {16, 1});
        EXPECT_EQ(16u, pipe_spaces_available(pipe.alices_side)) << "Alice sends into Bob's buffer";
        EXPECT_EQ(4u, pipe_spaces_available(pipe.bobs_side));
        pipe_send(pipe.alices_side, "xyz", 3);
        EXPECT_EQ(3u, pipe_bytes_available(pipe.bobs_side));
        EXPECT_EQ(0u, pipe_bytes_available(pipe.alices_side));
        pipe_free(pipe.bobs_side);
        pipe_free(pipe.alices_side);
    });
}

// ---- a thread's standard input and output ----

TEST_F(Pipe, AsStdioCarriesPrintfAndBlocksReadsUntilDataOrBreak) {
    std::string printed;
    struct Read {
        size_t count = 0;
        std::string text;
        uint32_t at = 0;
    } read;
    on_thread([&] {
        PipeSideBundle pipe = pipe_alloc(64, 1);
        PipeSide* far = pipe.bobs_side;
        // The far pointer is copied, while printed is held by reference and lives in the test body
        // outside the thread.
        sim_test::spawn("Transport", 16, [&printed, far] {
            char buffer[32] = {};
            teko_delay_tick(5);
            // Asks for no more than is already waiting. A plain request for 32 bytes would block
            // after the 9 bytes of the printed line until the pipe broke.
            const size_t got = pipe_receive(far, buffer, std::min(sizeof buffer, pipe_bytes_available(far)));
            printed.assign(buffer, got);
            teko_delay_tick(30);
            // Sent at about tick 35. Three bytes do not fill the reader's request for ten, so the
            // read stays blocked until the free at about 65.
            pipe_send(far, "abc", 3);
            teko_delay_tick(30);
            pipe_free(far);
        });
        pipe_install_as_stdio(pipe.alices_side);
        printf("value %d\n", 42);
        char buffer[10] = {};
        // The timeout of the caller is not used: the read waits for the bytes or the break.
        read.count = teko_thread_stdin_read(buffer, sizeof buffer, 0);
        read.text.assign(buffer, read.count);
        read.at = teko_get_tick();
        // Both callbacks are removed before the side they lead to is freed, so that later output
        // or input of this thread cannot reach it.
        teko_thread_set_stdout_callback(nullptr, nullptr);
        teko_thread_set_stdin_callback(nullptr, nullptr);
        pipe_free(pipe.alices_side);
    });
    EXPECT_EQ("value 42\n", printed);
    EXPECT_EQ(3u, read.count);
    EXPECT_EQ("abc", read.text);
    // The free comes at 5 + 30 + 30 = 65, so a return before 60 would mean that the read ended on
    // the data at 35 or on its zero timeout. The upper limit leaves time for the break to be
    // noticed.
    EXPECT_GE(read.at, 60u);
    EXPECT_LE(read.at, 160u);
}

// ---- event-loop callbacks ----

TEST_F(Pipe, EventLoopCallbacksTellOfDataRoomAndBreak) {
    struct Seen {
        TekoEventLoop* loop = nullptr;
        std::vector<std::string> events;
    } seen;
    on_thread([&] {
        TekoEventLoop* loop = teko_event_loop_alloc();
        seen.loop = loop;
        PipeSideBundle pipe = pipe_alloc(4, 1);
        PipeSide* alice = pipe.alices_side;
        PipeSide* bob = pipe.bobs_side;
        // Fills Bob's buffer beforehand, so there is no room to report until he reads two bytes at
        // tick 30.
        ASSERT_EQ(4u, pipe_send(alice, "full", 4));

        pipe_attach_to_event_loop(alice, loop);
        // The callbacks are captureless lambdas, so the shared record reaches them only through
        // this context pointer.
        pipe_set_callback_context(alice, &seen);
        pipe_set_data_arrived_callback(
            alice,
            [](PipeSide* side, void* context) {
                // Larger than the pipe's capacity of 4, so the available count always fits.
                char buffer[8];
                const size_t got = pipe_receive(side, buffer, pipe_bytes_available(side));
                static_cast<Seen*>(context)->events.push_back("data " + std::string(buffer, got) + " @" +
                                                              std::to_string(teko_get_tick()));
            },
            TekoEventLoopEvent(0));
        pipe_set_space_freed_callback(
            alice,
            [](PipeSide* side, void* context) {
                static_cast<Seen*>(context)->events.push_back("room " + std::to_string(pipe_spaces_available(side)) +
                                                              " @" + std::to_string(teko_get_tick()));
            },
            TekoEventLoopEventFlagEdge);
        pipe_set_broken_callback(
            alice,
            [](PipeSide*, void* context) {
                auto* s = static_cast<Seen*>(context);
                s->events.push_back("broken @" + std::to_string(teko_get_tick()));
                // The break is the last event expected, and this stop is what lets
                // teko_event_loop_run return.
                teko_event_loop_stop(s->loop);
            },
            TekoEventLoopEvent(0));

        sim_test::spawn("Bob", 16, [bob] {
            teko_delay_tick(10);
            pipe_send(bob, "hi", 2);
            teko_delay_tick(20);
            char buffer[2];
            pipe_receive(bob, buffer, 2);
            teko_delay_tick(20);
            pipe_free(bob);
        });
        teko_event_loop_run(loop);

        // Order matters: a side still attached may not be freed, and the loop has to exist until
        // the side has let go of it.
        pipe_detach_from_event_loop(alice);
        pipe_free(alice);
        teko_event_loop_free(loop);
    });
    EXPECT_EQ((std::vector<std::string>{"data hi @10", "room 2 @30", "broken @50"}), seen.events);
}

TEST_F(Pipe, ABrokenCallbackSetOnAnAlreadyBrokenPipeRunsAtOnce) {
    int calls = 0;
    on_thread([&] {
        TekoEventLoop* loop = teko_event_loop_alloc();
        PipeSideBundle pipe = pipe_alloc(4, 1);
        // Breaks the pipe before Bob has a loop or a callback, so no later change of state is left
        // to trigger the event.
        pipe_free(pipe.alices_side);
        PipeSide* bob = pipe.bobs_side;
        pipe_attach_to_event_loop(bob, loop);
        pipe_set_callback_context(bob, &calls);
        pipe_set_broken_callback(
            bob, [](PipeSide*, void* context) { ++*static_cast<int*>(context); }, TekoEventLoopEventFlagOnce);
        // The loop is stopped by this pended call and not by the broken callback. If the callback
        // never ran, the test would end with a count of 0 instead of hanging.
        teko_event_loop_pend_callback(
            loop, [](void* l) { teko_event_loop_stop(static_cast<TekoEventLoop*>(l)); }, loop);
        teko_event_loop_run(loop);
        pipe_detach_from_event_loop(bob);
        pipe_free(bob);
        teko_event_loop_free(loop);
    });
    // Zero would mean that the earlier break was missed, two or more that the once flag was not
    // respected.
    EXPECT_EQ(1, calls);
}

// ---- misuse ----

void ignore(PipeSide*, void*) {}

struct MisuseCase {
    const char* name;
    std::function<void(TekoEventLoop*, PipeSideBundle)> body;
};

class PipeMisuse : public Pipe, public ::testing::WithParamInterface<MisuseCase> {};

// Gives each body a new loop and pipe and expects the text of a failed check. The match does not
// tell which call failed, so a body should hold valid setup followed by one wrong call. Nothing is
// released, as the body is not meant to return.
TEST_P(PipeMisuse, IsFatal) {
    auto body = GetParam().body;
    EXPECT_CRASH(on_thread([body] { body(teko_event_loop_alloc(), pipe_alloc(4, 1)); }), "teko_check failed");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PipeMisuse,
    ::testing::Values(MisuseCase{"DataCallbackWithTheInFlag",
                                 [](TekoEventLoop* loop, PipeSideBundle p) {
                                     pipe_attach_to_event_loop(p.alices_side, loop);
                                     // The last argument takes modifiers such as edge or once, or
                                     // 0; naming a direction event there is refused.
                                     pipe_set_data_arrived_callback(p.alices_side, ignore, TekoEventLoopEventIn);
                                 }},
                      MisuseCase{"CallbackWithoutALoop",
                                 [](TekoEventLoop*, PipeSideBundle p) {
                                     pipe_set_broken_callback(p.alices_side, ignore, TekoEventLoopEvent(0));
                                 }},
                      MisuseCase{"AttachedTwice",
                                 [](TekoEventLoop* loop, PipeSideBundle p) {
                                     pipe_attach_to_event_loop(p.alices_side, loop);
                                     // Only this second call is the wrong one; the first is needed
                                     // to get the side attached.
                                     pipe_attach_to_event_loop(p.alices_side, loop);
                                 }},
                      MisuseCase{
                          "AttachToNoLoop",
                          [](TekoEventLoop*, PipeSideBundle p) { pipe_attach_to_event_loop(p.alices_side, nullptr); }},
                      MisuseCase{"DetachWhenNotAttached",
                                 [](TekoEventLoop*, PipeSideBundle p) { pipe_detach_from_event_loop(p.bobs_side); }},
                      MisuseCase{"FreeWhileAttached",
                                 [](TekoEventLoop* loop, PipeSideBundle p) {
                                     pipe_attach_to_event_loop(p.bobs_side, loop);
                                     // The attached side must first be detached, as the event-loop
                                     // tests above do.
                                     pipe_free(p.bobs_side);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
