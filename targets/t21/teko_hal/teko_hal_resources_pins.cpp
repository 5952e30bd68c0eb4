/*
 * Defines the board's pin table, in which a signal name stands for a GPIO port and a one-bit mask
 * that drivers pass by address to the GPIO calls. A const object has internal linkage in C++, so a
 * pin used elsewhere needs an extern declaration seen before its definition.
 */
#include "teko_hal_resources_pins.h"

// The number becomes a mask, so PIN(gpio_917_swo, C, 7) yields port GPIOC and pin 0x0080.
#define PIN(name, letter, number) const GpioPin name = {.port = GPIO##letter, .pin = uint16_t(1u << (number))};

extern "C" {

PIN(gpio_front_display_dclk_ospi_clk, B, 10)
PIN(gpio_front_display_le_ospi_d1, B, 0)
PIN(gpio_front_display_sdi_ospi_d0, B, 1)
PIN(gpio_front_display_gclk, B, 2)
PIN(gpio_front_display_scan_latch, A, 1)
PIN(gpio_front_display_scan_clk, B, 13)
PIN(gpio_front_display_scan_sdi, C, 1)
PIN(gpio_front_display_power_en, B, 12)

PIN(gpio_back_display_vcc_en, C, 0)
PIN(gpio_back_display_fr, C, 5)
PIN(gpio_back_display_dc, C, 4)
PIN(gpio_back_display_cs, A, 6)
PIN(gpio_back_display_spi_sclk, A, 5)
PIN(gpio_back_display_spi_sdin, A, 7)

PIN(gpio_audio_en, H, 3)
PIN(gpio_i2s_sd, A, 10)
PIN(gpio_i2s_sck, A, 8)
PIN(gpio_i2s_fs, A, 9)

PIN(gpio_i2c_sda, B, 9)
PIN(gpio_i2c_scl, B, 8)

PIN(gpio_usb_dp, A, 12)
PIN(gpio_usb_dm, A, 11)
PIN(gpio_ucpd_cc1, A, 15)
PIN(gpio_ucpd_cc2, B, 15)

PIN(gpio_sd_card_cmd, D, 2)
PIN(gpio_sd_card_ck, C, 12)
PIN(gpio_sd_card_d0, C, 8)
PIN(gpio_sd_card_d1, C, 9)
PIN(gpio_sd_card_d2, C, 10)
PIN(gpio_sd_card_d3, C, 11)

PIN(gpio_bq25798_irq, C, 6)

PIN(gpio_917_rst, A, 4)
PIN(gpio_917_swo, C, 7)
PIN(gpio_usart1_tx, B, 6)
PIN(gpio_usart1_rx, B, 7)
PIN(gpio_usart1_rts, B, 3)
PIN(gpio_usart1_cts, B, 4)
PIN(gpio_usart2_tx, A, 2)
PIN(gpio_usart2_rx, A, 3)

PIN(gpio_log_usart_tx, C, 3)
PIN(gpio_log_usart_rx, C, 2)

} // extern "C"
