/*
 * Checks the random driver against a simulated generator whose word sequence is fixed by its seed,
 * so expected values come from replaying the same seed. The driver's init takes the first word to
 * seed the C library, and later draws and buffer fills continue from the second. The count of
 * data-register reads shows how many words each call used up, also after injected errors.
 */
#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_random.h>

#include <sim_test.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class Random : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { teko_log_init(); }
    void SetUp() override {
        sim_rng_set_seed(1234);
        hal_test::power_on_models();
    }
};

// Restarts the generator from the given seed and returns the words that follow the one consumed by
// init. Equal seeds must therefore give equal vectors.
std::vector<uint32_t> draw(uint64_t seed, int count) {
    sim_rng_set_seed(seed);
    sim_rng_power_on();
    std::vector<uint32_t> words;
    sim_test::run([&] {
        teko_hal_random_init();
        for(int n = 0; n < count; n++) words.push_back(teko_hal_random_get());
    });
    return words;
}

TEST_F(Random, WordsFollowTheSimulatorsSeed) {
    auto first = draw(42, 8);
    EXPECT_EQ(first, draw(42, 8));
    EXPECT_NE(first, draw(43, 8));
}

TEST_F(Random, InitClocksTheGeneratorAndSeedsTheLibrary) {
    sim_test::LogCapture log;
    int library_first = 0;
    sim_test::run([&] {
        teko_hal_random_init();
        library_first = rand();
    });
    EXPECT_TRUE(teko_hal_bus_is_enabled(TekoHalBusRNG));
    EXPECT_EQ(SimRccKernelSourceHsi48, sim_rcc_kernel_get(SimRccKernelRng));
    EXPECT_TRUE(sim_rcc_osc_is_ready(SimRccOscHsi48));
    EXPECT_FALSE(sim_rng_is_enabled()) << "off between uses";
    // Init takes exactly one word, the one passed to srand.
    EXPECT_EQ(1u, sim_rng_get_reads());

    // srand got the first hardware word of this seed.
    sim_rng_set_seed(1234);
    sim_rng_power_on();
    sim_rng_enable(true);
    srand(sim_rng_read_data());
    EXPECT_EQ(library_first, rand());
    EXPECT_NE(std::string::npos, log.text().find("Init OK")) << log.text();
}

TEST_F(Random, FillUsesWholeWordsAndCutsTheLast) {
    uint8_t buffer[8];
    // A known filler, so bytes written past the requested length can be seen.
    std::memset(buffer, 0xEE, sizeof(buffer));
    uint32_t reads_before = 0;
    uint32_t reads_after = 0;
    sim_test::run([&] {
        teko_hal_random_init();
        reads_before = sim_rng_get_reads();
        teko_hal_random_fill_buf(buffer, 5);
        reads_after = sim_rng_get_reads();
    });
    // Five bytes take one whole word and one byte of a second, hence two reads.
    EXPECT_EQ(2u, reads_after - reads_before);

    sim_rng_set_seed(1234);
    sim_rng_power_on();
    sim_rng_enable(true);
    (void)sim_rng_read_data(); // the word init gave to srand
    // Elements of a braced list are evaluated left to right, so words[0] is the earlier word.
    uint32_t words[2] = {sim_rng_read_data(), sim_rng_read_data()};
    EXPECT_EQ(0, std::memcmp(buffer, words, 5));
    EXPECT_EQ(0xEE, buffer[5]);
    EXPECT_EQ(0xEE, buffer[7]);
}

TEST_F(Random, ErrorsAreClearedAndTheWaitGoesOn) {
    struct Case {
        const char* name;
        // A plain function pointer, so the simulator's injectors fit straight into the table.
        void (*inject)();
        uint32_t reads; // data-register reads the call makes
    };
    // After a clock error the one word returned is the only read. A seed error costs 12 further
    // reads, 13 in all.
    const Case cases[] = {
        {"clock error", sim_rng_inject_clock_error, 1},
        {"seed error", sim_rng_inject_seed_error, 13},
    };
    for(const Case& c : cases) {
        uint32_t reads = 0;
        uint32_t status = 0;
        sim_test::run([&] {
            teko_hal_random_init();
            // Injected after init, so the error meets the draw and not the seeding.
            c.inject();
            uint32_t before = sim_rng_get_reads();
            (void)teko_hal_random_get();
            reads = sim_rng_get_reads() - before;
            status = sim_rng_get_status();
        });
        EXPECT_EQ(c.reads, reads) << c.name;
        // Both the latched and the current error bits must be gone, or the next draw would start
        // with an old error.
        EXPECT_EQ(0u, status & (SIM_RNG_SR_CEIS | SIM_RNG_SR_SEIS | SIM_RNG_SR_CECS | SIM_RNG_SR_SECS)) << c.name;
    }
}

TEST_F(Random, EmptyFillsAreFatal) {
    // Static, so the captureless lambdas below can take its address. They need to stay captureless
    // to convert to function pointers.
    static uint8_t byte;
    struct Case {
        const char* name;
        void (*call)();
    };
    const Case cases[] = {
        {"null buffer", [] { teko_hal_random_fill_buf(nullptr, 4); }},
        {"zero length", [] { teko_hal_random_fill_buf(&byte, 0); }},
    };
    for(const Case& c : cases) {
        EXPECT_CRASH(sim_test::run([&] {
                         teko_hal_random_init();
                         c.call();
                     }),
                     "teko_check failed")
            << c.name;
    }
}

} // namespace
