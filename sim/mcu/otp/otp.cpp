/*
 * Emulates one-time memory and the flash controller that programs it, over either a process buffer
 * or a shared file mapping. Word stores pass the lock and range checks, collect in a four-word
 * buffer and reach memory as one 16-byte unit, with the outcome left in the status flags. A caller
 * writes both keys, switches programming on and then stores the words in ascending order. Option
 * bytes take a separate path: set, stored, then handed to the identity module when the load is
 * launched. Controller state sits in one struct apart from the memory, so a controller reset
 * leaves the programmed bytes alone.
 */
#include "sim_otp.h"

#include "sim_cpu.h"
#include "sim_identity.h"

#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint8_t g_process_memory[SIM_OTP_SIZE];
// Static storage starts as zeros, which here would mean fully programmed, so this initialiser
// fills the buffer with 0xFF during start-up.
[[maybe_unused]] const bool g_erased_at_power_on = [] {
    std::memset(g_process_memory, 0xFF, sizeof(g_process_memory));
    return true;
}();
// Points at the process buffer or at the mapping, and is what programming and reads go through. It
// has to change together with g_mapping, which is null while no file is mapped.
uint8_t* g_memory = g_process_memory;
uint8_t* g_mapping = nullptr;

// Progress of a two-key sequence, used for both locks. Further key writes cannot leave Unlocked or
// Refused.
enum class KeyState { Locked, FirstKeySeen, Unlocked, Refused };

// The member defaults are the reset state, since sim_flash_reset assigns a fresh Controller. A new
// field needs a default that is right after reset.
struct Controller {
    KeyState key = KeyState::Locked;
    KeyState option_key = KeyState::Locked;
    bool programming = false;
    bool burst = false;
    uint32_t status = 0;
    // Merged into the status only when it is read, so clearing flags does not release a held one.
    uint32_t held = 0;
    uint32_t injected_errors = 0;
    // Address of the first buffered word; it has meaning only while buffered is not 0.
    uint32_t buffer_address = 0;
    uint32_t buffer[4] = {};
    // Words collected so far. It is 0 to 3 between calls, because the fourth word programs the
    // unit and empties the buffer.
    unsigned buffered = 0;
    uint32_t quad_words = 0;
    // Tells a pending value of 0 from no pending value at all.
    bool option_program_set = false;
    uint32_t option_program = 0;
    bool option_stored = false;
    uint32_t option_stored_value = 0;
    void (*load_hook)(void) = nullptr;
};

// Recursive because sim_flash_start_option_programming calls sim_flash_get_option_program while it
// already holds the lock.
std::recursive_mutex g_lock;
Controller g_flash;

// Expects the caller to hold g_lock. g_memory goes back to the process buffer here, as it would
// otherwise point into unmapped pages.
void drop_mapping() {
    if(g_mapping) {
        munmap(g_mapping, SIM_OTP_SIZE);
        g_mapping = nullptr;
        g_memory = g_process_memory;
    }
}

// Runs with g_lock held and four words buffered. The first word was checked to be 16-byte aligned
// and inside the area, whose size is a multiple of 16, so the whole unit fits. The buffer is
// emptied first, so the next store starts a new unit whatever the outcome.
void program_unit_locked() {
    uint32_t offset = g_flash.buffer_address - SIM_OTP_DEVICE_ADDRESS;
    g_flash.buffered = 0;
    g_flash.status &= ~uint32_t(SimFlashStatusWdw);
    // An injected error is used up by one unit and comes before the erased check; memory and the
    // quad-word count stay as they were.
    if(g_flash.injected_errors) {
        g_flash.status |= g_flash.injected_errors;
        g_flash.injected_errors = 0;
        return;
    }
    // All 16 bytes are checked before the first is changed, so a refused unit is never partly
    // written.
    for(unsigned i = 0; i < 16; i++) {
        if(g_memory[offset + i] != 0xFF) {
            // One-time memory: a unit with any programmed byte cannot be written again.
            g_flash.status |= SimFlashStatusProgerr;
            return;
        }
    }
    for(unsigned word = 0; word < 4; word++) {
        for(unsigned byte = 0; byte < 4; byte++) {
            // Words are laid out little-endian: 0x11223344 becomes the bytes 44 33 22 11. The AND
            // can only clear bits.
            g_memory[offset + word * 4 + byte] &= uint8_t(g_flash.buffer[word] >> (8 * byte));
        }
    }
    g_flash.quad_words++;
    g_flash.status |= SimFlashStatusEop;
}

} // namespace

// The pointer follows the current backing, so fetch it again after mapping or unmapping a file.
extern "C" const uint8_t* sim_otp_memory(void) {
    return g_memory;
}

extern "C" bool sim_otp_map_file(const char* path) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if(fd < 0) return false;
    struct stat info;
    if(fstat(fd, &info) != 0) {
        close(fd);
        return false;
    }
    // With a 100-byte file, 412 erased bytes are written at offset 100 and the existing 100 stay.
    // The file must reach full size before mapping, since touching pages beyond its end would
    // raise SIGBUS.
    if(info.st_size < off_t(SIM_OTP_SIZE)) {
        // A new or short file: the missing part is erased memory.
        uint8_t erased[SIM_OTP_SIZE];
        std::memset(erased, 0xFF, sizeof(erased));
        size_t have = size_t(info.st_size);
        if(pwrite(fd, erased, SIM_OTP_SIZE - have, off_t(have)) != ssize_t(SIM_OTP_SIZE - have)) {
            close(fd);
            return false;
        }
    }
    void* mapping = mmap(nullptr, SIM_OTP_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if(mapping == MAP_FAILED) return false;
    // The former backing is dropped only once the new mapping exists, so a failed call leaves the
    // area as it was.
    drop_mapping();
    g_mapping = static_cast<uint8_t*>(mapping);
    g_memory = g_mapping;
    return true;
}

extern "C" void sim_otp_unmap(void) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    drop_mapping();
    std::memset(g_process_memory, 0xFF, sizeof(g_process_memory));
}

extern "C" void sim_otp_factory_program(uint32_t offset, const uint8_t* data, size_t size) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Works without keys, status flags or the erased check. Bytes that would fall past the end of
    // the area are dropped silently.
    for(size_t i = 0; i < size && offset + i < SIM_OTP_SIZE; i++) g_memory[offset + i] &= data[i];
}

// One wrong key is enough to refuse: KEY1 followed by KEY1 again ends in Refused, and a later KEY2
// changes nothing.
extern "C" void sim_flash_write_key(uint32_t key) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    switch(g_flash.key) {
    case KeyState::Locked:
        g_flash.key = key == SIM_FLASH_KEY1 ? KeyState::FirstKeySeen : KeyState::Refused;
        break;
    case KeyState::FirstKeySeen:
        g_flash.key = key == SIM_FLASH_KEY2 ? KeyState::Unlocked : KeyState::Refused;
        break;
    case KeyState::Unlocked:
    case KeyState::Refused:
        break;
    }
}

extern "C" bool sim_flash_is_locked(void) {
    return g_flash.key != KeyState::Unlocked;
}

extern "C" void sim_flash_lock(void) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_flash.key = KeyState::Locked;
    g_flash.option_key = KeyState::Locked;
}

extern "C" void sim_flash_write_option_key(uint32_t key) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // An option key written too early is ignored and does not count as a wrong key.
    if(g_flash.key != KeyState::Unlocked) return;
    switch(g_flash.option_key) {
    case KeyState::Locked:
        g_flash.option_key = key == SIM_FLASH_OPTION_KEY1 ? KeyState::FirstKeySeen : KeyState::Refused;
        break;
    case KeyState::FirstKeySeen:
        g_flash.option_key = key == SIM_FLASH_OPTION_KEY2 ? KeyState::Unlocked : KeyState::Refused;
        break;
    case KeyState::Unlocked:
    case KeyState::Refused:
        break;
    }
}

extern "C" bool sim_flash_option_is_locked(void) {
    return g_flash.option_key != KeyState::Unlocked;
}

extern "C" void sim_flash_set_programming(bool on) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if(g_flash.key != KeyState::Unlocked) return;
    if(!on && g_flash.buffered) {
        // Leaving programming mode mid-unit drops the partial write.
        g_flash.buffered = 0;
        g_flash.status &= ~uint32_t(SimFlashStatusWdw);
        g_flash.status |= SimFlashStatusPgserr;
    }
    g_flash.programming = on;
}

extern "C" bool sim_flash_get_programming(void) {
    return g_flash.programming;
}

extern "C" void sim_flash_set_burst(bool on) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if(g_flash.key == KeyState::Unlocked) g_flash.burst = on;
}

extern "C" bool sim_flash_get_burst(void) {
    return g_flash.burst;
}

extern "C" uint32_t sim_flash_get_status(void) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return g_flash.status | g_flash.held;
}

extern "C" void sim_flash_clear_status(uint32_t mask) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Bsy and Wdw are masked out: Wdw follows the word buffer, not software.
    g_flash.status &= ~(mask & uint32_t(SimFlashStatusEop | SimFlashStatusErrors));
}

extern "C" void sim_flash_write_word(uint32_t device_address, uint32_t word) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if(g_flash.key != KeyState::Unlocked || !g_flash.programming) {
        g_flash.status |= SimFlashStatusPgserr;
        return;
    }
    // The last word that fits starts at offset 508, where address + 4 equals the end of the area.
    // This and the alignment check below return without touching words already buffered.
    if(device_address < SIM_OTP_DEVICE_ADDRESS || device_address + 4 > SIM_OTP_DEVICE_ADDRESS + SIM_OTP_SIZE) {
        g_flash.status |= SimFlashStatusWrperr;
        return;
    }
    if(device_address % 4 != 0) {
        g_flash.status |= SimFlashStatusPgaerr;
        return;
    }
    if(g_flash.buffered == 0) {
        if(device_address % 16 != 0) {
            g_flash.status |= SimFlashStatusPgaerr;
            return;
        }
        g_flash.buffer_address = device_address;
    } else if(device_address != g_flash.buffer_address + 4 * g_flash.buffered) {
        // With two words buffered from 0x0BFA0010, only 0x0BFA0018 may follow. Any other aligned
        // address in the area discards the unit, and the offending word does not start a new one.
        g_flash.buffered = 0;
        g_flash.status &= ~uint32_t(SimFlashStatusWdw);
        g_flash.status |= SimFlashStatusPgserr;
        return;
    }
    g_flash.buffer[g_flash.buffered++] = word;
    g_flash.status |= SimFlashStatusWdw;
    if(g_flash.buffered == 4) program_unit_locked();
}

extern "C" uint32_t sim_flash_get_option_program(void) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return g_flash.option_program_set ? g_flash.option_program : sim_identity_get_options();
}

extern "C" void sim_flash_set_option_program(uint32_t options) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Ignored without an error flag; only starting the programming reports a locked state, through
    // Optwerr.
    if(g_flash.option_key != KeyState::Unlocked) return;
    g_flash.option_program = options;
    g_flash.option_program_set = true;
}

extern "C" void sim_flash_start_option_programming(void) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if(g_flash.key != KeyState::Unlocked || g_flash.option_key != KeyState::Unlocked) {
        g_flash.status |= SimFlashStatusOptwerr;
        return;
    }
    g_flash.option_stored = true;
    // With nothing pending, this stores the options already in force.
    g_flash.option_stored_value = sim_flash_get_option_program();
    g_flash.status |= SimFlashStatusEop;
}

extern "C" void sim_flash_launch_option_load(void) {
    void (*hook)(void) = nullptr;
    {
        // The lock is held only for this block. The hook or the CPU reset runs after its release,
        // so a reset that does not return cannot leave the mutex locked.
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        // Checking the option lock is enough: it opens only while the controller is unlocked, and
        // locking or resetting closes both.
        if(g_flash.option_key != KeyState::Unlocked) return;
        if(g_flash.option_stored) sim_identity_set_options(g_flash.option_stored_value);
        g_flash.option_stored = false;
        // Pending options that were never stored are lost here, and reads show those in force
        // again.
        g_flash.option_program_set = false;
        hook = g_flash.load_hook;
    }
    if(hook) {
        hook();
    } else {
        sim_cpu_reset();
    }
}

extern "C" void sim_flash_set_option_load_hook(void (*hook)(void)) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_flash.load_hook = hook;
}

extern "C" void sim_flash_hold_status(uint32_t flags) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_flash.held = flags & uint32_t(SimFlashStatusBsy | SimFlashStatusWdw);
}

extern "C" void sim_flash_inject_error(uint32_t flags) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_flash.injected_errors = flags & uint32_t(SimFlashStatusErrors);
}

extern "C" uint32_t sim_flash_get_quad_words_programmed(void) {
    return g_flash.quad_words;
}

extern "C" void sim_flash_reset(void) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // This also removes the load hook, held flags and options stored but not yet loaded, so tests
    // install their hook after the reset.
    g_flash = Controller{};
}
