#include "ssd1320/ssd1320.h"

#include <teko_hal_gpio.h>
#include <teko_hal_resources_pins.h>
#include <teko_hal_spi_config.h>

#include <core/check.h>
#include <core/kernel.h>

namespace {

constexpr uint32_t kTimeoutMs = 100;
constexpr size_t kClearChunk = 32;

TekoHalSpiBusHandle* bus() {
    return &teko_hal_spi_bus_handle_back_display;
}

void transfer(bool data, const uint8_t* bytes, size_t size) {
    teko_hal_gpio_write(&gpio_back_display_dc, data);
    teko_hal_spi_bus_tx(bus(), bytes, size, kTimeoutMs);
}

void command(const uint8_t* bytes, size_t size) {
    teko_hal_spi_acquire(bus());
    transfer(false, bytes, size);
    teko_hal_spi_release(bus());
}

void set_window() {
    static const uint8_t window[] = {0x21, 0x00, 0x4F, 0x22, 0x00, 0x9F};
    transfer(false, window, sizeof window);
}

void supply(bool on) {
    teko_hal_gpio_write(&gpio_back_display_vcc_en, on);
}

} // namespace

extern "C" {

const uint8_t display_init_table_ssd1320[] = {
    0x00,
    0xAE, // display off
    0x01,
    0xD5,
    0x22, // clock
    0x01,
    0xA8,
    0x4F, // multiplex ratio 80
    0x01,
    0xD3,
    0x78, // display offset
    0x01,
    0xA2,
    0x00, // start line 0
    0x00,
    0xA1, //
    0x00,
    0xC0, //
    0x01,
    0xDA,
    0x32, //
    0x01,
    0x81,
    0x27, // contrast
    0x01,
    0xBC,
    0x0C, //
    0x01,
    0xD9,
    0x62, //
    0x01,
    0xDB,
    0x30, //
    0x01,
    0xAD,
    0x10, //
    0x03,
    0xD8,
    0xD5,
    0xF0,
    0x21, //
    0x0F,
    0xBE,
    0x02,
    0x04,
    0x07,
    0x0A,
    0x0E,
    0x12,
    0x16,
    0x1B,
    0x1F,
    0x24,
    0x29,
    0x2F,
    0x34,
    0x3A,
    0x3F, // grey
    0x01,
    0x20,
    0x00, // horizontal addressing
    0x00,
    0xA4, // show memory content
    0x00,
    0xA6, // not inverted
    SSD1320_TABLE_END,
};
const size_t display_init_table_ssd1320_size = sizeof display_init_table_ssd1320;

void ssd1320_send_command(TekoHalSpiBusHandle* handle, uint8_t* cmd, size_t len) {
    teko_check(handle);
    teko_hal_spi_acquire(handle);
    teko_hal_gpio_write(&gpio_back_display_dc, false);
    teko_hal_spi_bus_tx(handle, cmd, len, kTimeoutMs);
    teko_hal_spi_release(handle);
}

void ssd1320_send_init_sequence(const uint8_t* init_table, size_t table_len) {
    teko_check(init_table);
    size_t i = 0;
    for(;;) {
        teko_check(i < table_len, "Init table without end");
        const uint8_t op = init_table[i++];
        if(op == SSD1320_TABLE_END) return;
        if(op == SSD1320_TABLE_DELAY) {
            teko_check(i < table_len, "Init table without end");
            teko_delay_ms(init_table[i++]);
            continue;
        }
        teko_check(op <= 15, "Init table malformed");
        const size_t size = size_t(op) + 1;
        teko_check(i + size <= table_len, "Init table without end");
        command(&init_table[i], size);
        i += size;
    }
}

void ssd1320_init(void) {
    teko_hal_gpio_write(&gpio_back_display_vcc_en, false);
    teko_hal_gpio_init(&gpio_back_display_vcc_en, GpioModeOutputPushPull, GpioPullNo, GpioSpeedMedium);
    teko_hal_gpio_write(&gpio_back_display_dc, true);
    teko_hal_gpio_init(&gpio_back_display_dc, GpioModeOutputPushPull, GpioPullUp, GpioSpeedLow);
    teko_delay_ms(1);
    ssd1320_send_init_sequence(display_init_table_ssd1320, display_init_table_ssd1320_size);
    ssd1320_clear();
    supply(true);
    teko_delay_ms(5);
    static const uint8_t wake[] = {0xAF};
    command(wake, sizeof wake);
    teko_delay_ms(10);
}

void ssd1320_clear(void) {
    static const uint8_t zeros[kClearChunk] = {};
    teko_hal_spi_acquire(bus());
    set_window();
    for(size_t sent = 0; sent < SSD1320_FRAME_SIZE; sent += kClearChunk) transfer(true, zeros, kClearChunk);
    teko_hal_spi_release(bus());
}

void ssd1320_draw(const uint8_t* buffer) {
    teko_check(buffer);
    teko_hal_spi_acquire(bus());
    set_window();
    transfer(true, buffer, SSD1320_FRAME_SIZE);
    teko_hal_spi_release(bus());
}

void ssd1320_sleep_mode(bool sleep) {
    static const uint8_t off[] = {0xAE}, on[] = {0xAF};
    supply(!sleep);
    command(sleep ? off : on, 1);
}

void ssd1320_set_contrast(uint8_t contrast) {
    const uint8_t bytes[] = {0x81, contrast};
    command(bytes, sizeof bytes);
}

void ssd1320_set_grayscale_table(const SSD1320GrayscaleTable* table) {
    teko_check(table);
    uint8_t bytes[16] = {0xBE};
    for(size_t i = 0; i < 15; i++) bytes[i + 1] = table->level[i];
    command(bytes, sizeof bytes);
}

} // extern "C"
