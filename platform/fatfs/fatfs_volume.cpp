// Volumes: registration and mounting, the partition table and volume headers on the medium, formatting,
// labels and free space.
#include "fatfs_internal.h"

#include <array>
#include <cstring>
#include <fcntl.h>

namespace fatfs {

// Indexed by drive number. The objects belong to the caller of f_mount, and an entry is null while
// nothing is registered for that drive.
FATFS* volumes[FF_VOLUMES];
uint64_t folder_changes;

namespace {

// The function-local static is built on the first call, so the root can be set before this file's
// other globals matter.
std::string& host_root() {
    static std::string root;
    return root;
}
FatfsClock clock_source;
// Number of the latest successful mount, copied into FATFS.id; validate compares it to tell
// objects of an earlier mount apart.
WORD mount_generation;
// Goes into the serial number in f_mkfs, so that two formats within the same clock tick still
// differ.
DWORD serial_counter;

constexpr DWORD kDefaultTime = (45u << 25) | (1u << 21) | (1u << 16); // 2025-01-01 00:00:00
constexpr char kRecordMagic[8] = {'F', 'A', 'T', 'H', 'O', 'S', 'T', 'V'};
// Both system_clusters and boot_encode size the up-case table with this, so the used count and the
// root cluster agree.
constexpr DWORD kUpcaseTableBytes = 5836;

WORD ld16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
DWORD ld32(const BYTE* p) {
    // The top byte is widened before the shift because p[3] << 24 as an int could reach the sign
    // bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}
QWORD ld64(const BYTE* p) {
    return ld32(p) | (static_cast<QWORD>(ld32(p + 4)) << 32);
}
void st16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v), p[1] = static_cast<BYTE>(v >> 8);
}
void st32(BYTE* p, DWORD v) {
    st16(p, static_cast<WORD>(v)), st16(p + 2, static_cast<WORD>(v >> 16));
}
void st64(BYTE* p, QWORD v) {
    st32(p, static_cast<DWORD>(v)), st32(p + 4, static_cast<DWORD>(v >> 32));
}

DWORD crc32(const BYTE* data, size_t size) {
    DWORD crc = 0xFFFFFFFFu;
    for(size_t i = 0; i < size; i++) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for(int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

DWORD align_up(DWORD value, DWORD align) {
    // Works for any align, not just powers of two; align_up(24, 64) gives 64. An align of 0 or 1
    // leaves the value alone.
    return align <= 1 ? value : (value + align - 1) / align * align;
}

// Returns -1 for zero and for anything that is not a power of two, which callers use as their
// validity test.
int log2_exact(DWORD v) {
    if(v == 0 || (v & (v - 1)) != 0) return -1;
    int n = 0;
    while(v > 1) v >>= 1, n++;
    return n;
}

struct PartitionEntry {
    LBA_t start;
    LBA_t size;
};

// part counts from 1 and selects one of the four 16-byte entries, so part 2 is read at offset 462.
// An entry with a zero type, start or size counts as absent.
bool mbr_entry(const BYTE* mbr, BYTE part, PartitionEntry& out) {
    if(mbr[510] != 0x55 || mbr[511] != 0xAA || part < 1 || part > 4) return false;
    const BYTE* pe = mbr + 446 + 16 * (part - 1);
    out = {ld32(pe + 8), ld32(pe + 12)};
    return pe[4] != 0 && out.start != 0 && out.size != 0;
}

struct Header {
    BYTE type;
    DWORD csize;
    DWORD clusters;
    LBA_t fatbase; // relative
    LBA_t database; // relative
    DWORD vsn;
    WORD n_root;
};

// Reads the geometry from a boot sector and rejects a volume that would reach past its partition.
// The fields must stay in step with boot_encode, since mount_volume learns the layout of a
// formatted volume only from here.
bool boot_decode(const BYTE* b, LBA_t part_size, Header& h) {
    if(b[510] != 0x55 || b[511] != 0xAA) return false;
    if(std::memcmp(b + 3, "EXFAT   ", 8) == 0) {
        QWORD length = ld64(b + 72);
        int spc_shift = b[109];
        DWORD heap = ld32(b + 88), count = ld32(b + 92);
        // 9 is the shift for 512-byte sectors, the only size handled. A cluster shift of at most
        // 15 keeps csize within the 16 bits it has in FATFS.
        if(b[108] != 9 || spc_shift > 15 || length > part_size || length < 4096) return false;
        // The shift is done in 64 bits, as a large count with a large cluster would wrap in 32
        // bits and pass the length test.
        if(heap >= length || count == 0 || count > 0xFFFFFFF5u ||
           heap + (static_cast<QWORD>(count) << spc_shift) > length)
            return false;
        h = {FS_EXFAT, 1u << spc_shift, count, ld32(b + 80), heap, ld32(b + 100), 0};
        return true;
    }
    DWORD spc = b[13], rsv = ld16(b + 14), nfats = b[16], nroot = ld16(b + 17);
    // FAT keeps sector counts in a 16-bit field and uses the 32-bit one when that is zero; the FAT
    // size below follows the same pattern.
    DWORD total = ld16(b + 19) != 0 ? ld16(b + 19) : ld32(b + 32);
    DWORD fatsz = ld16(b + 22) != 0 ? ld16(b + 22) : ld32(b + 36);
    if(ld16(b + 11) != 512 || log2_exact(spc) < 0 || spc > 128 || rsv == 0 || nfats < 1 || nfats > 2) return false;
    if(total == 0 || total > part_size || fatsz == 0) return false;
    DWORD rootsecs = (nroot * 32 + 511) / 512;
    QWORD database = rsv + static_cast<QWORD>(nfats) * fatsz + rootsecs;
    if(database >= total) return false;
    DWORD clusters = static_cast<DWORD>((total - database) / spc);
    // The cluster count alone decides the FAT type: 4084 clusters are FAT12, 4085 are FAT16 and
    // 65525 are FAT32. The type text in the sector is not consulted.
    BYTE type = clusters < 4085 ? FS_FAT12 : clusters < 65525 ? FS_FAT16 : FS_FAT32;
    if(clusters == 0 || clusters > 0x0FFFFFF5u) return false;
    // FAT32 has no fixed root area and leaves the 16-bit FAT size zero, while the other types need
    // root entries. A header that contradicts its cluster count is refused.
    if(type == FS_FAT32 ? (nroot != 0 || ld16(b + 22) != 0) : nroot == 0) return false;
    h = {type,
         spc,
         clusters,
         rsv,
         static_cast<LBA_t>(database),
         ld32(b + (type == FS_FAT32 ? 67 : 39)),
         static_cast<WORD>(type == FS_FAT32 ? 0 : nroot)};
    return true;
}

bool record_decode(const BYTE* b, std::string& label) {
    // The checksum covers the first 508 bytes and sits in the last four. The length limit is
    // checked before the label is copied out of the sector.
    if(std::memcmp(b, kRecordMagic, 8) != 0 || ld32(b + 8) != 1 || ld32(b + 508) != crc32(b, 508) || b[16] > 33)
        return false;
    label.assign(reinterpret_cast<const char*>(b + 17), b[16]);
    return true;
}

// The buffer must hold FF_MAX_SS bytes. It is cleared first so that the checksum covers defined
// bytes, and the checksum is stored last.
void record_encode(BYTE* b, DWORD vsn, const std::string& label) {
    std::memset(b, 0, FF_MAX_SS);
    std::memcpy(b, kRecordMagic, 8);
    st32(b + 8, 1);
    st32(b + 12, vsn);
    b[16] = static_cast<BYTE>(label.size());
    std::memcpy(b + 17, label.data(), label.size());
    st32(b + 508, crc32(b, 508));
}

// On exFAT the allocation bitmap and the up-case table live in clusters of their own. With 100000
// clusters of 4 KiB the bitmap needs 12500 bytes, so 4 clusters, and the table 2, giving 6.
DWORD system_clusters(const FATFS* fs) {
    if(fs->fs_type != FS_EXFAT) return 0;
    DWORD cb = cluster_bytes(fs);
    DWORD bitmap = ((fs->n_fatent - 2 + 7) / 8 + cb - 1) / cb;
    return bitmap + (kUpcaseTableBytes + cb - 1) / cb;
}

// Recounts the used clusters from the host folder. The geometry and fs_type must be set already,
// because both parts of the sum depend on them.
FRESULT rescan(FATFS* fs) {
    UniqueFd root(::open(volume_folder(fs).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if(!root.valid()) return FR_INT_ERR;
    uint64_t used = system_clusters(fs) + host_used_clusters(fs, root.get(), true);
    // The host folder can hold more than the emulated volume has room for; the count is capped at
    // the volume's clusters.
    fs->used_clst = used > fs->n_fatent - 2 ? fs->n_fatent - 2 : static_cast<DWORD>(used);
    return FR_OK;
}

/* Formatting */

struct Layout {
    BYTE type;
    DWORD csize;
    DWORD rsv; // FAT: reserved sectors; exFAT: FAT offset
    DWORD fatsz;
    BYTE nfat;
    DWORD nroot;
    DWORD database;
    DWORD clusters;
};

bool layout_fat(LBA_t size, DWORD csize, int bits, BYTE nfat, DWORD nroot, DWORD align, Layout& l) {
    l = {};
    l.csize = csize, l.nfat = nfat;
    l.rsv = bits == 32 ? 32 : 4;
    l.nroot = bits == 32 ? 0 : nroot;
    DWORD rootsecs = (l.nroot * 32 + 511) / 512;
    if(size <= l.rsv + rootsecs + 1) return false;
    // Ignoring the space of the FAT itself makes the estimate slightly high, so the FAT is not
    // sized too small. The 2 covers the reserved first entries.
    QWORD estimate = (size - l.rsv - rootsecs) / csize + 2;
    l.fatsz = static_cast<DWORD>((estimate * bits / 8 + 511) / 512);
    QWORD database = l.rsv + static_cast<QWORD>(nfat) * l.fatsz + rootsecs;
    // The data area is aligned by enlarging the reserved area, which must still fit its 16-bit
    // field. With database at 100 and align 8, rsv grows from 4 to 8 and database becomes 104.
    if(align > 1 && database % align != 0 && l.rsv + (align - database % align) <= 0xFFFF) {
        l.rsv += align - static_cast<DWORD>(database % align);
        database += align - database % align;
    }
    if(database >= size) return false;
    l.database = static_cast<DWORD>(database);
    l.clusters = (size - l.database) / csize;
    l.type = bits == 32 ? FS_FAT32 : bits == 16 ? FS_FAT16 : FS_FAT12;
    return l.clusters > 0;
}

bool layout_exfat(LBA_t size, DWORD csize, BYTE nfat, DWORD align, Layout& l) {
    l = {};
    l.type = FS_EXFAT, l.csize = csize, l.nfat = nfat;
    // Sectors 0 to 23 hold the main and backup boot regions of 12 sectors each, so the FAT cannot
    // start earlier.
    l.rsv = align_up(24, align);
    if(size < 4096 || size <= l.rsv) return false;
    QWORD estimate = (size - l.rsv) / csize + 2;
    l.fatsz = static_cast<DWORD>((estimate * 4 + 511) / 512);
    // The cluster heap starts on a multiple of the larger of the medium's alignment and the
    // cluster size.
    QWORD database = align_up(l.rsv + nfat * l.fatsz, align > csize ? align : csize);
    if(database >= size) return false;
    l.database = static_cast<DWORD>(database);
    l.clusters = (size - l.database) / csize;
    return l.clusters >= 1;
}

// exFAT and FAT32 cluster sizes by volume size follow the usual desktop defaults.
DWORD exfat_auto_csize(LBA_t size) {
    // In 512-byte sectors: 4 KiB clusters below 256 MiB, 32 KiB below 32 GiB and 128 KiB from
    // there on.
    return size < 0x80000 ? 8 : size < 0x4000000 ? 64 : 256;
}
DWORD fat32_auto_csize(LBA_t size) {
    return size < 0x40000     ? 2
           : size < 0x80000   ? 4
           : size < 0x1000000 ? 8
           : size < 0x2000000 ? 16
           : size < 0x4000000 ? 32
                              : 64;
}

// Tries the permitted types in the order exFAT, FAT32, FAT. exFAT is taken from 32 GiB up or when
// it is the only choice, FAT32 from 64 MiB up or when plain FAT is not allowed. l is meaningful
// only on FR_OK.
FRESULT choose_layout(LBA_t size, BYTE fmt, DWORD au_sectors, BYTE nfat, DWORD nroot, DWORD align, Layout& l) {
    const bool any_fat = (fmt & (FM_FAT | FM_FAT32)) != 0;
    if((fmt & FM_EXFAT) && (!any_fat || size >= 0x4000000)) {
        DWORD csize = au_sectors != 0 ? au_sectors : exfat_auto_csize(size);
        return layout_exfat(size, csize, nfat, align, l) ? FR_OK : FR_MKFS_ABORTED;
    }
    if((fmt & FM_FAT32) && (!(fmt & FM_FAT) || size >= 0x20000)) {
        DWORD csize = au_sectors != 0 ? au_sectors : fat32_auto_csize(size);
        for(;;) {
            bool ok = layout_fat(size, csize, 32, nfat, 0, align, l);
            if(ok && l.clusters >= 65525 && l.clusters <= 0x0FFFFFF5u) return FR_OK;
            // Smaller clusters raise the count. A 131072-sector volume with one FAT and no
            // alignment misses 65525 at 2 sectors per cluster, then gets 130016 clusters at 1. A
            // size set by the caller is not changed, and halving cannot cure too many clusters.
            if(au_sectors != 0 || csize == 1 || (ok && l.clusters > 0x0FFFFFF5u)) break;
            csize /= 2;
        }
        if(!(fmt & FM_FAT)) return FR_MKFS_ABORTED;
    }
    if(!(fmt & FM_FAT)) return FR_MKFS_ABORTED;
    // Doubles the cluster size until the count fits FAT16: 200000 sectors end up at 4 sectors per
    // cluster, as 1 and 2 give too many clusters.
    for(DWORD csize = au_sectors != 0 ? au_sectors : 1; csize <= 128; csize *= 2) {
        if(layout_fat(size, csize, 16, nfat, nroot, align, l) && l.clusters < 65525) {
            // A FAT12 table is smaller and can free enough room to lift the count to 4085. Such a
            // volume would be read back as FAT16, so it is refused.
            if(l.clusters < 4085 && (!layout_fat(size, csize, 12, nfat, nroot, align, l) || l.clusters >= 4085))
                return FR_MKFS_ABORTED;
            return FR_OK;
        }
        if(au_sectors != 0) break;
    }
    return FR_MKFS_ABORTED;
}

void boot_encode(BYTE* b, const Layout& l, LBA_t base, LBA_t size, DWORD vsn) {
    std::memset(b, 0, FF_MAX_SS);
    if(l.type == FS_EXFAT) {
        DWORD cb = l.csize * 512;
        DWORD bitmap = ((l.clusters + 7) / 8 + cb - 1) / cb;
        DWORD upcase = (kUpcaseTableBytes + cb - 1) / cb;
        b[0] = 0xEB, b[1] = 0x76, b[2] = 0x90;
        std::memcpy(b + 3, "EXFAT   ", 8);
        st64(b + 64, base);
        st64(b + 72, size);
        st32(b + 80, l.rsv);
        st32(b + 84, l.fatsz);
        st32(b + 88, l.database);
        st32(b + 92, l.clusters);
        // Clusters are numbered from 2, and the root directory follows the bitmap and the up-case
        // table.
        st32(b + 96, 2 + bitmap + upcase);
        st32(b + 100, vsn);
        st16(b + 104, 0x0100);
        b[108] = 9;
        b[109] = static_cast<BYTE>(log2_exact(l.csize));
        b[110] = l.nfat;
        b[111] = 0x80;
    } else {
        const bool fat32 = l.type == FS_FAT32;
        b[0] = 0xEB, b[1] = fat32 ? 0x58 : 0x3C, b[2] = 0x90;
        std::memcpy(b + 3, "MSDOS5.0", 8);
        st16(b + 11, 512);
        b[13] = static_cast<BYTE>(l.csize);
        st16(b + 14, static_cast<WORD>(l.rsv));
        b[16] = l.nfat;
        st16(b + 17, static_cast<WORD>(l.nroot));
        // The 16-bit total is used when the size fits; otherwise it stays zero, which sends
        // boot_decode to the 32-bit field.
        if(size < 0x10000 && !fat32) st16(b + 19, static_cast<WORD>(size));
        else st32(b + 32, size);
        b[21] = 0xF8;
        st16(b + 24, 63);
        st16(b + 26, 255);
        st32(b + 28, base);
        // The fields from here on are the same for each FAT type but sit 28 bytes further on for
        // FAT32. The label at ext + 7 is thus at 71 or 43, the offsets f_setlabel writes.
        BYTE* ext = b + (fat32 ? 64 : 36);
        if(fat32) {
            st32(b + 36, l.fatsz);
            st32(b + 44, 2);
            st16(b + 48, 1);
            // Sector 6 is where f_mkfs puts the backup of this boot sector.
            st16(b + 50, 6);
        } else {
            st16(b + 22, static_cast<WORD>(l.fatsz));
        }
        ext[0] = 0x80;
        ext[2] = 0x29;
        st32(ext + 3, vsn);
        std::memcpy(ext + 7, "NO NAME    ", 11);
        std::memcpy(ext + 18, l.type == FS_FAT12 ? "FAT12   " : l.type == FS_FAT16 ? "FAT16   " : "FAT32   ", 8);
    }
    b[510] = 0x55, b[511] = 0xAA;
}

BYTE partition_type(const Layout& l, LBA_t size) {
    switch(l.type) {
    case FS_EXFAT:
        return 0x07;
    case FS_FAT32:
        return 0x0C;
    case FS_FAT16:
        // 0x04 marks a FAT16 partition below 32 MiB (65536 sectors), 0x06 a larger one.
        return size < 0x10000 ? 0x04 : 0x06;
    default:
        return 0x01;
    }
}

// Packs a sector number for a geometry of 255 heads and 63 sectors. Sector 2048 is cylinder 0,
// head 32, sector 33, stored as 20 21 00. Beyond cylinder 1023 the highest address is stored
// instead.
void chs(BYTE* p, LBA_t lba) {
    DWORD cyl = lba / (255 * 63);
    if(cyl > 1023) {
        p[0] = 0xFE, p[1] = 0xFF, p[2] = 0xFF;
        return;
    }
    DWORD head = (lba / 63) % 255, sec = lba % 63 + 1;
    p[0] = static_cast<BYTE>(head);
    // Sector numbers use the low six bits; bits 8 and 9 of the cylinder go into the top two.
    p[1] = static_cast<BYTE>(sec | ((cyl >> 2) & 0xC0));
    p[2] = static_cast<BYTE>(cyl);
}

} // namespace

/* Shared helpers */

DWORD cluster_bytes(const FATFS* fs) {
    return static_cast<DWORD>(fs->csize) * 512;
}

DWORD free_clusters(const FATFS* fs) {
    DWORD total = fs->n_fatent - 2;
    // The comparison keeps the unsigned subtraction from wrapping if the used count reaches the
    // total.
    return fs->used_clst >= total ? 0 : total - fs->used_clst;
}

DWORD object_sclust(const FATFS* fs, QWORD ino) {
    // Spreads inode numbers over the volume by multiplicative hashing, so an object keeps its
    // place as long as its inode and the cluster count stay the same. The result counts from 0,
    // unlike on-disk cluster numbers, and different inodes can share it.
    return static_cast<DWORD>(((ino * 0x9E3779B97F4A7C15ull) >> 32) % (fs->n_fatent - 2));
}

LBA_t data_sector(const FATFS* fs, DWORD sclust, FSIZE_t offset) {
    const DWORD clusters = fs->n_fatent - 2;
    const QWORD index = offset / cluster_bytes(fs);
    // Wrapping at the last cluster keeps the sector inside the data area. With 1000 clusters of 8
    // sectors, sclust 999 and offset 5000 give cluster 0, sector 1 within it.
    const DWORD cluster = static_cast<DWORD>((sclust + index) % clusters);
    return fs->database + cluster * fs->csize + static_cast<DWORD>((offset / 512) % fs->csize);
}

std::string volume_folder(const FATFS* fs) {
    if(host_root().empty()) return std::string();
    return host_root() + "/part" + std::to_string(fs->part);
}

DWORD fattime_now() {
    return clock_source != nullptr ? clock_source() : kDefaultTime;
}

FRESULT sync_window(FATFS* fs) {
    if(!fs->win_dirty) return FR_OK;
    // On failure win_dirty stays set, so the sector is written again at the next attempt.
    if(disk_write(fs->pdrv, fs->win, fs->winsect, 1) != RES_OK) return FR_DISK_ERR;
    fs->win_dirty = 0;
    return FR_OK;
}

FRESULT move_window(FATFS* fs, LBA_t sector) {
    if(sector == fs->winsect) return FR_OK;
    // The buffer holds a single sector, so pending changes must reach the medium before it is
    // reused.
    if(sync_window(fs) != FR_OK) return FR_DISK_ERR;
    if(disk_read(fs->pdrv, fs->win, sector, 1) != RES_OK) {
        // After a failed read the buffer may hold anything; forgetting the sector number forces a
        // fresh read next time.
        fs->winsect = kNoSector;
        return FR_DISK_ERR;
    }
    fs->winsect = sector;
    return FR_OK;
}

FRESULT sync_fs(FATFS* fs) {
    if(sync_window(fs) != FR_OK) return FR_DISK_ERR;
    return disk_ioctl(fs->pdrv, CTRL_SYNC, nullptr) == RES_OK ? FR_OK : FR_DISK_ERR;
}

FRESULT dir_touch(FATFS* fs, DWORD sclust, DWORD dptr, bool write) {
    if(move_window(fs, data_sector(fs, sclust, dptr)) != FR_OK) return FR_DISK_ERR;
    // The contents are left as read. The sector is written back when the window moves on or is
    // synced.
    if(write) fs->win_dirty = 1;
    return FR_OK;
}

FRESULT validate(FFOBJID* obj, FATFS** rfs) {
    *rfs = nullptr;
    if(obj == nullptr || obj->magic != kObjectMagic || obj->fs == nullptr) return FR_INVALID_OBJECT;
    // The volume pointer is looked up in the table before it is followed, because the FATFS an
    // object refers to may have been unregistered since.
    for(FATFS* fs : volumes) {
        if(fs != obj->fs) continue;
        if(fs->fs_type == 0 || fs->id != obj->id || (disk_status(fs->pdrv) & STA_NOINIT)) return FR_INVALID_OBJECT;
        *rfs = fs;
        return FR_OK;
    }
    return FR_INVALID_OBJECT;
}

FRESULT mount_volume(const char** path, FATFS** rfs, bool write) {
    *rfs = nullptr;
    if(path == nullptr || *path == nullptr) return FR_INVALID_DRIVE;
    int vol = path_drive(path);
    if(vol < 0) return FR_INVALID_DRIVE;
    FATFS* fs = volumes[vol];
    // From here on *rfs is set, even when a later step of the mount fails.
    if(fs == nullptr) return FR_NOT_ENABLED;
    *rfs = fs;
    if(fs->fs_type != 0) {
        DSTATUS status = disk_status(fs->pdrv);
        if(!(status & STA_NOINIT)) return write && (status & STA_PROTECT) ? FR_WRITE_PROTECTED : FR_OK;
    }
    // (Re)mount: objects of the previous mount become invalid.
    fs->fs_type = 0;
    share_clear(static_cast<BYTE>(vol));
    fs->vol = static_cast<BYTE>(vol);
    fs->pdrv = 0;
    // The volumes are partitions of one physical drive: drive number 0 is partition 1, and so on.
    fs->part = static_cast<BYTE>(vol + 1);
    fs->winsect = kNoSector;
    // A sector still pending from the previous mount is dropped, since the medium may have been
    // exchanged.
    fs->win_dirty = 0;
    DSTATUS status = disk_initialize(fs->pdrv);
    if(status & STA_NOINIT) return FR_NOT_READY;
    if(write && (status & STA_PROTECT)) return FR_WRITE_PROTECTED;
    if(move_window(fs, 0) != FR_OK) return FR_DISK_ERR;
    PartitionEntry pe;
    if(!mbr_entry(fs->win, fs->part, pe)) return FR_NO_FILESYSTEM;
    if(move_window(fs, pe.start) != FR_OK) return FR_DISK_ERR;
    Header h;
    if(!boot_decode(fs->win, pe.size, h)) return FR_NO_FILESYSTEM;
    fs->csize = static_cast<WORD>(h.csize);
    fs->n_fatent = h.clusters + 2;
    fs->volbase = pe.start;
    fs->volsize = pe.size;
    fs->fatbase = pe.start + h.fatbase;
    fs->database = pe.start + h.database;
    fs->vsn = h.vsn;
    fs->n_rootent = h.n_root;
    // Set before the scan, which needs the type to count system clusters. The failure paths below
    // reset it so that the volume does not pass as mounted.
    fs->fs_type = h.type;
    if(volume_folder(fs).empty()) {
        fs->fs_type = 0;
        return FR_NOT_ENABLED;
    }
    if(!host_mkdirs(volume_folder(fs)) || rescan(fs) != FR_OK) {
        fs->fs_type = 0;
        return FR_INT_ERR;
    }
    // On wrap-around 0 is skipped, so a mounted volume has a nonzero id.
    if(++mount_generation == 0) mount_generation = 1;
    fs->id = mount_generation;
    return FR_OK;
}

} // namespace fatfs

using namespace fatfs;

extern "C" void fatfs_host_set_root(const char* folder) {
    // Null clears the root, after which mounting fails with FR_NOT_ENABLED. Volumes already
    // mounted are not remounted; their folder is derived from the new root at the next use.
    host_root() = folder != nullptr ? folder : "";
}

extern "C" void fatfs_set_clock(FatfsClock get_fattime) {
    clock_source = get_fattime;
}

extern "C" DWORD fatfs_time_pack(time_t t) {
    WORD fdate, ftime;
    fattime_to_filinfo(t, &fdate, &ftime);
    return (DWORD(fdate) << 16) | ftime;
}

// Nanoseconds are dropped; only the whole seconds of the converted time are returned.
extern "C" time_t fatfs_time_unpack(WORD fdate, WORD ftime) {
    return fattime_to_timespec((DWORD(fdate) << 16) | ftime).tv_sec;
}

extern "C" FRESULT f_mount(FATFS* fs, const TCHAR* path, BYTE opt) {
    const char* rest = path;
    int vol = path != nullptr ? path_drive(&rest) : -1;
    if(vol < 0) return FR_INVALID_DRIVE;
    // The old registration is removed before the new one is entered, which also ends the opens
    // counted for that drive.
    if(FATFS* current = volumes[vol]) {
        share_clear(static_cast<BYTE>(vol));
        current->fs_type = 0;
        volumes[vol] = nullptr;
    }
    if(fs == nullptr) return FR_OK;
    fs->fs_type = 0;
    fs->vol = static_cast<BYTE>(vol);
    fs->winsect = kNoSector;
    volumes[vol] = fs;
    // Unless opt is 1, mounting waits for the first call that goes through mount_volume, and
    // errors of the medium appear only there.
    if(opt != 1) return FR_OK;
    FATFS* mounted;
    return mount_volume(&path, &mounted, false);
}

extern "C" FRESULT f_getfree(const TCHAR* path, DWORD* nclst, FATFS** fatfs) {
    FATFS* fs;
    FRESULT res = mount_volume(&path, &fs, false);
    if(res != FR_OK) return res;
    // The FAT (exFAT: the bitmap) is read to count free clusters.
    if(move_window(fs, fs->fatbase) != FR_OK) return FR_DISK_ERR;
    // Counting again from the host folder picks up changes made there by others since the mount.
    if((res = rescan(fs)) != FR_OK) return res;
    if(nclst != nullptr) *nclst = free_clusters(fs);
    if(fatfs != nullptr) *fatfs = fs;
    return FR_OK;
}

extern "C" FRESULT f_getlabel(const TCHAR* path, TCHAR* label, DWORD* vsn) {
    FATFS* fs;
    FRESULT res = mount_volume(&path, &fs, false);
    if(res != FR_OK) return res;
    if(label != nullptr) {
        if(move_window(fs, fs->volbase + kRecordSector) != FR_OK) return FR_DISK_ERR;
        std::string text;
        // A volume without a valid record has an empty label. The caller's buffer needs room for
        // 33 bytes and the terminator.
        if(!record_decode(fs->win, text)) text.clear();
        std::memcpy(label, text.c_str(), text.size() + 1);
    }
    if(vsn != nullptr) *vsn = fs->vsn;
    return FR_OK;
}

extern "C" FRESULT f_setlabel(const TCHAR* label) {
    FATFS* fs;
    // This consumes a drive prefix, so "1:DATA" labels drive 1 with "DATA".
    FRESULT res = mount_volume(&label, &fs, true);
    if(res != FR_OK) return res;
    std::string text;
    if((res = label_normalise(label, fs->fs_type, text)) != FR_OK) return res;
    if(move_window(fs, fs->volbase + kRecordSector) != FR_OK) return FR_DISK_ERR;
    record_encode(fs->win, fs->vsn, text);
    fs->win_dirty = 1;
    if(fs->fs_type != FS_EXFAT) {
        // FAT keeps a copy in the boot sector.
        if(move_window(fs, fs->volbase) != FR_OK) return FR_DISK_ERR;
        char field[11];
        std::memset(field, ' ', sizeof(field));
        if(text.empty()) std::memcpy(field, "NO NAME    ", 11);
        else std::memcpy(field, text.data(), text.size());
        std::memcpy(fs->win + (fs->fs_type == FS_FAT32 ? 71 : 43), field, 11);
        fs->win_dirty = 1;
    }
    return sync_fs(fs);
}

extern "C" FRESULT f_mkfs(const TCHAR* path, const MKFS_PARM* opt, void* work, UINT len) {
    const char* rest = path;
    int vol = path != nullptr ? path_drive(&rest) : -1;
    if(vol < 0) return FR_INVALID_DRIVE;
    const BYTE pdrv = 0, part = static_cast<BYTE>(vol + 1);
    // The volume stays registered but counts as unmounted, so its next use reads the new header.
    if(FATFS* fs = volumes[vol]) {
        share_clear(static_cast<BYTE>(vol));
        fs->fs_type = 0;
    }
    const MKFS_PARM defaults = {FM_ANY, 0, 0, 0, 0};
    if(opt == nullptr) opt = &defaults;
    const BYTE fmt = opt->fmt & FM_ANY;
    const BYTE nfat = opt->n_fat == 0 ? 1 : opt->n_fat;
    // Sixteen 32-byte entries fill a sector, so the count is rounded up to whole sectors: 100
    // becomes 112.
    const DWORD nroot = opt->n_root == 0 ? 512 : (opt->n_root + 15) / 16 * 16;
    if(fmt == 0 || nfat > 2 || nroot > 32768) return FR_INVALID_PARAMETER;
    DWORD au_sectors = 0;
    if(opt->au_size != 0) {
        int shift = log2_exact(opt->au_size);
        DWORD limit = (fmt & (FM_FAT | FM_FAT32)) ? 0x10000 : 0x1000000; // 16 MiB: csize fits 16 bits
        // A shift below 9 covers sizes under one sector as well as the -1 for sizes that are no
        // power of two.
        if(shift < 9 || opt->au_size > limit) return FR_INVALID_PARAMETER;
        au_sectors = opt->au_size / 512;
    }
    DSTATUS status = disk_initialize(pdrv);
    if(status & STA_NOINIT) return FR_NOT_READY;
    if(status & STA_PROTECT) return FR_WRITE_PROTECTED;
    DWORD align = opt->align;
    if(align == 0 && disk_ioctl(pdrv, GET_BLOCK_SIZE, &align) != RES_OK) align = 1;
    if(log2_exact(align) < 0 || align > 32768) align = 1;

    std::array<BYTE, FF_MAX_SS> own;
    BYTE* buf = static_cast<BYTE*>(work);
    if(buf == nullptr) buf = own.data();
    else if(len < FF_MAX_SS) return FR_MKFS_ABORTED;

    if(disk_read(pdrv, buf, 0, 1) != RES_OK) return FR_DISK_ERR;
    PartitionEntry pe;
    // The partition must already be in the table, as f_fdisk leaves it; formatting does not create
    // one.
    if(!mbr_entry(buf, part, pe)) return FR_MKFS_ABORTED;
    Layout l;
    FRESULT res = choose_layout(pe.size, fmt, au_sectors, nfat, nroot, align, l);
    if(res != FR_OK) return res;

    // The partition type follows the file system.
    buf[446 + 16 * (part - 1) + 4] = partition_type(l, pe.size);
    if(disk_write(pdrv, buf, 0, 1) != RES_OK) return FR_DISK_ERR;
    // Time, size and a running counter are mixed so that successive formats get different serial
    // numbers.
    const DWORD vsn = fattime_now() ^ (pe.size * 2654435761u) ^ (++serial_counter * 0x9E3779B9u);
    boot_encode(buf, l, pe.start, pe.size, vsn);
    if(disk_write(pdrv, buf, pe.start, 1) != RES_OK) return FR_DISK_ERR;
    if(l.type == FS_EXFAT || l.type == FS_FAT32) {
        // The backup boot sector goes to sector 12 on exFAT and to sector 6 on FAT32.
        if(disk_write(pdrv, buf, pe.start + (l.type == FS_EXFAT ? 12 : 6), 1) != RES_OK) return FR_DISK_ERR;
    }
    record_encode(buf, vsn, std::string());
    if(disk_write(pdrv, buf, pe.start + kRecordSector, 1) != RES_OK) return FR_DISK_ERR;
    if(disk_ioctl(pdrv, CTRL_SYNC, nullptr) != RES_OK) return FR_DISK_ERR;

    // volume_folder reads only the partition number, so a blank FATFS is enough and no volume has
    // to be registered.
    FATFS probe = {};
    probe.part = part;
    const std::string folder = volume_folder(&probe);
    if(folder.empty()) return FR_NOT_ENABLED;
    if(!host_mkdirs(folder)) return FR_INT_ERR;
    UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Counted before the clearing, so cached listings are renewed even when it stops half way.
    folder_changes++;
    if(!root.valid() || !host_clear(root.get())) return FR_INT_ERR;
    return FR_OK;
}

// Replaces the whole table with up to four partitions; a zero size ends the list. Values up to 100
// are percentages of the medium, larger ones are sectors.
extern "C" FRESULT f_fdisk(BYTE pdrv, const LBA_t ptbl[], void* work) {
    if(ptbl == nullptr) return FR_INVALID_PARAMETER;
    if(pdrv >= FF_VOLUMES) return FR_INVALID_DRIVE;
    DSTATUS status = disk_initialize(pdrv);
    if(status & STA_NOINIT) return FR_NOT_READY;
    if(status & STA_PROTECT) return FR_WRITE_PROTECTED;
    LBA_t disk_size = 0;
    if(disk_ioctl(pdrv, GET_SECTOR_COUNT, &disk_size) != RES_OK || disk_size < 128) return FR_DISK_ERR;
    std::array<BYTE, FF_MAX_SS> own;
    BYTE* mbr = work != nullptr ? static_cast<BYTE*>(work) : own.data();
    std::memset(mbr, 0, FF_MAX_SS);
    // Partitions start on 1 MiB boundaries (64 sectors on media below 64 MiB); one that does not fit is cut to
    // the end of the medium.
    const QWORD align = disk_size >= 0x20000 ? 2048 : 64;
    QWORD next = align;
    for(int i = 0; i < 4 && ptbl[i] != 0 && next < disk_size; i++) {
        QWORD size = ptbl[i] <= 100 ? static_cast<QWORD>(disk_size) / 100 * ptbl[i] : ptbl[i];
        // On 1000000 sectors with two entries of 50, the first runs from 2048 for 500000 sectors.
        // The second starts at 503808 and is cut to 496192.
        if(next + size > disk_size) size = disk_size - next;
        if(size == 0) break;
        BYTE* pe = mbr + 446 + 16 * i;
        chs(pe + 1, static_cast<LBA_t>(next));
        // f_mkfs replaces this type once the file system is known.
        pe[4] = 0x07;
        chs(pe + 5, static_cast<LBA_t>(next + size - 1));
        st32(pe + 8, static_cast<DWORD>(next));
        st32(pe + 12, static_cast<DWORD>(size));
        next = (next + size + align - 1) / align * align;
    }
    mbr[510] = 0x55, mbr[511] = 0xAA;
    if(disk_write(pdrv, mbr, 0, 1) != RES_OK) return FR_DISK_ERR;
    if(disk_ioctl(pdrv, CTRL_SYNC, nullptr) != RES_OK) return FR_DISK_ERR;
    // Mounted volumes of this medium describe the old table.
    for(BYTE vol = 0; vol < FF_VOLUMES; vol++) {
        if(volumes[vol] != nullptr && volumes[vol]->pdrv == pdrv) {
            share_clear(vol);
            // The next use mounts the volume again and reads the new table.
            volumes[vol]->fs_type = 0;
        }
    }
    return FR_OK;
}
