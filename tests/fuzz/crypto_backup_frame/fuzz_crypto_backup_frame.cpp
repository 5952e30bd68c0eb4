// Frames on the backup channel come from the co-processor: what is taken must fit its frame and the area.

#include <crypto_backup.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CryptoBackupEvent event;
    if(!crypto_backup_frame_parse(data, size, &event)) return 0;
    if(event.data_size > CRYPTO_BACKUP_CHUNK || event.data + event.data_size > data + size) abort();
    return 0;
}
