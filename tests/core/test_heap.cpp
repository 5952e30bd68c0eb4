// The firmware heap as the system uses it: the allocation functions by context, the figures, the trace.
#include <core/check.h>
#include <core/memmgr.h>
#include <core/memmgr_heap.h>

#include <FreeRTOS.h>
#include <sim_context.h>
#include <sim_cpu.h>
#include <task.h>
#include <teko_hal_memory.h>

#include <gtest/gtest.h>
#include <sim_test.h>

#include <cstdio>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <malloc.h>

namespace {

// The crash report goes to the console on standard output; a death test reads standard error.
[[maybe_unused]] void console_to_stderr() {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

[[maybe_unused]] bool in_region(const void* pointer) {
    const TekoHalMemoryRegion* region = teko_hal_memory_get_region(0);
    auto address = reinterpret_cast<uintptr_t>(pointer);
    auto start = reinterpret_cast<uintptr_t>(region->start);
    return address >= start && address < start + region->size_bytes;
}

// Keeps the compiler from folding allocation pairs away.
void* volatile sink;
[[maybe_unused]] void* kept(void* pointer) {
    void* volatile copy = pointer;
    return copy;
}

TEST(Heap, FiguresOfTheRegion) {
    EXPECT_EQ(TEKO_HAL_MEMORY_REGION_DEFAULT_SIZE, memmgr_get_total_heap());
    EXPECT_EQ(memmgr_get_total_heap(), xPortGetTotalHeapSize());
    EXPECT_LE(memmgr_get_minimum_free_heap(), memmgr_get_free_heap());
    EXPECT_LE(memmgr_heap_get_max_free_block(), memmgr_get_free_heap());
    EXPECT_EQ(0u, memmgr_pool_get_free());
    EXPECT_EQ(0u, memmgr_pool_get_max_block());
}

#if !defined(TEKO_LIBC_HEAP)

TEST(Heap, TasksAllocateFromTheRegionAndOthersFromTheCLibrary) {
    void* host_block = std::malloc(32);
    EXPECT_FALSE(in_region(host_block));
    void* task_block = nullptr;
    size_t free_before = 0;
    sim_test::run([&] {
        free_before = memmgr_get_free_heap();
        task_block = std::malloc(9);
        EXPECT_TRUE(in_region(task_block));
        EXPECT_EQ(free_before - 24, memmgr_get_free_heap());
        // Releases follow the pointer: a host block freed on a task goes back to the C library.
        std::free(host_block);
        char* text = strdup("copied");
        EXPECT_TRUE(in_region(text));
        EXPECT_STREQ("copied", text);
        std::free(text);
    });
    // ... and a firmware block freed on the host goes back to the firmware heap.
    size_t before_free = memmgr_get_free_heap();
    std::free(task_block);
    EXPECT_EQ(before_free + 24, memmgr_get_free_heap());
}

TEST(Heap, TaskAllocationsAreZeroedAndFollowTheFatalRules) {
    sim_test::run([&] {
        EXPECT_EQ(nullptr, std::calloc(0x10000, 0x10000)) << "product beyond 32 bits";
        auto* bytes = static_cast<uint8_t*>(std::calloc(10, 10));
        for(int i = 0; i < 100; i++) ASSERT_EQ(0, bytes[i]);
        auto* grown = static_cast<uint8_t*>(std::realloc(bytes, 400));
        EXPECT_NE(bytes, grown);
        EXPECT_TRUE(in_region(grown));
        EXPECT_EQ(nullptr, std::realloc(grown, 0));

        void* aligned = nullptr;
        ASSERT_EQ(0, posix_memalign(&aligned, 64, 100));
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned) % 64);
        EXPECT_TRUE(in_region(aligned));
        std::memset(aligned, 0x11, 100);
        auto* moved = static_cast<uint8_t*>(std::realloc(aligned, 200));
        EXPECT_EQ(0x11, moved[99]);
        std::free(moved);
        void* page = aligned_alloc(4096, 10);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(page) % 4096);
        std::free(page);
        EXPECT_EQ(EINVAL, posix_memalign(&aligned, 3, 8));
    });
}

TEST(Heap, TryAllocationRefusesWhatTheHeapCannotHold) {
    sim_test::run([&] {
        size_t free_before = memmgr_get_free_heap();
        EXPECT_EQ(nullptr, memmgr_try_alloc(memmgr_get_total_heap() + 1));
        EXPECT_EQ(nullptr, memmgr_try_alloc(0));
        // Free bytes in two pieces are no block of their sum.
        void* low = memmgr_try_alloc(memmgr_heap_get_max_free_block() / 2);
        void* wall = memmgr_try_alloc(64);
        ASSERT_NE(nullptr, low);
        ASSERT_NE(nullptr, wall);
        std::free(low);
        EXPECT_EQ(nullptr, memmgr_try_alloc(memmgr_get_free_heap() - 256));
        EXPECT_EQ(free_before - memmgr_get_free_heap(), 72u) << "a refusal takes nothing";
        auto* bytes = static_cast<uint8_t*>(memmgr_try_alloc(100));
        ASSERT_NE(nullptr, bytes);
        EXPECT_TRUE(in_region(bytes));
        for(int i = 0; i < 100; i++) ASSERT_EQ(0, bytes[i]);
        std::free(bytes);
        std::free(wall);
        EXPECT_EQ(free_before, memmgr_get_free_heap());
    });
}

TEST(Heap, AllocationPairsLeaveTheFiguresWhereTheyWere) {
    sim_test::run([&] {
        size_t free_before = memmgr_get_free_heap();
        void* blocks[20];
        for(int i = 0; i < 20; i++) blocks[i] = kept(std::malloc(size_t(1 + i * 37)));
        EXPECT_LT(memmgr_get_free_heap(), free_before);
        EXPECT_LE(memmgr_get_minimum_free_heap(), memmgr_get_free_heap());
        for(int i = 0; i < 20; i += 2) std::free(blocks[i]);
        for(int i = 1; i < 20; i += 2) std::free(blocks[i]);
        EXPECT_EQ(free_before, memmgr_get_free_heap());
    });
}

TEST(Heap, TraceCountsWhatTheThreadStillHolds) {
    sim_test::run([&] {
        // Another thread allocates while this one is traced; it is created first so its own records stay out.
        sim_test::spawn("other", 15, [] { sink = std::malloc(64); });

        void* self = xTaskGetCurrentTaskHandle();
        EXPECT_EQ(SIZE_MAX, memmgr_heap_get_thread_memory(self)) << "no trace yet";
        memmgr_heap_enable_thread_trace(self);
        EXPECT_EQ(0u, memmgr_heap_get_thread_memory(self));
        void* a = kept(std::malloc(1)); // 16
        void* b = kept(std::malloc(9)); // 24
        void* c = kept(std::malloc(100)); // 112
        EXPECT_EQ(16u + 24u + 112u, memmgr_heap_get_thread_memory(self));
        std::free(b);
        EXPECT_EQ(16u + 112u, memmgr_heap_get_thread_memory(self));
        void* d = kept(std::realloc(a, 30)); // 40, the old 16 released
        EXPECT_EQ(40u + 112u, memmgr_heap_get_thread_memory(self));

        vTaskDelay(5); // the other thread allocates now
        ASSERT_NE(nullptr, sink);
        EXPECT_EQ(40u + 112u, memmgr_heap_get_thread_memory(self));
        std::free(sink);
        std::free(c);
        std::free(d);
        EXPECT_EQ(0u, memmgr_heap_get_thread_memory(self));
        memmgr_heap_disable_thread_trace(self);
        EXPECT_EQ(SIZE_MAX, memmgr_heap_get_thread_memory(self));
    });
}

TEST(Heap, FreeBlocksAreListedInAddressOrder) {
    // The listing goes to standard output, here the process's own, sent to a file without allocating.
    char path[] = "/tmp/heap_listing_XXXXXX";
    int file = mkstemp(path);
    ASSERT_GE(file, 0);
    char expected[64];
    size_t free_figure = 0;
    sim_test::run([&] {
        // A hole too small for the listing's own table, which the listing takes from the heap while it runs.
        void* a = kept(std::malloc(16));
        void* b = kept(std::malloc(8));
        std::snprintf(expected, sizeof(expected), "A %p S 24\r\n", static_cast<void*>(static_cast<uint8_t*>(a) - 8));
        std::free(a);
        std::fflush(stdout);
        int saved = dup(STDOUT_FILENO);
        dup2(file, STDOUT_FILENO);
        memmgr_heap_printf_free_blocks();
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        free_figure = memmgr_get_free_heap();
        std::free(b);
    });
    std::string listing(4096, '\0');
    listing.resize(size_t(pread(file, listing.data(), listing.size(), 0)));
    close(file);
    unlink(path);

    EXPECT_NE(std::string::npos, listing.find(expected)) << listing;
    // Every line has the form, addresses rise, and the sizes add up to the free figure.
    uintptr_t previous = 0;
    size_t total = 0;
    for(size_t at = 0; at < listing.size();) {
        size_t end = listing.find("\r\n", at);
        ASSERT_NE(std::string::npos, end) << listing;
        void* header = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(2, std::sscanf(listing.c_str() + at, "A %p S %lu", &header, &size)) << listing;
        EXPECT_GT(reinterpret_cast<uintptr_t>(header), previous);
        previous = reinterpret_cast<uintptr_t>(header);
        total += size;
        at = end + 2;
    }
    // The table of two entries (two 16-byte rows, a 40-byte block) was taken from the tail at the time.
    EXPECT_EQ(free_figure, total + 40);
}

struct FatalCase {
    const char* name;
    std::function<void()> call;
    const char* message;
};

void raise_and_wait(void (*handler)()) {
    constexpr uint32_t kIrq = 41;
    sim_test::set_irq(kIrq, handler, 6);
    sim_test::raise_irq(kIrq);
}

TEST(HeapDeathTest, FatalRulesOnTasksAndInInterrupts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FatalCase cases[] = {
        {"malloc(0)", [] { sink = std::malloc(0); }, "malloc\\(0\\)"},
        {"calloc product 0", [] { sink = std::calloc(0, 8); }, "malloc\\(0\\)"},
        {"exhaustion", [] { sink = std::malloc(memmgr_get_total_heap()); }, "out of memory"},
        {"double free",
         [] {
             void* p = kept(std::malloc(8));
             void* again = kept(p);
             std::free(p);
             std::free(again);
         },
         "FreeRTOS Assert"},
        {"strdup(null)",
         [] {
             const char* volatile none = nullptr;
             sink = strdup(none);
         },
         "teko_check failed"},
        {"second trace",
         [] {
             memmgr_heap_enable_thread_trace(xTaskGetCurrentTaskHandle());
             memmgr_heap_enable_thread_trace(xTaskGetCurrentTaskHandle());
         },
         "thread trace exists"},
        {"no trace to drop", [] { memmgr_heap_disable_thread_trace(xTaskGetCurrentTaskHandle()); }, "no thread trace"},
        {"malloc in an interrupt", [] { raise_and_wait([] { sink = std::malloc(8); }); }, "memmgt in ISR"},
        {"free in an interrupt",
         [] {
             sink = std::malloc(8);
             raise_and_wait([] { std::free(sink); });
         },
         "memmgt in ISR"},
    };
    for(const auto& c : cases) {
        EXPECT_DEATH((console_to_stderr(), sim_test::run(c.call)), c.message) << c.name;
    }
}

TEST(HeapDeathTest, CrashReportCarriesTheHeapFigures) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto churn = [] { std::free(kept(std::malloc(1000))); };
    // The child of the death test repeats this first run, so both reach the same figures.
    sim_test::run(churn);
    char expected[160];
    std::snprintf(expected, sizeof(expected),
                  "\r\n\t     heap total: 2251264\r\n\t      heap free: %zu\r\n\t heap watermark: %zu\r\n\n",
                  memmgr_get_free_heap(), memmgr_get_minimum_free_heap());
    EXPECT_DEATH(
        {
            console_to_stderr();
            sim_test::run([&] {
                churn();
                teko_crash("with figures");
            });
        },
        expected);
}

TEST(Heap, HostKeepsTheCLibraryRules) {
    void* zero = std::malloc(0); // allowed off the firmware
    std::free(zero);
    void* block = std::malloc(16);
    EXPECT_FALSE(in_region(block));
    EXPECT_GE(malloc_usable_size(block), 16u);
    std::free(block);
}

#endif

} // namespace
