/*
 * Models one storage card, eMMC or SD, as a state machine kept in g_card. sim_emmc_command() walks
 * it through identification into Transfer, where a read or write command only arms a data phase;
 * sim_emmc_data() then moves the bytes through block_io() to the image file or the in-memory map.
 * Bring-up has an order: CMD1 (or CMD55 with ACMD41) until ready, CMD2, CMD3, then CMD7. The raw
 * functions reach the same blocks without touching the state machine, and both ways of writing
 * pass through count_write(), so the write hook sees one common numbering.
 */
#include "sim_emmc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <unordered_map>

namespace {

// The values are the card standard's own state numbers: r1() shifts them into bits 12:9 of the
// status the host reads, so they must not be renumbered.
enum State : uint32_t { Idle = 0, Ready = 1, Ident = 2, Standby = 3, Transfer = 4, Sending = 5, Receiving = 6 };

// What the armed data phase will move. DataNone means that no command has armed one, and
// sim_emmc_data() then times out.
enum Data { DataNone, DataRead, DataWrite, DataExtCsd, DataSdStatus, DataScr };

constexpr uint32_t kStatusOutOfRange = 1u << 31;
constexpr uint32_t kStatusIllegal = 1u << 22;
constexpr uint32_t kStatusReadyForData = 1u << 8;
constexpr uint32_t kStatusAppCmd = 1u << 5;
constexpr uint32_t kReadyPolls = 2; // operating-condition polls a card needs before it is ready

// The defaults describe a detached card, because sim_emmc_detach() resets everything by assigning
// Card{}. A field added here is therefore cleared on every attach, but on a power cycle only if
// sim_emmc_reset() clears it too.
struct Card {
    bool attached = false;
    SimEmmcConfig config{};
    int fd = -1;
    std::unordered_map<uint32_t, std::array<uint8_t, 512>> memory; // when there is no image
    State state = Idle;
    uint32_t polls = 0;
    uint16_t rca = 0;
    // Set by CMD55 and valid for the next command only, which is then read as an application
    // command.
    bool app = false;
    // Injected error bits, waiting for the next reply that r1() builds.
    uint32_t pending_status = 0;
    std::array<uint8_t, 512> ext_csd{};
    Data data = DataNone;
    // The next block to move; it advances after each successful block transfer.
    uint32_t data_block = 0;
    uint32_t data_count = 0; // blocks; 0 for open-ended multiple-block transfers
    uint32_t transfers = 0;
    uint32_t fail_at = 0;
    SimEmmcResult fail_result = SimEmmcOk;
};

Card g_card;
// Counted over every card of the process: the set-up's raw writes come before the firmware's.
uint32_t g_writes = 0;
// Kept outside Card, like the counter, so that attaching or detaching a card does not remove it.
SimEmmcWriteHook g_write_hook = nullptr;

// Runs before any byte is stored, so a hook that stops the process leaves the whole transfer
// unwritten. It counts transfers, not blocks: writing 16 blocks in one call is one write.
void count_write() {
    g_writes++;
    if(g_write_hook) g_write_hook(g_writes);
}

bool is_mmc() {
    return g_card.config.kind == SimEmmcKindMmc;
}

// Builds the R1 status from the state as it is now, so whether a caller changes the state before
// or after this call decides what the host sees. An idle-handed card in Transfer gives 4 << 9 | 1
// << 8 = 0x900. Reading the status also consumes the injected bits.
uint32_t r1(uint32_t extra = 0) {
    uint32_t status = (static_cast<uint32_t>(g_card.state) << 9) | extra | g_card.pending_status;
    if(g_card.state == Transfer) status |= kStatusReadyForData;
    if(g_card.app) status |= kStatusAppCmd;
    g_card.pending_status = 0;
    return status;
}

// Puts `value` into the 128-bit register words at bits [high:low].
void put_bits(uint32_t resp[4], int high, int low, uint64_t value) {
    // Word 0 holds bits 127:96, so a field may straddle two words. The serial 0x1234ABCD at bits
    // 55:24 puts 0x1234AB into the low 24 bits of word 2 and 0xCD into the top byte of word 3.
    for(int bit = low; bit <= high; bit++) {
        const int word = 3 - bit / 32;
        const uint32_t mask = 1u << (bit % 32);
        if((value >> (bit - low)) & 1u) resp[word] |= mask;
        else resp[word] &= ~mask;
    }
}

void cid(uint32_t resp[4]) {
    const SimEmmcConfig& c = g_card.config;
    std::memset(resp, 0, 16);
    put_bits(resp, 127, 120, c.manufacturer_id);
    put_bits(resp, 119, 104,
             (static_cast<uint32_t>(static_cast<uint8_t>(c.oem_id[0])) << 8) | static_cast<uint8_t>(c.oem_id[1]));
    uint64_t name = 0;
    // Packs the five characters with the first one highest, so that it lands in bits 103:96.
    for(int i = 0; i < 5; i++) name = (name << 8) | static_cast<uint8_t>(c.product_name[i]);
    put_bits(resp, 103, 64, name);
    put_bits(resp, 63, 56, c.revision);
    put_bits(resp, 55, 24, c.serial);
    put_bits(resp, 19, 12, c.year);
    put_bits(resp, 11, 8, c.month);
}

void csd(uint32_t resp[4]) {
    std::memset(resp, 0, 16);
    if(is_mmc()) {
        // Above 2 GiB an MMC's size comes from the extended register: C_SIZE at its maximum.
        put_bits(resp, 127, 126, 3);
        put_bits(resp, 83, 80, 9); // READ_BL_LEN 512
        put_bits(resp, 73, 62, 0xFFF);
        put_bits(resp, 49, 47, 7);
    } else {
        put_bits(resp, 127, 126, 1); // CSD version 2.0
        put_bits(resp, 83, 80, 9);
        // The field counts units of 1024 blocks, minus one: 8388608 blocks give 8192 - 1 = 8191.
        // The division drops a remainder below 1024 blocks.
        put_bits(resp, 69, 48, g_card.config.block_count / 1024 - 1);
    }
}

// Moves one block to or from whichever store the card uses. The buffer is not const because reads
// fill it; false comes only from a failed file access.
bool block_io(bool write, uint32_t block, uint8_t* buffer) {
    if(g_card.fd >= 0) {
        // Widened before multiplying, since a byte offset at 4 GiB and beyond does not fit in 32
        // bits.
        const off_t at = static_cast<off_t>(block) * 512;
        const ssize_t n = write ? pwrite(g_card.fd, buffer, 512, at) : pread(g_card.fd, buffer, 512, at);
        // A read that meets the end of the file is filled up with zeros, like a block that was
        // never written.
        if(!write && n >= 0 && n < 512) std::memset(buffer + n, 0, 512 - static_cast<size_t>(n));
        return n >= 0;
    }
    auto it = g_card.memory.find(block);
    // Indexing creates the entry on the first write. Reads use find() instead, so reading an
    // unwritten block gives zeros without using memory.
    if(write) std::memcpy(g_card.memory[block].data(), buffer, 512);
    else if(it == g_card.memory.end()) std::memset(buffer, 0, 512);
    else std::memcpy(buffer, it->second.data(), 512);
    return true;
}

// Prepares a data phase and answers the command. A refusal still returns SimEmmcOk, because the
// card did respond: the error is in the status bits, and the data phase is left as it was.
SimEmmcResult arm(Data kind, uint32_t block, uint32_t count, uint32_t resp[4]) {
    if(g_card.state != Transfer) {
        resp[0] = r1(kStatusIllegal);
        return SimEmmcOk;
    }
    // Only the first block is checked here, since an open-ended command does not say how far it
    // goes; sim_emmc_data() checks each block. Register reads have no block address to check.
    if(kind == DataRead || kind == DataWrite) {
        if(block >= g_card.config.block_count) {
            resp[0] = r1(kStatusOutOfRange);
            return SimEmmcOk;
        }
    }
    // Taken before the state changes, so the reply still reports Transfer and ready for data.
    resp[0] = r1();
    g_card.data = kind;
    g_card.data_block = block;
    g_card.data_count = count;
    g_card.state = kind == DataWrite ? Receiving : Sending;
    return SimEmmcOk;
}

} // namespace

extern "C" {

SimEmmcConfig sim_emmc_default_config(void) {
    SimEmmcConfig config{};
    config.kind = SimEmmcKindMmc;
    config.block_count = 8388608; // 4 GiB
    config.bus_hz = 52000000;
    config.manufacturer_id = 0x15;
    // The lengths include the terminating zero and fill the arrays exactly.
    std::memcpy(config.oem_id, "VL", 3);
    std::memcpy(config.product_name, "VM4G1", 6);
    config.revision = 0x12;
    config.serial = 0x1234ABCD;
    config.month = 6;
    config.year = 24;
    return config;
}

// The earlier card is gone even when this fails, and sim_emmc_config() then returns null, because
// attached is set only once the image is open. Faults set before this call are lost with the old
// card.
bool sim_emmc_attach(const char* image_path, const SimEmmcConfig* config) {
    sim_emmc_detach();
    g_card.config = config ? *config : sim_emmc_default_config();
    if(image_path && g_card.config.kind != SimEmmcKindNone) {
        const int fd = open(image_path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if(fd < 0) return false;
        struct stat st {};
        const off_t size = static_cast<off_t>(g_card.config.block_count) * 512;
        // The file is only ever grown. A larger image keeps its tail, which lies beyond
        // block_count and cannot be reached.
        if(fstat(fd, &st) != 0 || (st.st_size < size && ftruncate(fd, size) != 0)) {
            close(fd);
            return false;
        }
        g_card.fd = fd;
    }
    g_card.attached = true;
    g_card.ext_csd.fill(0);
    const uint32_t sectors = g_card.config.block_count;
    // The sector count goes in lowest byte first: 8388608 is 0x00800000, so bytes 212 to 215
    // become 00, 00, 80, 00.
    for(int i = 0; i < 4; i++) g_card.ext_csd[212 + i] = static_cast<uint8_t>(sectors >> (8 * i));
    g_card.ext_csd[196] = 0x07; // high speed at 26 and 52 MHz, dual data rate at 52 MHz
    g_card.ext_csd[192] = 8; // EXT_CSD revision
    sim_emmc_reset();
    return true;
}

void sim_emmc_detach(void) {
    if(g_card.fd >= 0) close(g_card.fd);
    g_card = Card{};
}

const SimEmmcConfig* sim_emmc_config(void) {
    return g_card.attached ? &g_card.config : nullptr;
}

// Stored blocks, the transfer count and pending faults survive a reset. In the extended register
// only bytes 183 and 185 go back to 0; others written by CMD6 keep their value.
void sim_emmc_reset(void) {
    g_card.state = Idle;
    g_card.polls = 0;
    g_card.rca = 0;
    g_card.app = false;
    g_card.data = DataNone;
    g_card.ext_csd[183] = 0;
    g_card.ext_csd[185] = 0;
}

SimEmmcResult sim_emmc_command(uint8_t index, uint32_t arg, uint32_t resp[4]) {
    std::memset(resp, 0, 16);
    if(!g_card.attached || g_card.config.kind == SimEmmcKindNone) return SimEmmcNoResponse;
    const bool app = g_card.app;
    // Cleared before the command runs, so the prefix covers exactly one command and only the reply
    // to CMD55 itself carries the application bit.
    g_card.app = false;
    if(app && !is_mmc()) {
        switch(index) {
        case 41:
            // With kReadyPolls at 2, the first poll answers with bit 31 clear (busy) and the
            // second with it set, which also lets CMD2 through.
            if(++g_card.polls >= kReadyPolls) {
                g_card.state = Ready;
                resp[0] = 0xC0FF8000u; // powered up, high capacity
            } else {
                resp[0] = 0x00FF8000u;
            }
            return SimEmmcOk;
        case 13:
            return arm(DataSdStatus, 0, 1, resp);
        case 51:
            return arm(DataScr, 0, 1, resp);
        case 6:
            resp[0] = r1();
            return SimEmmcOk;
        // An application command not listed here is handled below as the ordinary command of the
        // same number.
        default:
            break;
        }
    }
    switch(index) {
    case 0:
        sim_emmc_reset();
        return SimEmmcNoResponse; // CMD0 has no response
    case 1:
        if(!is_mmc()) return SimEmmcNoResponse;
        if(++g_card.polls >= kReadyPolls) {
            g_card.state = Ready;
            resp[0] = 0xC0FF8080u; // ready, sector addressed
        } else {
            resp[0] = 0x40FF8080u;
        }
        return SimEmmcOk;
    case 2:
        if(g_card.state != Ready) return SimEmmcNoResponse;
        g_card.state = Ident;
        cid(resp);
        return SimEmmcOk;
    case 3:
        if(g_card.state != Ident && g_card.state != Standby) return SimEmmcNoResponse;
        // The host chooses an MMC's address, while an SD card chooses its own and reports it in
        // the upper half of the reply.
        if(is_mmc()) {
            g_card.rca = static_cast<uint16_t>(arg >> 16);
            g_card.state = Standby;
            resp[0] = r1();
        } else {
            g_card.rca = 0x5678;
            g_card.state = Standby;
            resp[0] = (static_cast<uint32_t>(g_card.rca) << 16) | (Standby << 9);
        }
        return SimEmmcOk;
    case 6:
        if(is_mmc()) {
            const uint32_t byte = (arg >> 16) & 0xFF;
            // Only access mode 3, write byte, changes the register. An argument of 0x03B70100
            // writes 1 to byte 0xB7, which is 183.
            if(((arg >> 24) & 3) == 3) g_card.ext_csd[byte] = static_cast<uint8_t>(arg >> 8);
        }
        resp[0] = r1();
        return SimEmmcOk;
    case 7:
        // Selecting another address deselects this card, which then stays silent.
        if((arg >> 16) != g_card.rca) {
            g_card.state = Standby;
            return SimEmmcNoResponse;
        }
        // The reply shows the state before the selection, so from Standby the host reads 3 << 9 =
        // 0x600.
        resp[0] = r1();
        g_card.state = Transfer;
        return SimEmmcOk;
    case 8:
        if(is_mmc()) return arm(DataExtCsd, 0, 1, resp);
        if(g_card.state != Idle) return SimEmmcNoResponse;
        resp[0] = arg & 0xFFF; // voltage accepted, check pattern echoed
        return SimEmmcOk;
    case 9:
        if(g_card.state != Standby) return SimEmmcNoResponse;
        csd(resp);
        return SimEmmcOk;
    case 12:
        // Ends an open-ended transfer. The state changes before r1(), so the reply already reports
        // Transfer and ready.
        if(g_card.state == Sending || g_card.state == Receiving) g_card.state = Transfer;
        g_card.data = DataNone;
        resp[0] = r1();
        return SimEmmcOk;
    case 13:
        if((arg >> 16) != g_card.rca) return SimEmmcNoResponse;
        resp[0] = r1();
        return SimEmmcOk;
    case 16:
        resp[0] = r1(arg == 512 ? 0 : kStatusIllegal);
        return SimEmmcOk;
    case 17:
        return arm(DataRead, arg, 1, resp);
    case 18:
        return arm(DataRead, arg, 0, resp);
    case 24:
        return arm(DataWrite, arg, 1, resp);
    case 25:
        return arm(DataWrite, arg, 0, resp);
    case 55:
        if(is_mmc()) return SimEmmcNoResponse;
        g_card.app = true;
        resp[0] = r1();
        return SimEmmcOk;
    default:
        resp[0] = r1(kStatusIllegal);
        return SimEmmcOk;
    }
}

SimEmmcResult sim_emmc_data(uint8_t* buffer, size_t bytes) {
    const Data kind = g_card.data;
    if(kind == DataNone) return SimEmmcDataTimeout;
    // Register reads count as well, which matters when choosing the number for
    // sim_emmc_fail_transfer().
    g_card.transfers++;
    const bool single = g_card.data_count == 1;
    // A single-block command ends its own data phase; multiple-block ones wait for CMD12.
    if(single) {
        g_card.data = DataNone;
        g_card.state = Transfer;
    }
    // Checked after a single-block phase has been closed, so a failed one needs a new command,
    // while an open-ended one still waits for CMD12. A failed write stores nothing and is not
    // counted as a write.
    if(g_card.fail_at != 0 && g_card.transfers == g_card.fail_at) {
        g_card.fail_at = 0;
        return g_card.fail_result;
    }
    switch(kind) {
    case DataExtCsd:
        std::memcpy(buffer, g_card.ext_csd.data(), bytes < 512 ? bytes : 512);
        return SimEmmcOk;
    case DataSdStatus:
        std::memset(buffer, 0, bytes);
        if(bytes > 14) buffer[14] = 0x11; // UHS speed grade 1, allocation unit 1
        return SimEmmcOk;
    case DataScr:
        std::memset(buffer, 0, bytes);
        if(bytes > 1) {
            buffer[0] = 0x02;
            buffer[1] = 0x35; // bus widths 1 and 4
        }
        return SimEmmcOk;
    default:
        break;
    }
    if(bytes % 512 != 0) return SimEmmcDataTimeout;
    if(kind == DataWrite) count_write();
    for(size_t i = 0; i < bytes / 512; i++) {
        const uint32_t block = g_card.data_block + static_cast<uint32_t>(i);
        // Blocks before the end of the card have already been moved when this stops the transfer.
        if(block >= g_card.config.block_count) return SimEmmcDataTimeout;
        if(!block_io(kind == DataWrite, block, buffer + i * 512)) return SimEmmcCrc;
    }
    // Lets one open-ended command be served by several calls: after CMD18 at block 100 and 4096
    // bytes, the next call starts at block 108.
    g_card.data_block += static_cast<uint32_t>(bytes / 512);
    return SimEmmcOk;
}

bool sim_emmc_raw_read(uint32_t block, uint32_t count, uint8_t* buffer) {
    // Added in 64 bits so that a block number near the top of the range cannot wrap round and pass
    // the check.
    if(!g_card.attached || static_cast<uint64_t>(block) + count > g_card.config.block_count) return false;
    for(uint32_t i = 0; i < count; i++) {
        if(!block_io(false, block + i, buffer + static_cast<size_t>(i) * 512)) return false;
    }
    return true;
}

bool sim_emmc_raw_write(uint32_t block, uint32_t count, const uint8_t* buffer) {
    if(!g_card.attached || static_cast<uint64_t>(block) + count > g_card.config.block_count) return false;
    uint8_t sector[512];
    count_write();
    for(uint32_t i = 0; i < count; i++) {
        // block_io() takes a writable buffer, so the caller's const data goes through a copy.
        std::memcpy(sector, buffer + static_cast<size_t>(i) * 512, 512);
        if(!block_io(true, block + i, sector)) return false;
    }
    return true;
}

// Call it after attaching. To fail the next transfer, pass sim_emmc_transfer_count() + 1; a number
// already passed does not fire.
void sim_emmc_fail_transfer(uint32_t nth, SimEmmcResult result) {
    g_card.fail_at = nth;
    g_card.fail_result = result;
}

uint32_t sim_emmc_transfer_count(void) {
    return g_card.transfers;
}

void sim_emmc_set_write_hook(SimEmmcWriteHook hook) {
    g_write_hook = hook;
}

uint32_t sim_emmc_write_count(void) {
    return g_writes;
}

// Bits add up over several calls. Replies not built by r1(), such as the CID or the operating
// conditions, leave them pending.
void sim_emmc_set_status_error(uint32_t bits) {
    g_card.pending_status |= bits;
}

} // extern "C"
