// The block allocator on private regions: block arithmetic, splits, merging, realloc and calloc rules.
#include <core/memmgr_heap_blocks.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The crash report goes to the console on standard output; a death test reads standard error.
void console_to_stderr() {
    // Text still in the stdio buffer has to leave through the old descriptor first; after the
    // switch it would come out on standard error, mixed with the report the death test matches.
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

using teko_heap::BlockHeap;

// One entry of the free list as the tests compare it. The offset is that of the block's header
// from the start of the region, and the size counts the header too, so a payload starts 8 bytes
// after the offset.
struct FreeBlock {
    size_t offset;
    size_t size;
    bool operator==(const FreeBlock&) const = default;
};

// GoogleTest uses this operator to print the entries when two lists differ; without it a failure
// would show raw bytes.
std::ostream& operator<<(std::ostream& out, const FreeBlock& block) {
    return out << "{" << block.offset << ", " << block.size << "}";
}

constexpr size_t kRegionSize = 1024;

// Gives each test its own region and a heap freshly set up over it. The region is 8-byte aligned,
// so the first block starts at offset 0 and the offsets in the tests can be worked out by hand.
class HeapBlocks : public ::testing::Test {
  protected:
    void SetUp() override { heap.init(region, kRegionSize); }

    // Turns the heap's walk over its free blocks into a list of offsets and sizes. The order of
    // the walk is kept, so the expected lists in the tests also demand that free blocks come in
    // address order.
    std::vector<FreeBlock> free_blocks() {
        std::vector<FreeBlock> blocks;
        heap.for_each_free_block([&](void* header, size_t size) {
            blocks.push_back({size_t(static_cast<uint8_t*>(header) - region), size});
        });
        return blocks;
    }
    // Takes a payload pointer, not a header: the block at offset 0 yields 8.
    size_t offset_of(void* pointer) { return size_t(static_cast<uint8_t*>(pointer) - region); }

    alignas(8) uint8_t region[kRegionSize];
    BlockHeap heap;
};

// The whole region less the 8-byte end marker is one free block at first.
constexpr size_t kInitialFree = kRegionSize - 8;

// A block is the request plus 8 header bytes, rounded up to a multiple of 8. A request of 9 gives
// 17 and so 24; a request of 8 gives exactly 16; 100 gives 108 and so 112.
TEST_F(HeapBlocks, BlockSizesFollowTheEightByteHeaderAndAlignment) {
    const std::pair<size_t, size_t> cases[] = {{1, 16}, {7, 16}, {8, 16}, {9, 24}, {16, 24}, {17, 32}, {100, 112}};
    for(auto [request, block] : cases) {
        size_t before = heap.free_bytes();
        void* pointer = heap.malloc(request);
        EXPECT_EQ(block, before - heap.free_bytes()) << "malloc(" << request << ")";
        EXPECT_EQ(block - 8, BlockHeap::usable_size(pointer)) << "malloc(" << request << ")";
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pointer) % 8);
        heap.free(pointer);
        // Releasing must give back the full block, which also means that each row starts from the
        // same single free block.
        EXPECT_EQ(before, heap.free_bytes());
    }
    // Zero is the answer for a request that has no valid block size, whether it is empty or has
    // bit 31 set.
    EXPECT_EQ(0u, BlockHeap::block_size_for(0));
    EXPECT_EQ(0u, BlockHeap::block_size_for(0x80000000u));
}

// The start is rounded up to 8 and the end marker is placed at the last aligned spot with 8 bytes
// left behind it. For offset 3 and size 4000 the end is 4003; less 8 is 3995, rounded down to
// 3992; the first block starts at 8, which leaves 3984 free.
TEST(HeapBlocksRegion, RegionIsAlignedAndEndsWithTheMarker) {
    alignas(8) static uint8_t buffer[4096];
    struct Case {
        size_t offset;
        size_t size;
        size_t first_block; // offset of the first block from `buffer`
        size_t free;
    };
    const Case cases[] = {{0, 4096, 0, 4088}, {3, 4000, 8, 3984}, {8, 4001, 8, 3992}, {1, 4095, 8, 4080}};
    for(const auto& c : cases) {
        // All rows share one buffer that still holds the previous row's headers, so init has to
        // build its state without relying on the old contents.
        BlockHeap heap;
        heap.init(buffer + c.offset, c.size);
        EXPECT_EQ(c.free, heap.free_bytes()) << "offset " << c.offset << " size " << c.size;
        EXPECT_EQ(c.free, heap.minimum_ever_free_bytes());
        EXPECT_EQ(c.free, heap.max_free_block());
        // The region size is reported as passed in, before alignment and the end marker take their
        // share.
        EXPECT_EQ(c.size, heap.region_size());
        void* first = heap.malloc(1);
        EXPECT_EQ(c.first_block + 8, size_t(static_cast<uint8_t*>(first) - buffer));
    }
}

// A free block of 40 bytes in front of the rest of the region, kept apart by an allocated guard.
class HeapBlocksHole : public HeapBlocks {
  protected:
    // Builds the layout that the split cases start from: a 40-byte hole at 0, a 16-byte guard at
    // 40 and the tail of 960 bytes at 56. Without the guard, the freed hole would merge with the
    // tail.
    void SetUp() override {
        HeapBlocks::SetUp();
        hole = heap.malloc(32); // 40-byte block at offset 0
        guard = heap.malloc(8); // offset 40
        heap.free(hole);
        // A fatal failure here keeps the test body from running on a layout its expected offsets
        // don't fit.
        ASSERT_EQ((std::vector<FreeBlock>{{0, 40}, {56, kInitialFree - 56}}), free_blocks());
    }
    void* hole = nullptr;
    void* guard = nullptr;
};

// A remainder of 16 bytes or less stays with the allocated block, so the caller takes more than
// was computed. In the 40-byte hole, a 24-byte block leaves 16 and takes all 40, while a 16-byte
// block leaves 24, which becomes a free block at offset 16.
TEST_F(HeapBlocksHole, SplitsOnlyWhenMoreThanSixteenBytesRemain) {
    struct Case {
        size_t request;
        size_t taken;
        std::vector<FreeBlock> after;
    };
    const Case cases[] = {
        {16, 40, {{56, kInitialFree - 56}}}, // 24-byte block leaves 16: not split
        {17, 40, {{56, kInitialFree - 56}}}, // 32 leaves 8
        {8, 16, {{16, 24}, {56, kInitialFree - 56}}}, // 16 leaves 24: split
        {1, 16, {{16, 24}, {56, kInitialFree - 56}}},
        {32, 40, {{56, kInitialFree - 56}}}, // exact fit
        {33, 48, {{0, 40}, {104, kInitialFree - 104}}}, // too big for the hole: next fit further on
    };
    for(const auto& c : cases) {
        size_t before = heap.free_bytes();
        void* pointer = heap.malloc(c.request);
        // Measured from the free total, so an unsplit remainder counts as taken.
        EXPECT_EQ(c.taken, before - heap.free_bytes()) << "malloc(" << c.request << ")";
        EXPECT_EQ(c.after, free_blocks()) << "malloc(" << c.request << ")";
        heap.free(pointer);
        // The release must rejoin a split-off piece: for a request of 8, the 16 bytes at 0 and the
        // 24 at 16 become the 40-byte hole again. The next row depends on it.
        EXPECT_EQ((std::vector<FreeBlock>{{0, 40}, {56, kInitialFree - 56}}), free_blocks());
    }
}

TEST_F(HeapBlocks, FirstFitTakesTheLowestBlockThatIsLargeEnough) {
    void* a = heap.malloc(32); // 40 bytes at 0
    heap.malloc(8); // guard at 40
    void* b = heap.malloc(16); // 24 bytes at 56
    heap.malloc(8); // guard at 80
    heap.free(a);
    heap.free(b);
    ASSERT_EQ((std::vector<FreeBlock>{{0, 40}, {56, 24}, {96, kInitialFree - 96}}), free_blocks());
    // The later hole would fit exactly; the first one that is large enough wins (and is not split).
    void* p = heap.malloc(16);
    // Header at 0 plus 8. Taking the exact fit at 56 would have given 64.
    EXPECT_EQ(8u, offset_of(p));
    // The request needs 24 of the 40 bytes, and the 16 left over are too few to split off, so the
    // first hole vanishes from the list entirely.
    EXPECT_EQ((std::vector<FreeBlock>{{56, 24}, {96, kInitialFree - 96}}), free_blocks());
}

TEST_F(HeapBlocks, NeighboursMergeWhateverTheOrderOfRelease) {
    // The order must start sorted, because next_permutation stops after the last arrangement in
    // sorted order; from here it covers all six.
    std::vector<int> order = {0, 1, 2};
    do {
        void* blocks[3] = {heap.malloc(8), heap.malloc(24), heap.malloc(40)}; // 16 + 32 + 48 bytes
        void* guard = heap.malloc(8);
        // The orders exercise merging with the block before, the block after and both at once: in
        // order 0, 2, 1 the middle block closes the gap between two free neighbours.
        for(int index : order) heap.free(blocks[index]);
        EXPECT_EQ((std::vector<FreeBlock>{{0, 96}, {112, kInitialFree - 112}}), free_blocks())
            << "order " << order[0] << order[1] << order[2];
        // With the guard gone, the 96-byte hole, the guard and the tail must become one block
        // again, so the next order gets the same addresses.
        heap.free(guard);
        EXPECT_EQ((std::vector<FreeBlock>{{0, kInitialFree}}), free_blocks());
    } while(std::next_permutation(order.begin(), order.end()));
}

TEST_F(HeapBlocks, ReleaseClearsAndAllocationIsZeroFilled) {
    auto* bytes = static_cast<uint8_t*>(heap.malloc(64));
    std::memset(bytes, 0xAB, 64);
    heap.free(bytes);
    // Reads memory that has been released, which works because the region is the fixture's own
    // array. All 64 payload bytes must be zero, so the free block's bookkeeping may not leave
    // traces behind its 8-byte header.
    EXPECT_TRUE(std::all_of(bytes, bytes + 64, [](uint8_t b) { return b == 0; })) << "freed data not cleared";
    // Reused memory that was dirtied behind the allocator's back still comes back zero.
    std::memset(bytes, 0xCD, 64);
    auto* again = static_cast<uint8_t*>(heap.malloc(64));
    // The zero check below says something about dirtied memory only if the same block comes back.
    ASSERT_EQ(bytes, again);
    EXPECT_TRUE(std::all_of(again, again + 64, [](uint8_t b) { return b == 0; }));
}

TEST_F(HeapBlocks, ReallocCopiesTheOldUsableBytesAndZeroesTheRest) {
    auto* old_block = static_cast<uint8_t*>(heap.malloc(10)); // 16 usable bytes
    // Fills all 16 usable bytes although only 10 were asked for: the block is 10 + 8 rounded up to
    // 24, and realloc copies by the old block's usable size.
    std::memset(old_block, 0x5A, 16);
    auto* grown = static_cast<uint8_t*>(heap.realloc(old_block, 100));
    ASSERT_NE(old_block, grown) << "the block always moves";
    EXPECT_TRUE(std::all_of(grown, grown + 16, [](uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(std::all_of(grown + 16, grown + 100, [](uint8_t b) { return b == 0; }));
    EXPECT_FALSE(BlockHeap::is_allocated(old_block));

    auto* shrunk = static_cast<uint8_t*>(heap.realloc(grown, 4));
    EXPECT_TRUE(std::all_of(shrunk, shrunk + 4, [](uint8_t b) { return b == 0x5A; }));
    // The copy stops at the 4 bytes requested, although the block has room for more; the bytes
    // after them must be zero and not the old pattern.
    EXPECT_TRUE(std::all_of(shrunk + 4, shrunk + 8, [](uint8_t b) { return b == 0; }));

    size_t before = heap.free_bytes();
    EXPECT_EQ(nullptr, heap.realloc(shrunk, 0));
    // The request of 4 needs a 16-byte block, but the hole left by the first move has 24, and a
    // remainder of 8 is not split off. Releasing it therefore returns 24.
    EXPECT_EQ(before + 24, heap.free_bytes()); // it had taken a whole 24-byte hole

    // A null pointer makes realloc act as malloc: 9 + 8 rounds up to 24. The exact free total also
    // shows that the earlier moves left nothing allocated.
    void* fresh = heap.realloc(nullptr, 9);
    EXPECT_EQ(kInitialFree - 24, heap.free_bytes());
    heap.free(fresh);
    // Null with size zero returns null, whereas malloc(0) is fatal.
    EXPECT_EQ(nullptr, heap.realloc(nullptr, 0));
    EXPECT_EQ(kInitialFree, heap.free_bytes());
}

// The product is limited to 32 bits even where size_t is wider: 0x10000 times 0x10000 is 2 to the
// 32nd and must fail, and so must a count that alone exceeds 32 bits. The second row overflows
// size_t itself. These cases return null, unlike an oversized malloc, which is fatal.
TEST_F(HeapBlocks, CallocOverflowGivesNullWithoutAllocating) {
    struct Case {
        size_t count;
        size_t size;
        bool null;
    };
    const Case cases[] = {
        {0x10000, 0x10000, true}, {SIZE_MAX / 2, 3, true}, {0x100000000ull, 1, true}, {3, 5, false}, {1, 1, false},
        {100, 8, false}};
    for(const auto& c : cases) {
        size_t before = heap.free_bytes();
        void* pointer = heap.calloc(c.count, c.size);
        EXPECT_EQ(c.null, pointer == nullptr) << c.count << " x " << c.size;
        if(pointer) {
            EXPECT_EQ(BlockHeap::block_size_for(c.count * c.size), before - heap.free_bytes());
            heap.free(pointer);
        } else {
            EXPECT_EQ(before, heap.free_bytes());
        }
    }
}

// The five requests take blocks of 112, 16, 312, 72 and 16 bytes, 528 in all, which leaves 488 of
// 1016. The low-water mark must stay at 488 when later releases raise the free total to 912.
TEST_F(HeapBlocks, FiguresTrackTheLowestPoint) {
    std::vector<void*> blocks;
    for(size_t size : {100, 7, 300, 64, 1}) {
        blocks.push_back(heap.malloc(size));
        EXPECT_LE(heap.minimum_ever_free_bytes(), heap.free_bytes());
    }
    size_t lowest = heap.free_bytes();
    EXPECT_EQ(lowest, heap.minimum_ever_free_bytes());
    heap.free(blocks[0]);
    heap.free(blocks[2]);
    EXPECT_EQ(lowest, heap.minimum_ever_free_bytes());
    EXPECT_EQ(lowest + 112 + 312, heap.free_bytes());
    // Largest free block: the tail, or the merged hole once it is bigger.
    EXPECT_EQ(kInitialFree - (112 + 16 + 312 + 72 + 16), heap.max_free_block());
    // The second free entry is the released 312-byte block at offset 128; allocated neighbours
    // keep it apart from the first hole and from the tail of 488.
    EXPECT_EQ(312u, free_blocks()[1].size);
}

// Records what the hooks are told during one malloc, one realloc and one free. Both reporting
// hooks must run between suspend and resume, and the suspension must not nest, not even in
// realloc, which allocates and releases in one call.
TEST_F(HeapBlocks, HooksSeeEveryBlockUnderTheSuspension) {
    struct Log {
        int depth = 0;
        int max_depth = 0;
        std::vector<std::pair<void*, size_t>> allocated, released;
    } log;
    teko_heap::BlockHooks hooks;
    hooks.context = &log;
    hooks.suspend = [](void* context) {
        auto* l = static_cast<Log*>(context);
        l->max_depth = std::max(l->max_depth, ++l->depth);
    };
    hooks.resume = [](void* context) { static_cast<Log*>(context)->depth--; };
    hooks.on_allocate = [](void* pointer, size_t size, void* context) {
        auto* l = static_cast<Log*>(context);
        EXPECT_EQ(1, l->depth);
        l->allocated.push_back({pointer, size});
    };
    hooks.on_release = [](void* pointer, size_t size, void* context) {
        auto* l = static_cast<Log*>(context);
        EXPECT_EQ(1, l->depth);
        l->released.push_back({pointer, size});
    };
    heap.set_hooks(hooks);
    void* a = heap.malloc(9);
    // The move shows up as an allocation of the new block and a release of the old one. The sizes
    // reported are whole blocks: 9 gives 24 and 20 gives 32.
    void* b = heap.realloc(a, 20);
    heap.free(b);
    EXPECT_EQ(0, log.depth);
    EXPECT_EQ(1, log.max_depth);
    EXPECT_EQ((std::vector<std::pair<void*, size_t>>{{a, 24}, {b, 32}}), log.allocated);
    EXPECT_EQ((std::vector<std::pair<void*, size_t>>{{a, 24}, {b, 32}}), log.released);
}

// One misuse and the text it must die with. The message is a regular expression, hence the escaped
// brackets in the table.
struct FatalCase {
    const char* name;
    std::function<void(BlockHeap&)> call;
    const char* message;
};

TEST(HeapBlocksDeathTest, MisuseAndExhaustionAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    alignas(8) static uint8_t buffer[512];
    static uint8_t outside[64];
    // The 512-byte buffer holds 504 free bytes, so a request for 512 cannot fit even in an empty
    // heap. A calloc whose product is zero must end in the same message as malloc(0), not in a
    // null result.
    const FatalCase cases[] = {
        {"zero size", [](BlockHeap& h) { h.malloc(0); }, "malloc\\(0\\)"},
        {"calloc product zero", [](BlockHeap& h) { h.calloc(4, 0); }, "malloc\\(0\\)"},
        {"too large", [](BlockHeap& h) { h.malloc(512); }, "out of memory"},
        {"bit 31", [](BlockHeap& h) { h.malloc(0x80000000u); }, "out of memory"},
        {"exhausted",
         [](BlockHeap& h) {
             // Each round takes 112 bytes; four fit into 504, and the fifth finds only 56 left.
             for(;;) h.malloc(100);
         },
         "out of memory"},
        {"double free",
         [](BlockHeap& h) {
             void* p = h.malloc(8);
             h.free(p);
             h.free(p);
         },
         "FreeRTOS Assert"},
        {"inside a block",
         [](BlockHeap& h) {
             // The pointer is aligned and lies inside the region, so neither of those properties
             // gives it away; what precedes it is zero-filled payload, not a block header.
             auto* p = static_cast<uint8_t*>(h.malloc(64));
             h.free(p + 16);
         },
         "FreeRTOS Assert"},
        {"outside the region", [](BlockHeap& h) { h.free(outside + 8); }, "teko_assert failed"},
    };
    for(const auto& c : cases) {
        // The statement runs in a child process, so the redirected output and the ruined heap end
        // with it, and the next case starts over.
        EXPECT_DEATH(
            {
                console_to_stderr();
                BlockHeap heap;
                heap.init(buffer, sizeof(buffer));
                c.call(heap);
            },
            c.message)
            << c.name;
    }
}

} // namespace
