// Service frames of channel 5 from the co-processor into the mirror of the six services, all ready: each input is
// one frame, checked as the receive hook checks it, queued and processed as the service thread does. Answers go
// nowhere. Between inputs every service is started again.

#include "ble_i.h"

#include "fuzz_board.h"

#include <core/log.h>

#include <cstring>
#include <vector>

namespace {

TekoMessageQueue* g_queue = nullptr;
BleServiceObject* g_services[BLE_SERVICE_COUNT];
// The services' characteristics without their steps, which read other services.
BleServiceConfig g_configs[BLE_SERVICE_COUNT];

size_t swallow(const uint8_t*, size_t size, void*) {
    return size;
}

void drain() {
    BleServiceObjectMessage* m = nullptr;
    while(teko_message_queue_get(g_queue, &m, 0) == TekoStatusOk) ble_service_process(m, nullptr);
}

// Init from the firmware and the peer's acknowledgement of every value.
void start_service(BleServiceObject* service, uint16_t index) {
    ble_service_enqueue_init(service);
    drain();
    const uint8_t count = ble_service_config[index].char_count;
    std::vector<uint8_t> frame(BLE_FRAME_HEADER_SIZE + 4 + BLE_ENTRY_HEADER_SIZE * count, 0);
    BleFrameHeader h = {true,
                        BleServiceCommandInit,
                        index,
                        0,
                        BleIntercomFrameSourceService,
                        BleIntercomFrameTypeResponse,
                        uint32_t(frame.size() - BLE_FRAME_HEADER_SIZE)};
    ble_frame_header_write(frame.data(), &h);
    frame[BLE_FRAME_HEADER_SIZE] = count;
    for(uint8_t i = 0; i < count; i++) {
        uint8_t* e = frame.data() + BLE_FRAME_HEADER_SIZE + 4 + BLE_ENTRY_HEADER_SIZE * i;
        e[0] = i;
        e[4] = BleIntercomFrameTypeResponse;
    }
    ble_service_process_mailbox(service, frame.data(), frame.size());
    drain();
}

void bring_up() {
    teko_log_set_level(TekoLogLevelNone);
    g_queue = teko_message_queue_alloc(6, sizeof(BleServiceObjectMessage*));
    for(uint16_t i = 0; i < BLE_SERVICE_COUNT; i++) {
        g_configs[i] = ble_service_config[i];
        g_configs[i].init = nullptr;
        g_configs[i].run = nullptr;
        g_services[i] = ble_service_alloc(&g_configs[i], g_queue, swallow, nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::run_on_board(bring_up, [&] {
        for(uint16_t i = 0; i < BLE_SERVICE_COUNT; i++) {
            ble_service_deinit(g_services[i]);
            start_service(g_services[i], i);
        }
        BleFrameHeader h;
        if(ble_frame_check(data, size, &h) != nullptr || h.source != BleIntercomFrameSourceService) return;
        ble_service_process_mailbox(g_services[h.service_index], data, size);
        drain();
    });
    return 0;
}
