#include <datetime/datetime.h>
#include <datetime/tzutil.h>

#include <benchmark/benchmark.h>

namespace {

void BM_parse_timestamp(benchmark::State& state) {
    DateTime dt{};
    for(auto _ : state) {
        benchmark::DoNotOptimize(datetime_parse_timestamp("2026-06-01T10:00:00+02:00", &dt));
    }
}
BENCHMARK(BM_parse_timestamp);

void BM_format_timestamp(benchmark::State& state) {
    LocalTime local{};
    local.dt.date = {2026, 6, 1, 1};
    local.dt.time = {10, 0, 0};
    local.offset = {30, -4};
    char buf[DATETIME_TIMESTAMP_TEXT_SIZE];
    for(auto _ : state) {
        datetime_format_timestamp(&local, buf);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_format_timestamp);

// Arg 0: an instant inside a zone's explicit changes (binary search); 1: after them (yearly rule).
void BM_zone_offset(benchmark::State& state) {
    utz_zone_t zone;
    utz_get_zone_by_name("Adak", &zone);
    utz_datetime_t at{};
    at.date = state.range(0) == 0 ? utz_date_t{2003, 7, 1, 0} : utz_date_t{2026, 7, 1, 0};
    utz_offset_t offset;
    for(auto _ : state) {
        benchmark::DoNotOptimize(utz_get_current_offset(&zone, &at, &offset));
    }
}
BENCHMARK(BM_zone_offset)->Arg(0)->Arg(1);

void BM_lookup_last_name(benchmark::State& state) {
    utz_zone_t zone;
    for(auto _ : state) {
        benchmark::DoNotOptimize(utz_get_zone_by_name("Zhengzhou", &zone));
    }
}
BENCHMARK(BM_lookup_last_name);

void BM_compile_zone_list(benchmark::State& state) {
    DateTime at{};
    at.date = {2026, 7, 1, 0};
    for(auto _ : state) {
        TzutilTzInfoList list = tzutil_compile_zone_list(&at);
        benchmark::DoNotOptimize(list.entries);
        tzutil_info_list_free(&list);
    }
}
BENCHMARK(BM_compile_zone_list);

} // namespace

BENCHMARK_MAIN();
