#include "sim_led_matrix.h"

#include <sim_gpdma.h>
#include <sim_gpio.h>
#include <sim_octospi.h>
#include <sim_spi.h>
#include <sim_tim.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr uint8_t kPowerPin = 12; // PB12
constexpr size_t kChainWords = SIM_LED_MATRIX_CHIPS * 3;
constexpr size_t kChainLanes = (kChainWords + 3) / 4;
constexpr uint64_t kTopLaneMask = kChainWords % 4 ? (uint64_t(1) << (16 * (kChainWords % 4))) - 1 : ~uint64_t(0);

struct Matrix {
    std::mutex lock;
    // The chain's shift registers as one number, word w in bits 16w..16w+15: word 0 sits at the input, and
    // after nine words it holds the last one sent. A clock shifts the whole number by one bit.
    uint64_t chain[kChainLanes];
    uint32_t latch_clocks;
    uint16_t memory[SIM_LED_MATRIX_CHIPS][SIM_LED_MATRIX_LINES][SIM_LED_MATRIX_CHANNELS][3];
    uint32_t line, channel;
    bool enabled[SIM_LED_MATRIX_CHIPS];
    uint8_t row_byte; // the row register's byte when no DMA feeds it
    SimLedMatrixState state;
};

Matrix g_matrix;

uint16_t chain_word(size_t w) {
    return uint16_t(g_matrix.chain[w / 4] >> (16 * (w % 4)));
}

// Shifts `count` bits (1 to 63) into the chain, the first sent in the highest of them.
void shift_in(uint64_t bits, unsigned count) {
    uint64_t carry = bits;
    for(uint64_t& lane : g_matrix.chain) {
        const uint64_t out = lane >> (64 - count);
        lane = (lane << count) | carry;
        carry = out;
    }
    g_matrix.chain[kChainLanes - 1] &= kTopLaneMask;
}

using Guard = std::lock_guard<std::mutex>;

void clear_chips() {
    std::memset(g_matrix.chain, 0, sizeof g_matrix.chain);
    std::memset(g_matrix.memory, 0, sizeof g_matrix.memory);
    std::memset(g_matrix.enabled, 0, sizeof g_matrix.enabled);
    std::memset(g_matrix.state.registers, 0, sizeof g_matrix.state.registers);
    g_matrix.latch_clocks = 0;
    g_matrix.line = g_matrix.channel = 0;
}

int register_of(uint32_t command) {
    switch(command) {
    case SimLedMatrixCommandWriteCfg1:
        return 0;
    case SimLedMatrixCommandWriteCfg2:
        return 1;
    case SimLedMatrixCommandWriteCfg3:
        return 2;
    case SimLedMatrixCommandWriteCfg4:
        return 3;
    case SimLedMatrixCommandWriteCfg5:
        return 4;
    default:
        return -1;
    }
}

// The chain's words in sending order: the last one sent sits at the input (chain word 0). Chip k holds chain
// words 3k (red), 3k + 1 (green) and 3k + 2 (blue, the first of its three sent).
[[gnu::always_inline]] inline void latch_words(const uint16_t* sent) {
    g_matrix.state.data_latches++;
    for(uint32_t chip = 0; chip < SIM_LED_MATRIX_CHIPS; chip++) {
        for(uint32_t c = 0; c < 3; c++)
            g_matrix.memory[chip][g_matrix.line][g_matrix.channel][c] = sent[kChainWords - 3 - 3 * chip + c];
    }
    if(++g_matrix.channel == SIM_LED_MATRIX_CHANNELS) {
        g_matrix.channel = 0;
        g_matrix.line = (g_matrix.line + 1) % SIM_LED_MATRIX_LINES;
    }
}

void latch_data() {
    uint16_t sent[kChainWords];
    for(size_t w = 0; w < kChainWords; w++) sent[kChainWords - 1 - w] = chain_word(w);
    latch_words(sent);
}

void execute(uint32_t command) {
    SimLedMatrixState& s = g_matrix.state;
    if(command == SimLedMatrixCommandDataLatch) {
        latch_data();
    } else if(command == SimLedMatrixCommandVsync) {
        s.vsyncs++;
        g_matrix.line = g_matrix.channel = 0;
    } else if(register_of(command) >= 0) {
        s.register_writes++;
        const int r = register_of(command);
        for(uint32_t chip = 0; chip < SIM_LED_MATRIX_CHIPS; chip++) {
            for(uint32_t v = 0; v < 3; v++) s.registers[chip][r][v] = chain_word(3 * chip + v);
        }
    } else if(command == SimLedMatrixCommandEnableOutput || command == SimLedMatrixCommandDisableOutput) {
        for(bool& on : g_matrix.enabled) on = command == SimLedMatrixCommandEnableOutput;
    } else if(command == SimLedMatrixCommandPreactive) {
        s.preactives++;
    } else {
        s.other_commands++;
    }
}

// Data bits waiting to enter the chain, the first sent in the highest: the chain moves once for up to sixty
// clocks instead of once a clock, and only a command, which reads the chain, needs it up to date. A frame is
// 55,296 clocks.
struct Pending {
    uint64_t bits = 0;
    unsigned count = 0;
    void add(uint64_t more, unsigned n) {
        if(count + n > 60) flush();
        bits = (bits << n) | more;
        count += n;
    }
    void flush() {
        if(count) shift_in(bits, count);
        bits = 0;
        count = 0;
    }
};

// The latch line falling ends a command; its length in clocks tells which.
void end_latch(Pending& pending) {
    pending.flush();
    execute(g_matrix.latch_clocks);
    g_matrix.latch_clocks = 0;
}

constexpr uint64_t kLatchBits = 0xAAAAAAAAAAAAAAAAull;
// A data latch's group: the chain's nine words, 4 bytes each, with the latch line high in the last clock alone.
constexpr size_t kGroupBytes = kChainWords * 4;
static_assert(kChainWords == 9 && kChainLanes == 3, "a group fills the three lanes");

uint64_t big_endian_8(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return __builtin_bswap64(word);
}

// The data bits (6, 4, 2 and 0 of each byte) of eight bytes with the latch line low, the first byte's highest.
uint32_t data_bits_of(uint64_t word) {
    uint64_t data = word & 0x5555555555555555ull;
    data = (data | (data >> 1)) & 0x3333333333333333ull;
    data = (data | (data >> 2)) & 0x0F0F0F0F0F0F0F0Full;
    data = (data | (data >> 4)) & 0x00FF00FF00FF00FFull;
    data = (data | (data >> 8)) & 0x0000FFFF0000FFFFull;
    data = (data | (data >> 16)) & 0x00000000FFFFFFFFull;
    return uint32_t(data);
}

bool is_data_latch_group(const uint8_t* group) {
    // Every byte's latch bits are in the same place, so the byte order does not matter here.
    uint64_t latches = 0;
    for(size_t k = 0; k < 4; k++) {
        uint64_t word;
        std::memcpy(&word, group + 8 * k, sizeof word);
        latches |= word & kLatchBits;
    }
    latches |= uint64_t(group[32] | group[33] | group[34]) & 0xAA;
    return latches == 0 && (group[35] & 0xAA) == 0x02;
}

// A group's four 8-byte words and its last word's 4 bytes (latch bit cleared) in sending order, each read
// big-endian, so the first byte sent holds the highest bits.
struct GroupWords {
    uint64_t word[5];
};

GroupWords words_of_group(const uint8_t* group) {
    GroupWords g;
    for(size_t k = 0; k < 4; k++) g.word[k] = big_endian_8(group + 8 * k);
    const uint8_t last[8] = {group[32], group[33], group[34], uint8_t(group[35] & 0x55)};
    g.word[4] = big_endian_8(last);
    return g;
}

// A group's data bits: `two` those of its 8-byte words (two chain words each, the first sent high), `last` those
// of its ninth word in the high half.
struct GroupBits {
    uint32_t two[4];
    uint32_t last;
};

template <class Bits> [[gnu::always_inline]] inline GroupBits bits_of_group(const uint8_t* group) {
    const GroupWords g = words_of_group(group);
    return {{Bits::of(g.word[0]), Bits::of(g.word[1]), Bits::of(g.word[2]), Bits::of(g.word[3])}, Bits::of(g.word[4])};
}

// Its 144 clocks shift the whole chain out: the words sent replace it, the last one sent at the input.
void replace_chain(const GroupBits& b) {
    g_matrix.chain[0] = uint64_t(b.last >> 16) | uint64_t(b.two[3]) << 16 | uint64_t(b.two[2] & 0xFFFF) << 48;
    g_matrix.chain[1] = uint64_t(b.two[2] >> 16) | uint64_t(b.two[1]) << 16 | uint64_t(b.two[0] & 0xFFFF) << 48;
    g_matrix.chain[2] = b.two[0] >> 16;
}

// A frame's groups, each latched by the falling latch line in the first clock of the next: each goes straight
// into the chips' memory, and only the last one's words stay in the chain. Returns where the run stopped.
template <class Bits> [[gnu::always_inline]] inline size_t latch_groups_with(const uint8_t* bytes, size_t size) {
    size_t i = 0;
    GroupBits b{};
    while(size - i > kGroupBytes && is_data_latch_group(bytes + i) && !(bytes[i + kGroupBytes] & 0x80)) {
        b = bits_of_group<Bits>(bytes + i);
        const uint16_t sent[kChainWords] = {
            uint16_t(b.two[0] >> 16), uint16_t(b.two[0]),       uint16_t(b.two[1] >> 16),
            uint16_t(b.two[1]),       uint16_t(b.two[2] >> 16), uint16_t(b.two[2]),
            uint16_t(b.two[3] >> 16), uint16_t(b.two[3]),       uint16_t(b.last >> 16)};
        latch_words(sent);
        i += kGroupBytes;
    }
    if(i) replace_chain(b);
    return i;
}

struct PortableBits {
    static uint32_t of(uint64_t word) { return data_bits_of(word); }
};

size_t latch_groups_portable(const uint8_t* bytes, size_t size) {
    return latch_groups_with<PortableBits>(bytes, size);
}

using LatchGroups = size_t (*)(const uint8_t*, size_t);

#if defined(__x86_64__)
// The host's bit extraction takes one instruction a word instead of some fifteen: the chain's decoding is most
// of what a front frame costs the simulator.
struct HostBits {
    [[gnu::target("bmi2")]] static uint32_t of(uint64_t word) {
        return uint32_t(__builtin_ia32_pext_di(word, 0x5555555555555555ull));
    }
};

[[gnu::target("bmi2")]] size_t latch_groups_bmi2(const uint8_t* bytes, size_t size) {
    return latch_groups_with<HostBits>(bytes, size);
}

LatchGroups choose_latch_groups() {
    __builtin_cpu_init();
    // AMD's families 15h and 17h have the instruction in microcode, slower than the portable steps.
    const bool fast =
        __builtin_cpu_supports("bmi2") && !__builtin_cpu_is("amdfam15h") && !__builtin_cpu_is("amdfam17h");
    return fast ? latch_groups_bmi2 : latch_groups_portable;
}
#else
LatchGroups choose_latch_groups() {
    return latch_groups_portable;
}
#endif

const LatchGroups g_host_latch_groups = choose_latch_groups();
LatchGroups latch_groups = g_host_latch_groups; // under the matrix's lock

void receive_stream(void*, const uint8_t* bytes, size_t size, uint32_t lines, bool idle) {
    Guard guard(g_matrix.lock);
    if(!g_matrix.state.powered) return;
    if(lines != 2) {
        g_matrix.state.bad_bytes += uint32_t(size);
        return;
    }
    Pending pending;
    for(size_t i = 0; i < size; i++) {
        // The latch falls in the byte's first clock: the command ends before that clock's bit, and the byte may
        // then take the paths below.
        if(g_matrix.latch_clocks && !(bytes[i] & 0x80)) end_latch(pending);
        if(g_matrix.latch_clocks == 0) {
            const size_t latched = latch_groups(bytes + i, size - i);
            if(latched) pending = Pending{};
            i += latched;
        }
        if(size - i >= kGroupBytes && g_matrix.latch_clocks == 0 && is_data_latch_group(bytes + i)) {
            replace_chain(bits_of_group<PortableBits>(bytes + i));
            pending = Pending{};
            g_matrix.latch_clocks = 1;
            i += kGroupBytes - 1;
            continue;
        }
        // Eight such bytes at once.
        if(size - i >= 8 && g_matrix.latch_clocks == 0) {
            const uint64_t word = big_endian_8(bytes + i);
            if((word & kLatchBits) == 0) {
                pending.add(data_bits_of(word), 32);
                i += 7;
                continue;
            }
        }
        const uint8_t byte = bytes[i];
        // Four clocks with the latch line low and no latch running only move the chain.
        if((byte & 0xAA) == 0 && g_matrix.latch_clocks == 0) {
            pending.add(data_bits_of(byte), 4);
            continue;
        }
        for(int shift = 6; shift >= 0; shift -= 2) {
            const bool latch = (byte >> (shift + 1)) & 1;
            if(!latch && g_matrix.latch_clocks) end_latch(pending);
            pending.add((byte >> shift) & 1, 1);
            if(latch) g_matrix.latch_clocks++;
        }
    }
    pending.flush();
    // The latch line falls when the port stops driving it.
    if(idle && g_matrix.latch_clocks) end_latch(pending);
}

void receive_row(void*, uint8_t byte) {
    Guard guard(g_matrix.lock);
    g_matrix.row_byte = byte;
}

void power_changed(void*, bool level) {
    Guard guard(g_matrix.lock);
    if(g_matrix.state.powered && !level) clear_chips();
    g_matrix.state.powered = level;
}

bool scanning() {
    return sim_tim_is_counting(&sim_tim5) && sim_tim_is_counting(&sim_tim8);
}

// The byte in force on each scan line: the row register latches at the end of a line the byte shifted during it,
// so line n shows what the row DMA sent for line n - 1.
void line_selects(int* column_of_line) {
    uint8_t table[SIM_LED_MATRIX_LINES];
    const uint32_t n = sim_gpdma_triggered_block(SimGpdmaRequestSpi2Tx, table, SIM_LED_MATRIX_LINES);
    for(uint32_t line = 0; line < SIM_LED_MATRIX_LINES; line++) {
        const uint8_t byte = n ? table[(line + n - 1) % n] : g_matrix.row_byte;
        column_of_line[line] = sim_led_matrix_row_select(byte);
    }
}

uint32_t row_of_channel(uint32_t channel) {
    return channel < 8 ? 15 - channel : channel - 8;
}

} // namespace

extern "C" {

int sim_led_matrix_row_select(uint8_t byte) {
    // Bit 5 blanks the decoders; bits 0, 1 and 6 enable one of three 8-line decoders whose address sits in bits
    // 4, 3, 2 with the least significant bit at 4.
    if(byte & 0x20) return -1;
    const int groups = (byte & 0x01 ? 1 : 0) + (byte & 0x02 ? 1 : 0) + (byte & 0x40 ? 1 : 0);
    if(groups != 1) return -1;
    const int group = byte & 0x01 ? 0 : byte & 0x02 ? 1 : 2;
    const int address = ((byte >> 4) & 1) | (((byte >> 3) & 1) << 1) | (((byte >> 2) & 1) << 2);
    return group * 8 + address;
}

void sim_led_matrix_attach(void) {
    {
        Guard guard(g_matrix.lock);
        clear_chips();
        g_matrix.state = SimLedMatrixState{};
        latch_groups = g_host_latch_groups;
        g_matrix.row_byte = 0x20;
        g_matrix.state.powered = sim_gpio_get_level(&sim_gpio_port_b, kPowerPin);
    }
    sim_octospi_set_receiver(receive_stream, nullptr);
    sim_spi_set_receiver(&sim_spi2, receive_row, nullptr);
    sim_gpio_watch(&sim_gpio_port_b, kPowerPin, power_changed, nullptr);
}

void sim_led_matrix_detach(void) {
    sim_octospi_set_receiver(nullptr, nullptr);
    sim_spi_set_receiver(&sim_spi2, nullptr, nullptr);
    sim_gpio_watch(&sim_gpio_port_b, kPowerPin, nullptr, nullptr);
}

void sim_led_matrix_get_state(SimLedMatrixState* state) {
    int columns[SIM_LED_MATRIX_LINES];
    line_selects(columns);
    const bool scan = scanning();
    const uint64_t periods = sim_tim_get_periods(&sim_tim5);
    Guard guard(g_matrix.lock);
    *state = g_matrix.state;
    state->outputs_enabled = true;
    for(bool on : g_matrix.enabled) state->outputs_enabled = state->outputs_enabled && on;
    state->scanning = scan;
    bool any = false;
    for(int c : columns) any = any || c >= 0;
    state->lit = state->powered && state->outputs_enabled && scan && any;
    state->scan_line = uint32_t(periods % SIM_LED_MATRIX_LINES);
}

void sim_led_matrix_set_portable_decoding(bool portable) {
    Guard guard(g_matrix.lock);
    latch_groups = portable ? latch_groups_portable : g_host_latch_groups;
}

void sim_led_matrix_levels(uint16_t* out) {
    std::memset(out, 0, sizeof(uint16_t) * SIM_LED_MATRIX_WIDTH * SIM_LED_MATRIX_HEIGHT * 3);
    SimLedMatrixState state;
    sim_led_matrix_get_state(&state);
    if(!state.powered || !state.outputs_enabled || !state.scanning) return;
    int columns[SIM_LED_MATRIX_LINES];
    line_selects(columns);
    Guard guard(g_matrix.lock);
    for(uint32_t line = 0; line < SIM_LED_MATRIX_LINES; line++) {
        if(columns[line] < 0) continue;
        for(uint32_t chip = 0; chip < SIM_LED_MATRIX_CHIPS; chip++) {
            const uint32_t x = uint32_t(columns[line]) + 24 * chip;
            for(uint32_t channel = 0; channel < SIM_LED_MATRIX_CHANNELS; channel++) {
                uint16_t* pixel = &out[(row_of_channel(channel) * SIM_LED_MATRIX_WIDTH + x) * 3];
                std::memcpy(pixel, g_matrix.memory[chip][line][channel], sizeof(uint16_t) * 3);
            }
        }
    }
}

uint8_t sim_led_matrix_level_to_8bit(uint16_t level) {
    return uint8_t(std::lround(255.0 * std::pow(double(level) / 65535.0, 1.0 / 2.8)));
}

} // extern "C"
