#include "brightness_control.h"
#include "../brightness_conv.h"

#include <back_display.h>
#include <gui.h>
#include <image.h>

#include <cli/cli.h>
#include <core/kernel.h>
#include <core/record.h>
#include <core/teko_string.h>
#include <storage.h>

#include <cmath>
#include <cstdio>

namespace {

void print_usage() {
    printf("Incorect arguments\r\nUsage: display <action> <action_args>\r\n");
    printf("Actions:\r\n");
    printf("\tshow <front|back> <path_file> - show image from path_file\r\n");
    printf("\tbrightness <0-100|auto> - set display brightness value or 'auto'\r\n");
}

constexpr uint32_t kShowPollMs = 50;

void show_image(PipeSide* pipe, GuiDisplayId display, const char* path) {
    auto* gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    gui_lock(gui);
    Image* image = image_alloc(gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdSystem), display));
    const bool shown = image_set_source(image, path);
    if(!shown) image_free(image);
    gui_unlock(gui);
    if(!shown) {
        printf("Error! Unable to set '%s' as image source\r\n", path);
    } else {
        while(!cli_is_pipe_broken_or_is_etx_next_char(pipe)) teko_delay_ms(kShowPollMs);
        gui_lock(gui);
        image_free(image);
        gui_unlock(gui);
    }
    teko_record_close(RECORD_GUI);
}

void show(PipeSide* pipe, TekoString* args) {
    TekoString* where = teko_string_alloc();
    TekoString* path = teko_string_alloc();
    if(!args_read_string_and_trim(args, where) ||
       (!teko_string_equal_str(where, "front") && !teko_string_equal_str(where, "back")) ||
       !args_read_probably_quoted_string_and_trim(args, path)) {
        print_usage();
    } else {
        auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
        const bool exists = storage_file_exists(storage, teko_string_get_cstr(path));
        teko_record_close(RECORD_STORAGE);
        if(!exists) {
            printf("Error! File not found '%s'\r\n", teko_string_get_cstr(path));
        } else {
            show_image(pipe, teko_string_equal_str(where, "front") ? GuiDisplayIdFront : GuiDisplayIdBack,
                       teko_string_get_cstr(path));
        }
    }
    teko_string_free(path);
    teko_string_free(where);
}

void brightness(TekoString* args) {
    auto* control = static_cast<BrightnessControl*>(teko_record_open(RECORD_BRIGHTNESS_CONTROL));
    TekoString* copy = teko_string_alloc_set(args);
    int value = 0;
    if(teko_string_equal_str(args, "auto")) {
        brightness_control_set_auto_brightness(control);
    } else if(args_read_int_and_trim(copy, &value)) {
        // Limited as an int: a narrowing first would turn 300 into 44.
        brightness_control_set_manual_brightness(control, brightness_conv_int_to_user_clamped(value).val);
    } else {
        printf("Error! Unable to parse '%s' as brightness value \r\n", teko_string_get_cstr(args));
    }
    teko_string_free(copy);
    teko_record_close(RECORD_BRIGHTNESS_CONTROL);
}

void gamma(TekoString* args) {
    TekoString* where = teko_string_alloc();
    if(!args_read_string_and_trim(args, where)) {
        print_usage();
    } else if(teko_string_equal_str(where, "front")) {
        printf("Front display gamma setting is not implemented\r\n");
    } else if(!teko_string_equal_str(where, "back")) {
        print_usage();
    } else {
        int max = 0;
        int gamma_value = 0;
        if(!args_read_int_and_trim(args, &max)) {
            printf("Error: missing maximum value\r\n");
        } else if(max < 0 || max > 63) {
            printf("Error: maximum value is out of range\r\n");
        } else if(!args_read_int_and_trim(args, &gamma_value)) {
            printf("Error: missing gamma value\r\n");
        } else if(gamma_value < 1) {
            printf("Error: gamma value is out of range\r\n");
        } else {
            BackDisplayGammaTable table{};
            printf("New gamma table: ");
            for(int i = 1; i <= 15; i++) {
                const double entry = std::ceil(max * std::pow(i / 15.0, gamma_value / 100.0));
                table.data[i - 1] = uint8_t(entry);
                printf("0x%02hhX, ", table.data[i - 1]);
            }
            printf("\r\n");
            auto* back = static_cast<BackDisplaySrv*>(teko_record_open(RECORD_BACK_DISPLAY));
            back_display_set_gamma_table(back, &table);
            teko_record_close(RECORD_BACK_DISPLAY);
        }
    }
    teko_string_free(where);
}

} // namespace

extern "C" void cli_command_display(PipeSide* pipe, TekoString* args, void*) {
    TekoString* action = teko_string_alloc();
    if(!args_read_string_and_trim(args, action)) {
        print_usage();
    } else if(teko_string_equal_str(action, "show")) {
        show(pipe, args);
    } else if(teko_string_equal_str(action, "brightness")) {
        brightness(args);
    } else if(teko_string_equal_str(action, "gamma")) {
        gamma(args);
    } else {
        print_usage();
    }
    teko_string_free(action);
}
