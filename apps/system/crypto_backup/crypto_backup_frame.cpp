#include "crypto_backup.h"

#include <cstring>

namespace {

uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void put_u32(uint8_t* p, uint32_t v) {
    for(int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

} // namespace

bool crypto_backup_frame_parse(const uint8_t* frame, size_t size, CryptoBackupEvent* event) {
    if(frame == nullptr || size != CRYPTO_BACKUP_FRAME_SIZE) return false;
    event->cmd = get_u32(frame);
    event->address = get_u32(frame + 4);
    event->data_size = get_u32(frame + 8);
    event->data = frame + 12;
    const bool known = event->cmd == CryptoBackupCmdRead || event->cmd == CryptoBackupCmdWrite ||
                       event->cmd == CryptoBackupCmdAsk || event->cmd == CryptoBackupCmdNack;
    return known && event->data_size <= CRYPTO_BACKUP_CHUNK;
}

void crypto_backup_frame_build(uint8_t* out, uint32_t cmd, uint32_t address, const uint8_t* data, size_t size) {
    std::memset(out, 0, CRYPTO_BACKUP_FRAME_SIZE);
    put_u32(out, cmd);
    put_u32(out + 4, address);
    if(size > CRYPTO_BACKUP_CHUNK) size = CRYPTO_BACKUP_CHUNK;
    put_u32(out + 8, uint32_t(size));
    if(data != nullptr && size > 0) std::memcpy(out + 12, data, size);
}
