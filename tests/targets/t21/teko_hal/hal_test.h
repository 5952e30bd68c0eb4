#pragma once

// Shared by the hardware layer's tests: the board's models from power-on, crash expectations, captured log.

#include <core/log.h>
#include <sim_cpu.h>
#include <sim_gpdma.h>
#include <sim_mpu.h>
#include <sim_rcc.h>
#include <sim_rng.h>
#include <sim_scb.h>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

// The crash path writes the report to standard output; death tests read standard error.
#define EXPECT_CRASH(statement, text)                                                                          \
    EXPECT_EXIT(                                                                                               \
        {                                                                                                      \
            dup2(STDERR_FILENO, STDOUT_FILENO);                                                                \
            statement;                                                                                         \
        },                                                                                                     \
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, text)

namespace hal_test {

inline void power_on_models() {
    sim_rcc_power_on();
    sim_scb_power_on();
    sim_mpu_power_on();
    sim_gpdma_power_on();
    sim_rng_power_on();
    sim_cpu_set_core_clock_hz(4000000);
}

// Everything the log writes, for the duration of the object.
class LogCapture {
public:
    LogCapture() {
        teko_log_add_handler(handler());
    }
    ~LogCapture() {
        teko_log_remove_handler(handler());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& text() const {
        return text_;
    }

private:
    TekoLogHandler handler() {
        return TekoLogHandler{[](const uint8_t* data, size_t size, void* context) {
                                  static_cast<LogCapture*>(context)->text_.append(
                                      reinterpret_cast<const char*>(data), size);
                              },
                              this};
    }
    std::string text_;
};

} // namespace hal_test
