// `crypto_backup`: create, remove, restore, verify. One exchange is one frame out and its answer in (Ask or
// Nack, at most 15000 ms); the area comes back in Read frames gathered by the link's receive thread.
#include "crypto_backup.h"

#include <intercom.h>
#include <storage.h>

#include <cli/cli.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/mutex.h>
#include <core/record.h>
#include <core/semaphore.h>
#include <core/teko_stream_buffer.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "CryptoBackup";
// Serves as the wait for one answer and, in read_area(), as the total time the Read frames may
// take.
constexpr uint32_t kAnswerTimeoutMs = 15000;
// The link takes a frame within its own send limit; a send that does not complete ends the sub-command.
constexpr uint32_t kSendTimeoutMs = 5000;

// Shared by two threads: the link's receive thread fills it through deliver(), while the command's
// thread sleeps on the semaphore and reads the atomics. One lives inside each Run.
struct CryptoBackup {
    TekoStreamBuffer* rx_buffer;
    // Command of the last frame delivered; exchange() looks at it after taking the semaphore.
    std::atomic<uint32_t> cmd;
    TekoSemaphore* access_semaphore;
    // Bytes of the area accepted so far; a dropped frame is not counted.
    std::atomic<size_t> received;
    std::atomic<bool> overflow;
};

// The channel is opened once; frames reach the run in progress, if any. `g_current_lock` keeps a run from
// ending while the receive thread hands it a frame.
IntercomChannel* g_channel;
TekoMutex* g_current_lock;
CryptoBackup* g_current;

// Called with g_current_lock held. The order matters: bytes enter the buffer before they are
// counted, and the command is stored before the semaphore is given, so the waiting thread never
// sees a count or a wake-up ahead of what it stands for.
void deliver(CryptoBackup* backup, const CryptoBackupEvent& event) {
    if(event.cmd == CryptoBackupCmdRead) {
        // The receive thread serves every channel: what would not fit the area is dropped, never waited for.
        if(backup->received.load() + event.data_size > CRYPTO_BACKUP_AREA_SIZE) {
            // With 100 bytes of room left, a 100-byte frame is kept and a 101-byte one is dropped
            // whole. This path leaves without giving the semaphore, so a dropped frame does not
            // pass for an answer.
            backup->overflow.store(true);
            TEKO_LOG_W(kTag, "Dropping %u bytes beyond the area", unsigned(event.data_size));
            return;
        }
        // No wait is needed: the buffer is as large as the area and is drained only once the
        // transfer is over, so whatever passed the check above fits.
        teko_stream_buffer_send(backup->rx_buffer, event.data, event.data_size, 0);
        backup->received.fetch_add(event.data_size);
    }
    backup->cmd.store(event.cmd);
    teko_semaphore_release(backup->access_semaphore);
}

void on_receive(const uint8_t* data, size_t size, void*) {
    CryptoBackupEvent event;
    if(!crypto_backup_frame_parse(data, size, &event)) {
        TEKO_LOG_W(kTag, "Dropping a malformed frame of %u bytes", unsigned(size));
        return;
    }
    // Held through deliver(), so the run cannot free its buffer and semaphore halfway through a
    // frame.
    teko_mutex_acquire(g_current_lock, TekoWaitForever);
    if(g_current == nullptr) {
        TEKO_LOG_W(kTag, "Dropping a frame while no command runs");
    } else {
        deliver(g_current, event);
    }
    teko_mutex_release(g_current_lock);
}

// Refused stands for an answer other than Ask; Timeout also covers a frame that could not be sent.
enum class Answer { Ask, Refused, Timeout };

// Sends one frame, then sleeps until deliver() gives the semaphore. The frame buffer is static to
// spare the stack, so exchanges must not overlap. The whole frame is sent even when the command
// carries no data.
Answer exchange(CryptoBackup* backup, uint32_t cmd, uint32_t address = 0, const uint8_t* data = nullptr,
                size_t size = 0) {
    static uint8_t frame[CRYPTO_BACKUP_FRAME_SIZE];
    crypto_backup_frame_build(frame, cmd, address, data, size);
    if(intercom_tx(g_channel, frame, sizeof(frame), kSendTimeoutMs) != sizeof(frame)) {
        TEKO_LOG_E(kTag, "Frame %lu not sent", (unsigned long)cmd);
        return Answer::Timeout;
    }
    if(teko_semaphore_acquire(backup->access_semaphore, kAnswerTimeoutMs) != TekoStatusOk) return Answer::Timeout;
    return backup->cmd.load() == CryptoBackupCmdAsk ? Answer::Ask : Answer::Refused;
}

// One exchange with its error text: true on Ask, otherwise it prints the message that fits and
// returns false, so callers only have to stop.
bool step(CryptoBackup* backup, uint32_t cmd, const char* timeout, const char* refused, uint32_t address = 0,
          const uint8_t* data = nullptr, size_t size = 0) {
    switch(exchange(backup, cmd, address, data, size)) {
    case Answer::Ask:
        return true;
    case Answer::Refused:
        printf("%s", refused);
        return false;
    case Answer::Timeout:
        printf("%s", timeout);
        return false;
    }
    return false;
}

// `after_progress` picks the texts that open with a line break, because the progress line is left
// without one and the error would run into it.
bool deinit(CryptoBackup* backup, bool after_progress) {
    return step(backup, CryptoBackupCmdNwpDeinit,
                after_progress ? "\r\n\e[31mError: NWP deinitialization timeout\r\n\e[0m"
                               : "\e[31mError: NWP deinitialization timeout\r\n\e[0m",
                after_progress ? "\r\n\e[31mError: NWP deinitialization failed\r\n\e[0m"
                               : "\e[31mError: NWP deinitialization failed\r\n\e[0m");
}

bool init(CryptoBackup* backup) {
    return step(backup, CryptoBackupCmdNwpInit, "\e[31mError: NWP initialization timeout\r\n\e[0m",
                "\e[31mError: NWP initialization failed\r\n\e[0m");
}

// The run's state; it receives frames from the moment it is made current.
struct Run {
    CryptoBackup backup;
    Run() {
        // Holds the whole area, since read_area() empties it in one go at the end.
        backup.rx_buffer = teko_stream_buffer_alloc(CRYPTO_BACKUP_AREA_SIZE, 1);
        backup.cmd.store(0);
        // Starts empty, so the first exchange really waits. It holds one token at most, so a burst
        // of Read frames leaves a single one behind.
        backup.access_semaphore = teko_semaphore_alloc(1, 0);
        backup.received.store(0);
        backup.overflow.store(false);
        if(g_channel == nullptr) {
            // The lock must exist before the channel opens, because on_receive() takes it for the
            // first frame that parses. Both stay for later runs, which skip this block.
            g_current_lock = teko_mutex_alloc(TekoMutexTypeNormal);
            auto* intercom = static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM));
            g_channel = intercom_channel_open(intercom, IntercomChannelIdCryptoBackup, on_receive, nullptr);
            teko_record_close(RECORD_INTERCOM);
        }
        teko_mutex_acquire(g_current_lock, TekoWaitForever);
        // Made current last, when all the fields on_receive() may touch are set. Only one run may
        // exist at a time, as there is one pointer.
        g_current = &backup;
        teko_mutex_release(g_current_lock);
    }
    ~Run() {
        // Taking the lock waits out a delivery in progress; after that, frames find no run and are
        // dropped, so the buffer and the semaphore can be freed.
        teko_mutex_acquire(g_current_lock, TekoWaitForever);
        g_current = nullptr;
        teko_mutex_release(g_current_lock);
        teko_stream_buffer_free(backup.rx_buffer);
        teko_semaphore_free(backup.access_semaphore);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
};

// Fetches the whole area into `out`, which must hold CRYPTO_BACKUP_AREA_SIZE bytes. Ask to the
// Read command only starts the transfer; the bytes then arrive on the receive thread and are
// counted here by polling. Once init has succeeded, every way out goes through deinit.
bool read_area(uint8_t* out) {
    Run run;
    CryptoBackup* backup = &run.backup;
    if(!init(backup)) return false;
    if(!step(backup, CryptoBackupCmdRead, "\e[31mError: User data read timeout\r\n\e[0m",
             "\e[31mError: User data read failed\r\n\e[0m")) {
        deinit(backup, false);
        return false;
    }
    // The budget covers the whole transfer and is not renewed by progress: 15000 less 100 a turn
    // gives at most 150 turns. The display divides by 1000, so it shows 15 s on the first turn and
    // 14 s on the second (14900 / 1000).
    int32_t budget = int32_t(kAnswerTimeoutMs);
    while(backup->received.load() < CRYPTO_BACKUP_AREA_SIZE && budget > 0) {
        teko_delay_ms(100);
        printf("\rProgress: %d%%, timeout: %ld s ", int(backup->received.load() * 100 / CRYPTO_BACKUP_AREA_SIZE),
               long(budget / 1000));
        fflush(stdout);
        budget -= 100;
    }
    // The last Read frame normally left the semaphore given.
    teko_semaphore_acquire(backup->access_semaphore, kAnswerTimeoutMs);
    // Frames that were still coming after the area filled up count against it.
    teko_delay_ms(100);
    // Done before the results are judged, so a short or overflowing transfer is still followed by
    // deinit.
    const bool deinit_ok = deinit(backup, true);
    const size_t received = backup->received.load();
    // Checked before the size, because a frame dropped for overflow is not counted and could
    // otherwise be reported as missing data.
    if(backup->overflow.load()) {
        printf("\e[31mError: Received more than %u bytes\r\n\e[0m", CRYPTO_BACKUP_AREA_SIZE);
        return false;
    }
    if(received != CRYPTO_BACKUP_AREA_SIZE) {
        printf("\e[31mError: Failed to receive all data, received only %d bytes\r\n\e[0m", int(received));
        return false;
    }
    printf("\rProgress: 100%% \r\n");
    teko_stream_buffer_receive(backup->rx_buffer, out, CRYPTO_BACKUP_AREA_SIZE, 0);
    // A failed deinit makes the call fail even though `out` has been filled.
    return deinit_ok;
}

// Wipes the area, then writes it chunk by chunk, each chunk waiting for its own Ask. The first
// failure ends the loop, and deinit still runs. From the wipe on, the old contents are gone, so
// the caller must have the full data in hand.
bool write_area(const uint8_t* area) {
    Run run;
    CryptoBackup* backup = &run.backup;
    if(!init(backup)) return false;
    bool ok = step(backup, CryptoBackupCmdUserDataWipe, "\e[31mError: User data wipe timeout\r\n\e[0m",
                   "\e[31mError: User data wipe failed\r\n\e[0m");
    // Each step takes a whole chunk from `area + offset`, so the area size has to be a multiple of
    // CRYPTO_BACKUP_CHUNK or the last step would read past the end.
    for(uint32_t offset = 0; ok && offset < CRYPTO_BACKUP_AREA_SIZE; offset += CRYPTO_BACKUP_CHUNK) {
        ok = step(backup, CryptoBackupCmdWrite, "\e[31mError: User data write timeout\r\n\e[0m",
                  "\e[31mError: User data write failed\r\n\e[0m", offset, area + offset, CRYPTO_BACKUP_CHUNK);
        if(ok) {
            printf("\rProgress: %d%%, write: %u bytes ",
                   int((offset + CRYPTO_BACKUP_CHUNK) * 100 / CRYPTO_BACKUP_AREA_SIZE), unsigned(offset));
            fflush(stdout);
        }
    }
    if(ok) printf("\rProgress: 100%%, write: %u bytes\r\n", CRYPTO_BACKUP_AREA_SIZE);
    // Kept in a variable rather than called in the return expression, where a failed write would
    // skip it.
    const bool deinit_ok = deinit(backup, false);
    return ok && deinit_ok;
}

// True only when the full area size was read; a shorter file counts as a failure. The file is
// closed and freed on both paths, before the storage record it came from.
bool read_file(uint8_t* out) {
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    File* file = storage_file_alloc(storage);
    bool ok = storage_file_open(file, CRYPTO_BACKUP_PATH, FSAM_READ, FSOM_OPEN_EXISTING);
    if(!ok) {
        TEKO_LOG_E(kTag, "Failed to open file");
    } else if(storage_file_read(file, out, CRYPTO_BACKUP_AREA_SIZE) != CRYPTO_BACKUP_AREA_SIZE) {
        TEKO_LOG_E(kTag, "Failed to read data from file");
        ok = false;
    }
    storage_file_close(file);
    storage_file_free(file);
    teko_record_close(RECORD_STORAGE);
    return ok;
}

bool write_file(const uint8_t* area) {
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    File* file = storage_file_alloc(storage);
    // Creates a new file only, so an existing backup is never overwritten: it has to be removed
    // first.
    bool ok = storage_file_open(file, CRYPTO_BACKUP_PATH, FSAM_WRITE, FSOM_CREATE_NEW);
    if(!ok) {
        TEKO_LOG_E(kTag, "File already exists");
    } else if(storage_file_write(file, area, CRYPTO_BACKUP_AREA_SIZE) != CRYPTO_BACKUP_AREA_SIZE) {
        TEKO_LOG_E(kTag, "Failed to write data to file");
        ok = false;
    }
    storage_file_close(file);
    storage_file_free(file);
    teko_record_close(RECORD_STORAGE);
    return ok;
}

// Last line of each sub-command, 0 for success and 1 for failure; usage() prints none.
void ret(bool ok) {
    printf("RET: %d\r\n", ok ? 0 : 1);
}

// The area and the file, kept off the command's 4096-byte stack.
uint8_t g_area[CRYPTO_BACKUP_AREA_SIZE];
// A second buffer, because verify and restore compare the area with the file and need both at
// once.
uint8_t g_file[CRYPTO_BACKUP_AREA_SIZE];

// The area is read completely before the file is created, so a failed read leaves no file behind.
void create() {
    if(!read_area(g_area)) {
        ret(false);
        return;
    }
    const bool ok = write_file(g_area);
    printf(ok ? "\e[32mData successfully created to %s\r\n\e[0m" : "\e[31mError: Failed to create to %s\r\n\e[0m",
           CRYPTO_BACKUP_PATH);
    ret(ok);
}

// Needs the word Yes after the sub-command, as in `crypto_backup remove Yes`; without it the
// warning is printed, the file stays and the result is 1.
void remove_file(TekoString* args) {
    TekoString* word = teko_string_alloc();
    const bool yes = args_read_string_and_trim(args, word) && teko_string_equal_str(word, "Yes");
    teko_string_free(word);
    if(!yes) {
        printf("\e[31mDeleting this file in the future may result in the device not functioning properly.\r\n\e[0m");
        ret(false);
        return;
    }
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    const bool ok = storage_common_remove(storage, CRYPTO_BACKUP_PATH) == FSE_OK;
    teko_record_close(RECORD_STORAGE);
    if(!ok) TEKO_LOG_E(kTag, "Failed to delete file");
    printf(ok ? "\e[32mFile %s removed successfully\r\n\e[0m" : "\e[31mError: Failed to remove file %s\r\n\e[0m",
           CRYPTO_BACKUP_PATH);
    ret(ok);
}

void restore() {
    // The file is loaded in full before write_area() wipes anything, so a missing or short file
    // leaves the area as it was.
    if(!read_file(g_file)) {
        printf("\e[31mError: Failed to read data from %s\r\n\e[0m", CRYPTO_BACKUP_PATH);
        ret(false);
        return;
    }
    bool ok = write_area(g_file);
    // Read back: an acknowledged write that did not take is found here, not at the next TLS handshake.
    if(ok) {
        // This opens a second run, after the one in write_area() has ended. The comparison is
        // reached only if the read succeeded, so g_area is then fresh.
        ok = read_area(g_area) && std::memcmp(g_area, g_file, CRYPTO_BACKUP_AREA_SIZE) == 0;
        if(!ok) printf("\e[31mError: The area read back differs from the file\r\n\e[0m");
    }
    printf(ok ? "\e[32mData successfully restored to %s\r\n\e[0m"
              : "\e[31mError: Failed to restore data to %s\r\n\e[0m",
           CRYPTO_BACKUP_PATH);
    ret(ok);
}

// Changes neither side. Both must be read in full before they are compared, and a difference in a
// single byte gives RET: 1.
void verify() {
    if(!read_area(g_area)) {
        printf("\e[31mError: Failed to read user data\r\n\e[0m");
        ret(false);
        return;
    }
    if(!read_file(g_file)) {
        printf("\e[31mError: Failed to read data from file\r\n\e[0m");
        ret(false);
        return;
    }
    const bool ok = std::memcmp(g_area, g_file, CRYPTO_BACKUP_AREA_SIZE) == 0;
    printf(ok ? "\e[32mData verification successful to %s\r\n\e[0m"
              : "\e[31mError: Data verification failed to %s\r\n\e[0m",
           CRYPTO_BACKUP_PATH);
    ret(ok);
}

struct SubCommand {
    const char* name;
    const char* description;
};

const SubCommand kSubCommands[] = {
    {"create", "create user_data NWP"},
    {"remove", "remove user_data NWP"},
    {"restore", "restore user_data NWP"},
    {"verify", "verify user_data NWP"},
};

void usage() {
    printf("Usage:\r\ncrypto_backup <cmd> <args>\r\nCmd list:\r\n");
    for(const SubCommand& s : kSubCommands) {
        // Names under 9 characters get two tabs to line up the descriptions; "restore", with 7, is
        // the longest now, so all four do.
        printf("\t%s%s - %s\r\n", s.name, std::strlen(s.name) < 9 ? "\t\t" : "\t", s.description);
    }
}

} // namespace

// Takes the first word off `args` and leaves the rest, which remove_file() reads for its
// confirmation. No word or an unknown one prints the usage.
extern "C" void crypto_backup_client_command(PipeSide*, TekoString* args, void*) {
    TekoString* cmd = teko_string_alloc();
    if(!args_read_string_and_trim(args, cmd)) {
        usage();
    } else if(teko_string_equal_str(cmd, "create")) {
        create();
    } else if(teko_string_equal_str(cmd, "remove")) {
        remove_file(args);
    } else if(teko_string_equal_str(cmd, "restore")) {
        restore();
    } else if(teko_string_equal_str(cmd, "verify")) {
        verify();
    } else {
        usage();
    }
    teko_string_free(cmd);
}
