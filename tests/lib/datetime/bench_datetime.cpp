/*
 * Measures timestamp parsing and formatting, zone offset lookup, zone lookup by name and building
 * the whole zone list, then times comparable work in the host C library. Inputs are prepared
 * before each timed loop where possible, and results go through DoNotOptimize so that the compiler
 * cannot drop the calls. The host zone benchmarks change the TZ variable of the whole process.
 */
#include <datetime/datetime.h>
#include <datetime/tzutil.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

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
    // Minutes first, then hours: -4 hours plus 30 minutes is -210 minutes, or -03:30.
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
        // Freed inside the loop because every round allocates a new list; the measured time
        // therefore includes the release.
        tzutil_info_list_free(&list);
    }
}
BENCHMARK(BM_compile_zone_list);

// The host C library doing the same, for reference: parsing and formatting the text, a zone's offset at an
// instant (its rules already loaded), and loading a zone by name.
void BM_HostParseTimestamp(benchmark::State& state) {
    struct tm tm {};
    for(auto _ : state) {
        benchmark::DoNotOptimize(strptime("2026-06-01T10:00:00+02:00", "%Y-%m-%dT%H:%M:%S%z", &tm));
    }
}
BENCHMARK(BM_HostParseTimestamp);

void BM_HostFormatTimestamp(benchmark::State& state) {
    struct tm tm {};
    // tm_year counts from 1900 and tm_mon from 0, so this is 1 June 2026, 10:00.
    tm.tm_year = 126, tm.tm_mon = 5, tm.tm_mday = 1, tm.tm_hour = 10;
    char buf[40];
    for(auto _ : state) {
        const size_t n = strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%S", &tm);
        // The date and time take 19 characters, so the offset is appended at buf + 19.
        snprintf(buf + n, sizeof(buf) - n, "%+03d:%02d", -4, 30);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_HostFormatTimestamp);

void BM_HostZoneOffset(benchmark::State& state) {
    // Done before the timed loop, so that loading the zone is not counted.
    setenv("TZ", "America/Adak", 1);
    tzset();
    struct tm at {};
    // 103 and 126 give July 2003 and July 2026, the same dates as BM_zone_offset.
    at.tm_year = state.range(0) == 0 ? 103 : 126, at.tm_mon = 6, at.tm_mday = 1;
    const time_t instant = timegm(&at);
    struct tm local;
    for(auto _ : state) benchmark::DoNotOptimize(localtime_r(&instant, &local));
}
BENCHMARK(BM_HostZoneOffset)->Arg(0)->Arg(1);

void BM_HostLoadZoneByName(benchmark::State& state) {
    bool other = false;
    for(auto _ : state) {
        // Alternates two names, because a C library may skip the loading when TZ has not changed
        // since the last tzset.
        setenv("TZ", other ? "Asia/Shanghai" : "Asia/Tokyo", 1);
        tzset();
        other = !other;
    }
}
BENCHMARK(BM_HostLoadZoneByName);

} // namespace

BENCHMARK_MAIN();
