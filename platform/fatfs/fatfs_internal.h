#pragma once

// Shared pieces of the FAT layer's implementation files.

#include "fatfs.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fatfs {

constexpr LBA_t kNoSector = 0xFFFFFFFFu;
constexpr DWORD kObjectMagic = 0x46494C45u;
/** Partition-relative sector of the layer's volume record (label); inside the reserved area of every type. */
constexpr LBA_t kRecordSector = 2;
/** FIL.flag bits beyond the open-mode bits. */
constexpr BYTE kFlagModified = 0x40;
constexpr BYTE kFlagDirty = 0x80;
constexpr BYTE kFlagSeekEnd = 0x20;
/** FIL.flag: the open counts as a writer in the open-object table. */
constexpr BYTE kFlagShareWrite = 0x08;

/** Owns a host file descriptor. */
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if(this != &other) reset(other.release());
        return *this;
    }
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if(fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

/* Names (fatfs_names.cpp) */

/** Validates one path component and strips its trailing dots and spaces into out. */
FRESULT name_normalise(std::string_view raw, std::string& out);
/** True when a host entry name is one the volume can hold and reach (so it is listed). */
bool name_visible(const char* name);
/** Case-insensitive equality under the volume's up-case rule. */
bool name_equal(std::string_view a, std::string_view b);
/** Listing order: case-folded names, ties broken by the exact bytes. */
int name_compare(std::string_view a, std::string_view b);
/** UTF-16 units of a valid UTF-8 name. */
size_t name_utf16_units(std::string_view name);
/** Splits the drive prefix off path: the drive number, or -1 for an invalid one. */
int path_drive(const char** path);
/** Validates a volume label for fs_type into out (upper-cased on FAT). */
FRESULT label_normalise(std::string_view raw, BYTE fs_type, std::string& out);

/* Volumes and transfers (fatfs_volume.cpp) */

/** Finds the volume of path (consuming its drive prefix) and mounts it when needed. */
FRESULT mount_volume(const char** path, FATFS** rfs, bool write);
/** Checks that obj belongs to the volume's current mount and the medium is still up. */
FRESULT validate(FFOBJID* obj, FATFS** rfs);
FRESULT move_window(FATFS* fs, LBA_t sector);
FRESULT sync_window(FATFS* fs);
FRESULT sync_fs(FATFS* fs);
/** Reads (and with write marks dirty) the first sector of the folder whose emulated place is sclust. */
FRESULT dir_touch(FATFS* fs, DWORD sclust, DWORD dptr, bool write);
/** Sector holding byte offset of an object that starts at sclust. */
LBA_t data_sector(const FATFS* fs, DWORD sclust, FSIZE_t offset);
DWORD object_sclust(const FATFS* fs, QWORD ino);
DWORD cluster_bytes(const FATFS* fs);
DWORD free_clusters(const FATFS* fs);
/** Host folder of the volume's partition; empty while no root is set. */
std::string volume_folder(const FATFS* fs);
DWORD fattime_now();

/** Counts the layer's own changes to any folder, so cached listings notice them. */
extern uint64_t folder_changes;

/* Open-object table (fatfs_file.cpp) */
void share_clear(BYTE vol);

/* Host folders (fatfs_host.cpp) */

// Entry types of the host listing (d_type).
constexpr unsigned char DT_UNKNOWN = 0;
constexpr unsigned char DT_DIR = 4;
constexpr unsigned char DT_REG = 8;
constexpr unsigned char DT_LNK = 10;

struct HostDirent {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};
long host_getdents(int dirfd, char* buffer, size_t size);

struct HostEntry {
    std::string name;
    struct stat st;
};

/** Calls f(name, d_type) for every entry of the folder (without "." and ".."); false from f stops. */
template <typename F> bool host_for_each(int dirfd, F&& f) {
    if(::lseek(dirfd, 0, SEEK_SET) < 0) return false;
    alignas(8) char buffer[4096];
    for(;;) {
        long got = host_getdents(dirfd, buffer, sizeof(buffer));
        if(got < 0) return false;
        if(got == 0) return true;
        for(long at = 0; at < got;) {
            const HostDirent* entry = reinterpret_cast<const HostDirent*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if(!f(name, entry->d_type)) return true;
        }
    }
}
/** The entry's type when the listing did not say (DT_UNKNOWN), without following links. */
unsigned char host_entry_type(int dirfd, const char* name, unsigned char d_type);
/** Finds name in the folder: the exact entry first, else the first case-insensitive match in listing order. */
bool host_find(int dirfd, const std::string& name, HostEntry& out);
/** Bytes of directory entries of the folder's visible content (FAT or exFAT entry sets). */
uint64_t host_dir_bytes(int dirfd, BYTE fs_type, bool is_root);
/** Bytes one entry of this name takes in a folder. */
uint64_t entry_bytes(std::string_view name, BYTE fs_type);
/** Clusters a folder of that many entry bytes occupies. */
DWORD dir_clusters(const FATFS* fs, uint64_t bytes);
/** Clusters the folder and everything below it take (a FAT12/16 root takes none of its own). */
uint64_t host_used_clusters(const FATFS* fs, int dirfd, bool is_root);
/** A file of the folder with more names than this one (a hard link) gets a private copy under its name before it
 * is written, so no other name sees the device's writes; returns the copy's read-write descriptor, or -1. */
int host_break_link(int dirfd, const std::string& name, int fd);
/** Removes everything inside the folder, never following links. */
bool host_clear(int dirfd);
bool host_mkdirs(const std::string& path);
void fattime_to_filinfo(time_t t, WORD* fdate, WORD* ftime);
struct timespec fattime_to_timespec(DWORD fattime);
void host_fill_info(const char* name, const struct stat& st, FILINFO* fno);

} // namespace fatfs
