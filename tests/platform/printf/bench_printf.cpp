// The small formatter against the C library's on the conversions the firmware uses most.
#include <teko_printf.h>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Gives %p a real object to point at, the same one for both formatters.
char buffer_object;
void* const buffer_address = &buffer_object;

// Times one formatting call per iteration. DoNotOptimize marks the count and the text as used;
// without it the compiler could drop a call whose result nobody reads.
template <typename Format> void run(benchmark::State& state, Format format) {
    char buffer[128];
    for(auto _ : state) {
        int n = format(buffer, sizeof(buffer));
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
    }
}

// Defines and registers two benchmarks from one argument list, so both formatters get the same
// format and values and their timings can be compared directly. The names end in the same suffix.
#define FORMAT_PAIR(name, ...)                                                                                         \
    void BM_Ours_##name(benchmark::State& state) {                                                                     \
        run(state, [](char* b, size_t n) { return teko_printf_snprintf(b, n, __VA_ARGS__); });                         \
    }                                                                                                                  \
    void BM_Libc_##name(benchmark::State& state) {                                                                     \
        run(state, [](char* b, size_t n) { return std::snprintf(b, n, __VA_ARGS__); });                                \
    }                                                                                                                  \
    BENCHMARK(BM_Ours_##name);                                                                                         \
    BENCHMARK(BM_Libc_##name)

// A log header, a key/value line, hexadecimal dumps and the float conversions.
FORMAT_PAIR(LogHeader, "%lu %s[%s][%s] \033[0m", 123456ul, "\033[0;32m", "I", "Storage");
FORMAT_PAIR(KeyValue, "%-30s: %s\r\n", "firmware_version", "1.2.3");
FORMAT_PAIR(Hex, "%08lx %02x %p", 0xdeadbeeful, 0xab, static_cast<void*>(buffer_address));
FORMAT_PAIR(Fixed, "%.2f", 3.14159);
FORMAT_PAIR(Scientific, "%e", 6.02214076e23);
// The decimal exponent here is -4, the lowest at which %g still chooses fixed notation.
FORMAT_PAIR(General, "%g", 0.000123456);

} // namespace

BENCHMARK_MAIN();
