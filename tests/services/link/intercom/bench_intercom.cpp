// Payload throughput of the link in virtual time: a stream of full frames from the firmware to the
// co-processor, next to what the frame format allows at the nominal 11,250,000 baud and at the baud the port's
// divider really gives (scripts/bench_table.py prints the ratios).

#include "intercom_fixture.h"

#include <intercom_frame.h>

#include <core/kernel.h>

#include <benchmark/benchmark.h>

namespace {

struct Sink {
    uint64_t bytes = 0;
    uint64_t last_ns = 0;
};

void received(void* context, uint8_t, const uint8_t*, size_t size) {
    auto* sink = static_cast<Sink*>(context);
    sink->bytes += size;
    sink->last_ns = sim_clock_now_ns();
}

void BM_IntercomFullFrameStream(benchmark::State& state) {
    const size_t frames = size_t(state.range(0));
    static uint8_t payload[INTERCOM_FRAME_DATA_SIZE];
    for(size_t i = 0; i < sizeof(payload); i++) payload[i] = uint8_t(i);
    double payload_bytes_per_s = 0;
    uint32_t port_baud = 0;
    for(auto _ : state) {
        intercom_test::power_on();
        Sink sink;
        sim_coprocessor_set_handler(IntercomChannelIdCli, received, &sink);
        uint64_t start_ns = 0;
        sim_test::run([&] {
            ::Intercom* intercom = intercom_test::start();
            IntercomChannel* channel = intercom_channel_open(intercom, IntercomChannelIdCli, nullptr, nullptr);
            teko_delay_ms(10); // after the start-up announcements and the first heartbeat
            start_ns = sim_clock_now_ns();
            port_baud = sim_usart_get_baud(&sim_usart1);
            for(size_t n = 0; n < frames; n++) intercom_tx(channel, payload, sizeof(payload), TekoWaitForever);
            teko_delay_ms(5);
            intercom_test::stop();
        });
        payload_bytes_per_s = double(sink.bytes) / (double(sink.last_ns - start_ns) * 1e-9);
        if(sink.bytes != frames * sizeof(payload)) state.SkipWithError("frames lost");
    }
    // A 10-bit character per byte; a frame carries INTERCOM_FRAME_DATA_SIZE bytes of every 1024 on the wire.
    // The divider makes 11,250,000 into 160 MHz x 2 / 28 = 11.43 Mbaud, so both rates are floors worth showing.
    const double format_share = double(INTERCOM_FRAME_DATA_SIZE) / 1024.0;
    state.counters["payload_MBps"] = payload_bytes_per_s / 1e6;
    state.counters["format_at_nominal_MBps"] = 11250000.0 / 10.0 * format_share / 1e6;
    state.counters["format_at_port_MBps"] = double(port_baud) / 10.0 * format_share / 1e6;
}
BENCHMARK(BM_IntercomFullFrameStream)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
