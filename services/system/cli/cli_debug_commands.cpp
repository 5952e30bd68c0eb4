#include "cli_commands.h"

#include <teko_hal_flash.h>
#include <teko_hal_gpio.h>
#include <teko_hal_resources_pins.h>

#include <toolbox/hex.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

struct PinName {
    const char* name;
    const GpioPin* pin;
};

const PinName kPins[] = {
    {"en_back_disp", &gpio_back_display_vcc_en},
    {"en_front_disp", &gpio_front_display_power_en},
    {"en_audio", &gpio_audio_en},
};

constexpr uint16_t kOtpMagic = 0x3713;
constexpr size_t kOtpHeaderSize = 4;

void gpio_usage() {
    printf("Usage:\r\n");
    printf("gpio <pin_name> <0|1>\t - Set gpio value\r\n");
    printf("Pins: ");
    for(size_t i = 0; i < sizeof(kPins) / sizeof(kPins[0]); i++) printf("%s%s", i ? ", " : "", kPins[i].name);
}

void otp_usage() {
    printf("Usage:\r\n");
    printf("otp <cmd>\r\n");
    printf("Cmd list:\r\n");
    printf("\tdump - dump OTP content\r\n");
    printf("\tprogram - program OTP\r\n");
}

// "OTP1" to "OTP4", any case; 0 otherwise.
int otp_block(const TekoString* name) {
    for(int block = 1; block <= 4; block++) {
        char expected[5];
        snprintf(expected, sizeof(expected), "OTP%d", block);
        if(teko_string_cmpi_str(name, expected) == 0) return block;
    }
    return 0;
}

// Hex digits, an even number of them, two per byte; false for anything else or more than fits.
bool decode_hex(const TekoString* text, uint8_t* out, size_t capacity, size_t* length) {
    const size_t digits = teko_string_size(text);
    if(digits == 0 || digits % 2 || digits / 2 > capacity) return false;
    for(size_t i = 0; i < digits; i += 2) {
        if(!hex_char_to_uint8(teko_string_get_char(text, i), teko_string_get_char(text, i + 1), &out[i / 2])) {
            return false;
        }
    }
    *length = digits / 2;
    return true;
}

void otp_dump(TekoString* args, TekoString* word) {
    const int block = args_read_string_and_trim(args, word) ? otp_block(word) : 0;
    if(!block) {
        printf("Usage:\r\n");
        printf("otp dump <OTP1/OTP2/OTP3/OTP4>\r\n");
        return;
    }
    const uint8_t* data = teko_hal_flash_otp_get_block_data(TekoHalFlashOtpBlock(block));
    for(size_t i = 0; i < TEKO_HAL_FLASH_OTP_BLOCK_SIZE; i++) printf("%02x", data[i]);
    printf("\r\n");
}

void otp_program(PipeSide* pipe, TekoString* args, TekoString* word) {
    const int block = args_read_string_and_trim(args, word) ? otp_block(word) : 0;
    uint8_t data[TEKO_HAL_FLASH_OTP_BLOCK_SIZE];
    size_t length = 0;
    if(!block || !args_read_string_and_trim(args, word) || !decode_hex(word, data, sizeof(data), &length)) {
        printf("Usage:\r\n");
        printf("otp program <OTP1/OTP2/OTP3/OTP4> <data>\r\n");
        return;
    }
    if(length < kOtpHeaderSize) {
        printf("Error: Data too short for OTP header (min %zu bytes)\r\n", kOtpHeaderSize);
        return;
    }
    const uint16_t magic = uint16_t(data[0] | (data[1] << 8));
    if(magic != kOtpMagic) {
        printf("Error: Invalid magic value 0x%04X, expected 0x%04X\r\n", magic, kOtpMagic);
        return;
    }
    if(data[2] != block) {
        printf("Error: OTP index mismatch - data contains index %d, but writing to OTP%d\r\n", data[2], block);
        return;
    }
    printf("OTP header validated: magic=0x%04X, index=%d, version=%d\r\n", magic, data[2], data[3]);
    printf("Warning! This operation is irreversible! Are you sure? y/n\r\n");
    fflush(stdout);
    for(;;) {
        char answer = 0;
        if(pipe_receive(pipe, &answer, 1) != 1) return;
        if(answer == 'n' || answer == 'N') {
            printf("\r\nCancelled.");
            return;
        }
        if(answer == 'y' || answer == 'Y') break;
    }
    printf("Programming OTP...\r\n");
    fflush(stdout);
    if(teko_hal_flash_otp_program(TekoHalFlashOtpBlock(block), data, uint16_t(length))) {
        printf("Done\r\n");
    } else {
        printf("Programming error\r\n");
    }
}

} // namespace

extern "C" {

void cli_command_gpio(PipeSide*, TekoString* args, void*) {
    TekoString* name = teko_string_alloc();
    int value = -1;
    const PinName* found = nullptr;
    if(args_read_string_and_trim(args, name)) {
        for(const PinName& pin : kPins) {
            if(teko_string_equal_str(name, pin.name)) found = &pin;
        }
    }
    if(found && args_read_int_and_trim(args, &value) && (value == 0 || value == 1)) {
        teko_hal_gpio_write(found->pin, value == 1);
        printf("Pin %s => %u", found->name, unsigned(value));
    } else {
        gpio_usage();
    }
    teko_string_free(name);
}

void cli_command_otp(PipeSide* pipe, TekoString* args, void*) {
    TekoString* word = teko_string_alloc();
    if(!args_read_string_and_trim(args, word)) {
        otp_usage();
    } else if(teko_string_cmpi_str(word, "dump") == 0) {
        otp_dump(args, word);
    } else if(teko_string_cmpi_str(word, "program") == 0) {
        otp_program(pipe, args, word);
    } else {
        otp_usage();
    }
    teko_string_free(word);
}

} // extern "C"
