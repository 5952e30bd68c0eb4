#include "sim_ssd1320.h"

#include <sim_cpu.h>
#include <sim_exti.h>
#include <sim_gpio.h>
#include <sim_spi.h>

#include <cstring>

namespace {

constexpr uint8_t kCsPin = 6; // PA6
constexpr uint8_t kDcPin = 4; // PC4
constexpr uint8_t kVccPin = 0; // PC0
constexpr uint8_t kFramePin = 5; // PC5
constexpr size_t kLogSize = 4096;
// The panel refreshes 100 times a second while it shows; its frame pin is high for the first 100 us of each.
constexpr uint64_t kFramePeriodNs = 10'000'000;
constexpr uint64_t kFramePulseNs = 100'000;

struct Controller {
    uint8_t memory[SIM_SSD1320_ROWS][SIM_SSD1320_ROW_BYTES];
    SimSsd1320State state;
    uint8_t column, row;
    uint8_t pending[16];
    size_t pending_size, pending_need;
    uint8_t log[kLogSize];
    size_t log_size;
    bool refreshing; // a frame pulse is scheduled
    uint32_t frames;
};

Controller c;
uintptr_t g_generation; // a pulse chain of an earlier attach ends when it sees a newer one

// Argument bytes of the commands the controller knows; -1 unknown.
int arguments_of(uint8_t op) {
    switch(op) {
    case 0xAE:
    case 0xAF:
    case 0xA4:
    case 0xA5:
    case 0xA6:
    case 0xA7:
    case 0xA0:
    case 0xA1:
    case 0xC0:
    case 0xC8:
    case 0xE3:
        return 0;
    case 0x20:
    case 0x81:
    case 0xA2:
    case 0xA8:
    case 0xD3:
    case 0xD5:
    case 0xDA:
    case 0xBC:
    case 0xD9:
    case 0xDB:
    case 0xAD:
    case 0xBF:
        return 1;
    case 0x21:
    case 0x22:
        return 2;
    case 0xD8:
        return 3;
    case 0xBE:
        return 15;
    default:
        return -1;
    }
}

void log_byte(uint8_t b) {
    if(c.log_size < kLogSize) c.log[c.log_size++] = b;
}

bool showing() {
    return c.state.display_on && sim_gpio_get_level(&sim_gpio_port_c, kVccPin);
}

void frame_pulse_end(void*) {
    sim_gpio_drive(&sim_gpio_port_c, kFramePin, 0);
}

// With its line masked nobody sees the pulse until the CPU runs again: in real time it need not wake the host.
bool frame_pulse_unseen(void*) {
    return !sim_exti_line_unmasked(kFramePin);
}

// One event pair a panel frame while the panel shows; the chain stops when it goes dark and starts again with
// the display-on command.
void frame_pulse(void* context) {
    if(reinterpret_cast<uintptr_t>(context) != g_generation) return;
    if(!showing()) {
        c.refreshing = false;
        return;
    }
    c.frames++;
    sim_gpio_drive(&sim_gpio_port_c, kFramePin, 1);
    sim_event_schedule_quiet_in(kFramePulseNs, frame_pulse_end, nullptr, frame_pulse_unseen);
    sim_event_schedule_quiet_in(kFramePeriodNs, frame_pulse, context, frame_pulse_unseen);
}

void start_refresh() {
    if(c.refreshing) return;
    c.refreshing = true;
    sim_event_schedule_in(0, frame_pulse, reinterpret_cast<void*>(g_generation));
}

void execute() {
    const uint8_t* p = c.pending;
    SimSsd1320State& s = c.state;
    s.commands++;
    switch(p[0]) {
    case 0xAE:
        s.display_on = false;
        break;
    case 0xAF:
        s.display_on = true;
        start_refresh();
        break;
    case 0xA6:
        s.inverted = false;
        break;
    case 0xA7:
        s.inverted = true;
        break;
    case 0x81:
        s.contrast = p[1];
        break;
    case 0x20:
        s.vertical = (p[1] & 1) != 0;
        break;
    case 0x21:
        s.column_start = p[1] < SIM_SSD1320_ROW_BYTES ? p[1] : SIM_SSD1320_ROW_BYTES - 1;
        s.column_end = p[2] < SIM_SSD1320_ROW_BYTES ? p[2] : SIM_SSD1320_ROW_BYTES - 1;
        c.column = s.column_start;
        break;
    case 0x22:
        s.row_start = p[1] < SIM_SSD1320_ROWS ? p[1] : SIM_SSD1320_ROWS - 1;
        s.row_end = p[2] < SIM_SSD1320_ROWS ? p[2] : SIM_SSD1320_ROWS - 1;
        c.row = s.row_start;
        break;
    case 0xBE:
        std::memcpy(s.grey, &p[1], 15);
        break;
    default:
        break;
    }
}

void command_byte(uint8_t b) {
    log_byte(b);
    if(c.pending_size == 0) {
        const int args = arguments_of(b);
        if(args < 0) {
            c.state.unknown_commands++;
            return;
        }
        c.pending[0] = b;
        c.pending_size = 1;
        c.pending_need = size_t(args) + 1;
    } else {
        c.pending[c.pending_size++] = b;
    }
    if(c.pending_size == c.pending_need) {
        execute();
        c.pending_size = 0;
    }
}

void data_byte(uint8_t b) {
    SimSsd1320State& s = c.state;
    s.data_bytes++;
    c.memory[c.row][c.column] = b;
    if(!s.vertical) {
        if(c.column >= s.column_end) {
            c.column = s.column_start;
            c.row = c.row >= s.row_end ? s.row_start : uint8_t(c.row + 1);
        } else {
            c.column++;
        }
    } else {
        if(c.row >= s.row_end) {
            c.row = s.row_start;
            c.column = c.column >= s.column_end ? s.column_start : uint8_t(c.column + 1);
        } else {
            c.row++;
        }
    }
}

// The select and data/command lines are read once a run: they cannot move while the bus sends it.
void receive(void*, const uint8_t* bytes, size_t size) {
    if(sim_gpio_get_level(&sim_gpio_port_a, kCsPin)) return;
    if(sim_gpio_get_level(&sim_gpio_port_c, kDcPin)) {
        c.pending_size = 0; // a command cut short by data is dropped
        for(size_t i = 0; i < size; i++) data_byte(bytes[i]);
    } else {
        for(size_t i = 0; i < size; i++) command_byte(bytes[i]);
    }
}

} // namespace

extern "C" {

void sim_ssd1320_attach(void) {
    std::memset(&c, 0, sizeof c);
    g_generation++;
    std::memset(c.memory, 0xA5, sizeof c.memory);
    c.state.column_end = SIM_SSD1320_ROW_BYTES - 1;
    c.state.row_end = SIM_SSD1320_ROWS - 1;
    c.state.contrast = 0x7F;
    sim_gpio_drive(&sim_gpio_port_c, kFramePin, 0);
    sim_spi_set_block_receiver(&sim_spi1, receive, nullptr);
}

void sim_ssd1320_detach(void) {
    sim_spi_set_block_receiver(&sim_spi1, nullptr, nullptr);
}

void sim_ssd1320_get_state(SimSsd1320State* state) {
    c.state.supply_on = sim_gpio_get_level(&sim_gpio_port_c, kVccPin);
    c.state.frames = c.frames;
    *state = c.state;
}

const uint8_t* sim_ssd1320_row(unsigned row) {
    return c.memory[row < SIM_SSD1320_ROWS ? row : 0];
}

void sim_ssd1320_copy_panel(uint8_t* out) {
    std::memcpy(out, c.memory, SIM_SSD1320_PANEL_ROWS * SIM_SSD1320_ROW_BYTES);
}

size_t sim_ssd1320_command_log(uint8_t* out, size_t max) {
    const size_t n = c.log_size < max ? c.log_size : max;
    std::memcpy(out, c.log, n);
    return n;
}

} // extern "C"
