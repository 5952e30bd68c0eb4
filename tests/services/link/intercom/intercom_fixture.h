#pragma once

// The link against the simulated co-processor: the board's models from power-on, serial control, the reaper
// and the link service on their threads, and the log captured.

#include <intercom.h>

#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>
#include <core/thread_reaper.h>

#include <teko_hal_bus.h>
#include <teko_hal_dma.h>
#include <teko_hal_interrupt.h>
#include <teko_hal_serial_control.h>

#include <sim_coprocessor.h>
#include <sim_cpu.h>
#include <sim_gpdma.h>
#include <sim_gpio.h>
#include <sim_rcc.h>
#include <sim_scb.h>
#include <core_test.h>
#include <log_capture.h>
#include <sim_test.h>
#include <sim_usart.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace intercom_test {

// The log of the present boot while the link runs; what it held when the link stopped afterwards.
inline std::unique_ptr<sim_test::LogCapture>& log_capture() {
    static std::unique_ptr<sim_test::LogCapture> capture;
    return capture;
}

inline std::string& log_kept() {
    static std::string text;
    return text;
}

inline const std::string& log_text() {
    return log_capture() ? log_capture()->text() : log_kept();
}

// Objects of services that never end stay reachable, as on the device.
inline std::vector<void*>& kept() {
    static std::vector<void*> objects;
    return objects;
}

inline void power_on() {
    static bool once = false;
    if(!once) {
        teko_log_init();
        teko_thread_init();
        teko_record_init();
        once = true;
    }
    sim_rcc_power_on();
    sim_scb_power_on();
    sim_gpdma_power_on();
    sim_gpio_reset();
    for(SimUsart* port : {&sim_usart1, &sim_usart2, &sim_usart6}) sim_usart_reset(port);
    for(TekoHalGpdmaChannel& channel : teko_hal_gpdma_channel) channel = {};
    for(int slot = 0; slot < TekoHalInterruptIdMax; slot++) {
        teko_hal_interrupt_set_isr(TekoHalInterruptId(slot), nullptr, nullptr);
    }
    teko_hal_bus_init_early();
    teko_hal_dma_init_early();
    sim_coprocessor_detach();
    sim_coprocessor_set_version(intercom_get_version_string());
    sim_coprocessor_attach();
    log_capture().reset();
    log_kept().clear();
}

// Inside sim_test::run: serial control, the reaper and the service; returns the link once its record exists.
inline Intercom* start() {
    sim_test::start_reaper();
    teko_log_set_level(TekoLogLevelDebug);
    log_capture() = std::make_unique<sim_test::LogCapture>();
    teko_hal_serial_control_init();
    // No console on these runs: the log goes to the capture only.
    teko_hal_serial_control_set_logging_config(TekoHalSerialIdMax, 230400);
    TekoThread* service = teko_thread_alloc_ex("IntercomSrv", 2048, intercom_srv, nullptr);
    teko_thread_set_priority(service, TekoThreadPriorityNormal);
    kept().push_back(service);
    teko_thread_start(service);
    auto* intercom = static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM));
    kept().push_back(intercom);
    return intercom;
}

inline uint8_t status(Intercom* intercom) {
    uint8_t value = 0xFF;
    teko_state_get(intercom_get_state(intercom), &value);
    return value;
}

inline void stop() {
    log_kept() = log_capture()->text();
    log_capture().reset();
    teko_record_close(RECORD_INTERCOM);
    teko_hal_serial_control_deinit();
}

// The record "intercom" lives as long as its service, so every boot of the link runs in a process of its own;
// the child's failures are reported by the child and make its exit code non-zero.
template <typename Body> void in_fresh_process(Body body) {
    fflush(stdout);
    pid_t child = fork();
    if(child == 0) {
        body();
        fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

} // namespace intercom_test
