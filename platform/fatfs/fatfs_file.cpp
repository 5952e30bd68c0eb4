// Files, folders and names. Every call that reaches the medium goes through the volume's sector window or the
// file's sector buffer, so card faults surface where FatFs would report them.
#include "fatfs_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <vector>

namespace fatfs {

extern FATFS* volumes[FF_VOLUMES];

namespace {

/* Open-object table: FatFs's file sharing rules (many readers or one writer; busy objects cannot be
 * removed or renamed). */

struct Share {
    BYTE vol;
    WORD id;
    // Together with vol and id this forms the key, so the same file opened through two paths meets
    // the same entry.
    QWORD ino;
    int readers;
    bool writer;
};

std::vector<Share>& shares() {
    // Built on first use and shared by files and folders of all volumes.
    static std::vector<Share> table;
    return table;
}

// The result points into the vector, so it is valid only until an entry is added or erased.
Share* share_find(const FATFS* fs, QWORD ino) {
    for(Share& s : shares()) {
        if(s.vol == fs->vol && s.id == fs->id && s.ino == ino) return &s;
    }
    return nullptr;
}

FRESULT share_check(const FATFS* fs, QWORD ino, bool write) {
    const Share* s = share_find(fs, ino);
    if(s == nullptr) return FR_OK;
    // Readers tolerate each other: with two readers open, a third may join but a writer gets
    // FR_LOCKED. With a writer open, both kinds are refused.
    return s->writer || (write && s->readers > 0) ? FR_LOCKED : FR_OK;
}

// Counts without checking; f_open calls share_check beforehand, while f_opendir simply joins as a
// reader.
void share_inc(const FATFS* fs, QWORD ino, bool write) {
    Share* s = share_find(fs, ino);
    if(s == nullptr) {
        shares().push_back({fs->vol, fs->id, ino, 0, false});
        // Taken after the insertion, because growth may move the elements.
        s = &shares().back();
    }
    if(write) s->writer = true;
    else s->readers++;
}

void share_dec(const FFOBJID* obj, bool write) {
    auto& table = shares();
    for(size_t i = 0; i < table.size(); i++) {
        Share& s = table[i];
        // Compares the id stored in the object when it was opened, which is the one its entry was
        // made with.
        if(s.vol != obj->fs->vol || s.id != obj->id || s.ino != obj->ino) continue;
        if(write) s.writer = false;
        else if(s.readers > 0) s.readers--;
        // An entry goes away with its last user. f_unlink and f_rename depend on this, since they
        // treat the mere presence of an entry as "in use".
        if(!s.writer && s.readers == 0) table.erase(table.begin() + static_cast<long>(i));
        return;
    }
}

/* Paths */

struct Resolved {
    UniqueFd dir; // folder that holds the last component (the root for the root itself)
    QWORD dir_ino = 0;
    std::string name; // last component as asked, normalised
    // For the root only `st` is filled in; the name stays empty.
    HostEntry entry; // the entry, when found
    bool found = false;
    bool root = false;
    // Holds at least the root after a successful open_root, so a size of 1 means that dir is the
    // root. f_rename also searches it to keep a folder out of its own subtree.
    std::vector<QWORD> chain; // folders from the root down to dir
    bool dir_is_root() const { return chain.size() == 1; }
};

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

FRESULT open_root(FATFS* fs, UniqueFd& fd, struct stat& st) {
    fd.reset(::open(volume_folder(fs).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fstat(fd.get(), &st) == 0 ? FR_OK : FR_INT_ERR;
}

// Walks the path one folder at a time from the root. For "/a/b.txt" it opens "a", so chain holds
// root and a, and then looks up "b.txt" there. FR_NO_FILE means that just the last component is
// missing; dir and name are then set, so f_open and f_mkdir can create it. FR_NO_PATH means that a
// folder on the way is missing or is not a folder.
FRESULT follow_path(FATFS* fs, const char* path, Resolved& r) {
    UniqueFd cur;
    struct stat st;
    FRESULT res = open_root(fs, cur, st);
    if(res != FR_OK) return res;
    QWORD cur_ino = st.st_ino;
    r.chain.push_back(cur_ino);
    while(is_separator(*path)) path++;
    if(*path == 0) {
        r.root = r.found = true;
        r.dir = std::move(cur);
        r.dir_ino = cur_ino;
        r.entry.st = st;
        return FR_OK;
    }
    for(;;) {
        const char* end = path;
        while(*end != 0 && !is_separator(*end)) end++;
        std::string name;
        if(name_normalise(std::string_view(path, static_cast<size_t>(end - path)), name) != FR_OK)
            return FR_INVALID_NAME;
        while(is_separator(*end)) end++;
        // Separators after the component were skipped first, so "a/" resolves like "a".
        const bool last = *end == 0;
        // Each folder is touched on the medium before the host lookup, so a disk fault is reported
        // instead of an answer from the host.
        if(dir_touch(fs, object_sclust(fs, cur_ino), 0, false) != FR_OK) return FR_DISK_ERR;
        HostEntry entry;
        const bool found = host_find(cur.get(), name, entry);
        if(last) {
            r.dir = std::move(cur);
            r.dir_ino = cur_ino;
            r.name = std::move(name);
            r.found = found;
            if(found) r.entry = std::move(entry);
            return found ? FR_OK : FR_NO_FILE;
        }
        if(!found || !S_ISDIR(entry.st.st_mode)) return FR_NO_PATH;
        // Uses the name found on the host, which may differ in case from the one asked for.
        // O_NOFOLLOW refuses a symbolic link put in place of the folder.
        UniqueFd next(::openat(cur.get(), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if(!next.valid()) return FR_NO_PATH;
        cur = std::move(next);
        cur_ino = entry.st.st_ino;
        r.chain.push_back(cur_ino);
        path = end;
    }
}

BYTE attributes(const struct stat& st) {
    BYTE attr = S_ISDIR(st.st_mode) ? AM_DIR : AM_ARC;
    // Read-only means that the owner's write bit is off: mode 0444 on a file gives AM_ARC |
    // AM_RDO.
    if(!(st.st_mode & S_IWUSR)) attr |= AM_RDO;
    return attr;
}

/* Listings */

struct Listing {
    bool valid = false;
    // The value of folder_changes when the names were read; f_readdir reads them again once it
    // differs.
    uint64_t changes = 0;
    // The two host times catch changes made to the folder without passing through these calls.
    struct timespec mtime = {};
    struct timespec ctime = {};
    std::vector<std::string> names;
};

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/* Space */

DWORD folder_clusters(const FATFS* fs, int dirfd, bool is_root) {
    // The root of FAT12 and FAT16 is a fixed area outside the clusters, so it uses none of the
    // volume's space.
    if(is_root && (fs->fs_type == FS_FAT12 || fs->fs_type == FS_FAT16)) return 0;
    return dir_clusters(fs, host_dir_bytes(dirfd, fs->fs_type, is_root));
}

QWORD file_clusters(const FATFS* fs, FSIZE_t size) {
    // Rounds up: with 4096-byte clusters, size 0 needs 0, size 1 needs 1 and size 4097 needs 2.
    return (size + cluster_bytes(fs) - 1) / cluster_bytes(fs);
}

void used_adjust(FATFS* fs, int64_t delta) {
    int64_t used = static_cast<int64_t>(fs->used_clst) + delta;
    // Clamped at 0, because a negative count stored in the unsigned field would look like an
    // enormous used space.
    fs->used_clst = used < 0 ? 0 : static_cast<DWORD>(used);
}

/** Whether the folder can take one more entry of this name, and extra clusters besides. */
FRESULT check_room(const FATFS* fs, const Resolved& r, std::string_view name, uint64_t minus_bytes, DWORD extra) {
    const bool is_root = r.dir_is_root();
    const uint64_t before = host_dir_bytes(r.dir.get(), fs->fs_type, is_root);
    // `minus_bytes` is the entry that leaves the same folder in a rename; the other callers pass
    // 0.
    const uint64_t after = before - minus_bytes + entry_bytes(name, fs->fs_type);
    DWORD growth = 0;
    if(is_root && (fs->fs_type == FS_FAT12 || fs->fs_type == FS_FAT16)) {
        // This root cannot grow. With n_rootent 512 and entries of 32 bytes, 16416 bytes would
        // make 513 entries and is refused.
        if(after / 32 > fs->n_rootent) return FR_DENIED;
    } else {
        DWORD a = dir_clusters(fs, after), b = dir_clusters(fs, before);
        // Clusters are needed only when the new entry pushes the folder past what it already
        // occupies.
        growth = a > b ? a - b : 0;
    }
    // Added in 64 bits so the sum cannot wrap. `extra` is the new folder's own cluster in f_mkdir.
    return static_cast<QWORD>(growth) + extra > free_clusters(fs) ? FR_DENIED : FR_OK;
}

/* Host data */

bool host_pread(int fd, BYTE* out, size_t count, FSIZE_t offset) {
    size_t done = 0;
    while(done < count) {
        ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        // A signal may interrupt the call before it moves data; the same range is then tried
        // again.
        if(got < 0 && errno == EINTR) continue;
        if(got < 0) return false;
        if(got == 0) break;
        done += static_cast<size_t>(got);
    }
    // Beyond the end of the host file the rest reads as zeros. The whole of `out` is thus defined
    // on success, even for the partly filled last sector.
    std::memset(out + done, 0, count - done);
    return true;
}

bool host_pwrite(int fd, const BYTE* data, size_t count, FSIZE_t offset) {
    size_t done = 0;
    while(done < count) {
        ssize_t put = ::pwrite(fd, data + done, count - done, static_cast<off_t>(offset + done));
        if(put < 0 && errno == EINTR) continue;
        // A result of 0 is taken as failure too, since retrying without progress might not end.
        if(put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

void set_time_fd(int fd) {
    struct timespec times[2] = {fattime_to_timespec(fattime_now()), fattime_to_timespec(fattime_now())};
    ::futimens(fd, times);
}

/** Writes the file's sector buffer back when it holds changes. */
FRESULT flush_buffer(FATFS* fs, FIL* fp) {
    // The host file already has the buffered bytes, because f_write stores them there at once;
    // this brings the medium up to date.
    if(!(fp->flag & kFlagDirty)) return FR_OK;
    if(disk_write(fs->pdrv, fp->buf, fp->sect, 1) != RES_OK) return FR_DISK_ERR;
    // Cleared after the write has succeeded, so a failed flush leaves the buffer marked for
    // another attempt.
    fp->flag &= static_cast<BYTE>(~kFlagDirty);
    return FR_OK;
}

/** Brings the sector at the file position into the buffer: read from the medium (when read_disk), content from
 * the host file. */
FRESULT load_buffer(FATFS* fs, FIL* fp, LBA_t sector, bool read_disk) {
    if(fp->sect == sector) return FR_OK;
    // Pending changes must reach their own sector before the buffer is reused for another one.
    if(flush_buffer(fs, fp) != FR_OK) return FR_DISK_ERR;
    if(read_disk && disk_read(fs->pdrv, fp->buf, sector, 1) != RES_OK) {
        // A failed read may have overwritten part of the buffer, so it no longer stands for any
        // sector.
        fp->sect = kNoSector;
        return FR_DISK_ERR;
    }
    // The host content replaces what disk_read delivered. The position is rounded down to its
    // sector: with 512-byte sectors, 1300 loads from offset 1024.
    if(!host_pread(fp->obj.hostfd, fp->buf, FF_MAX_SS, fp->fptr / FF_MAX_SS * FF_MAX_SS)) return FR_DISK_ERR;
    fp->sect = sector;
    return FR_OK;
}

void release(FFOBJID* obj, bool write) {
    // A cleared magic makes a second release do nothing, so neither the descriptor nor the share
    // is given back twice.
    if(obj->magic != kObjectMagic) return;
    if(obj->hostfd >= 0) ::close(obj->hostfd);
    // Needs obj->fs and its volume, so it comes before the fields are cleared.
    if(obj->fs != nullptr) share_dec(obj, write);
    obj->hostfd = -1;
    obj->magic = 0;
    obj->fs = nullptr;
}

// Reads errno, so it must directly follow the failed call. EEXIST becomes FR_DENIED here; f_rename
// picks that case out beforehand.
FRESULT errno_result() {
    switch(errno) {
    case EACCES:
    case EPERM:
    case EEXIST:
    case ENOSPC:
    case EDQUOT:
    case ENOTEMPTY:
        return FR_DENIED;
    case ENOENT:
        return FR_NO_FILE;
    default:
        return FR_INT_ERR;
    }
}

} // namespace

void share_clear(BYTE vol) {
    auto& table = shares();
    // Runs backwards, so an erase shifts only elements that were already visited.
    for(size_t i = table.size(); i-- > 0;) {
        if(table[i].vol == vol) table.erase(table.begin() + static_cast<long>(i));
    }
}

} // namespace fatfs

using namespace fatfs;

extern "C" FRESULT f_open(FIL* fp, const TCHAR* path, BYTE mode) {
    if(fp == nullptr) return FR_INVALID_OBJECT;
    // The handle is put into a closed state first, so after an early return release() ignores it.
    fp->obj.magic = 0;
    fp->obj.fs = nullptr;
    fp->obj.hostfd = -1;
    mode &= FA_READ | FA_WRITE | FA_CREATE_ALWAYS | FA_CREATE_NEW | FA_OPEN_ALWAYS | FA_OPEN_APPEND;
    // Any bit besides FA_READ counts as writing, so FA_READ with FA_OPEN_ALWAYS also takes the
    // exclusive share.
    const bool writer = (mode & ~FA_READ) != 0;
    FATFS* fs;
    FRESULT res = mount_volume(&path, &fs, writer);
    if(res != FR_OK) return res;
    Resolved r;
    res = follow_path(fs, path, r);
    if(res == FR_OK && r.root) res = FR_INVALID_NAME;
    // Runs just for a file that was found; FR_NO_FILE must survive to this point because it
    // selects the creating branch below.
    if(res == FR_OK) res = share_check(fs, r.entry.st.st_ino, writer);

    UniqueFd fd;
    bool modified = false;
    if(mode & (FA_CREATE_ALWAYS | FA_OPEN_ALWAYS | FA_CREATE_NEW)) {
        if(res == FR_NO_FILE) {
            res = check_room(fs, r, r.name, 0, 0);
            if(res != FR_OK) return res;
            // The folder's clusters are measured before and after the creation, and the difference
            // is what the new entry cost. The empty file itself takes none.
            const DWORD before = folder_clusters(fs, r.dir.get(), r.dir_is_root());
            // O_EXCL makes the call fail if the name has appeared since the lookup, instead of
            // opening someone else's file.
            fd.reset(::openat(r.dir.get(), r.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if(!fd.valid()) return errno_result();
            folder_changes++;
            set_time_fd(fd.get());
            used_adjust(fs, static_cast<int64_t>(folder_clusters(fs, r.dir.get(), r.dir_is_root())) - before);
            if(::fstat(fd.get(), &r.entry.st) != 0) return FR_INT_ERR;
            r.entry.name = r.name;
            if(dir_touch(fs, object_sclust(fs, r.dir_ino), 0, true) != FR_OK) return FR_DISK_ERR;
            modified = true;
        } else if(res == FR_OK) {
            // An existing file must be a writable regular one even for FA_OPEN_ALWAYS; a folder or
            // read-only file gives FR_DENIED before FA_CREATE_NEW is considered.
            if(attributes(r.entry.st) & (AM_RDO | AM_DIR)) res = FR_DENIED;
            else if(mode & FA_CREATE_NEW) res = FR_EXIST;
        }
    } else if(res == FR_OK) {
        // A folder is reported as "no file" here, whereas the creating modes answer FR_DENIED for
        // it.
        if(S_ISDIR(r.entry.st.st_mode)) res = FR_NO_FILE;
        else if((mode & FA_WRITE) && (attributes(r.entry.st) & AM_RDO)) res = FR_DENIED;
    }
    if(res != FR_OK) return res;

    struct stat& st = r.entry.st;
    if(!fd.valid()) {
        // A writer opens the host file for reading too, since load_buffer has to fetch the rest of
        // a partly written sector.
        fd.reset(::openat(r.dir.get(), r.entry.name.c_str(), (writer ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC));
        struct stat now;
        if(!fd.valid()) return errno_result();
        // The inode must be the one follow_path found and the share check used; a file swapped in
        // between is refused.
        if(::fstat(fd.get(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_ino != st.st_ino) return FR_INT_ERR;
        if(writer && now.st_nlink > 1) {
            // The other names may lie outside the volume's folder: they keep the old content.
            fd.reset(host_break_link(r.dir.get(), r.entry.name, fd.get()));
            if(!fd.valid() || ::fstat(fd.get(), &now) != 0) return FR_INT_ERR;
            folder_changes++;
        }
        // Breaking a link may have produced a new inode, and the handle and its share must use
        // that one.
        st = now;
        if(mode & FA_CREATE_ALWAYS) {
            if(::ftruncate(fd.get(), 0) != 0) return FR_INT_ERR;
            // Uses the old size, so it has to come before st_size is set to 0.
            used_adjust(fs, -static_cast<int64_t>(file_clusters(fs, static_cast<FSIZE_t>(st.st_size))));
            st.st_size = 0;
            set_time_fd(fd.get());
            if(dir_touch(fs, object_sclust(fs, r.dir_ino), 0, true) != FR_OK) return FR_DISK_ERR;
            modified = true;
        }
    }
    // Done while the handle is still closed, so a failure here leaves no share entry behind.
    if(sync_window(fs) != FR_OK) return FR_DISK_ERR;

    fp->obj.fs = fs;
    fp->obj.id = fs->id;
    fp->obj.attr = attributes(st);
    fp->obj.ino = st.st_ino;
    fp->obj.sclust = object_sclust(fs, st.st_ino);
    fp->obj.objsize = static_cast<FSIZE_t>(st.st_size);
    // From here the handle owns the descriptor, and release() is what closes it.
    fp->obj.hostfd = fd.release();
    fp->obj.magic = kObjectMagic;
    // kFlagModified makes f_close update the folder even if nothing is written. kFlagShareWrite
    // remembers which kind of share to give back.
    fp->flag = static_cast<BYTE>((mode & (FA_READ | FA_WRITE)) | (modified ? kFlagModified : 0) |
                                 (writer ? kFlagShareWrite : 0));
    fp->err = 0;
    fp->fptr = 0;
    fp->sect = kNoSector;
    fp->dir_sclust = object_sclust(fs, r.dir_ino);
    share_inc(fs, fp->obj.ino, writer);
    // Appending starts at the end. The last sector is loaded when it is partly filled, so new
    // bytes join the old ones; at a sector border there is nothing to keep.
    if((mode & kFlagSeekEnd) && fp->obj.objsize > 0) {
        fp->fptr = fp->obj.objsize;
        if(fp->fptr % FF_MAX_SS != 0 && load_buffer(fs, fp, data_sector(fs, fp->obj.sclust, fp->fptr), true) != FR_OK) {
            // The share is already counted at this point, so the full release is needed and not
            // just a close.
            release(&fp->obj, writer);
            return FR_DISK_ERR;
        }
    }
    return FR_OK;
}

extern "C" FRESULT f_read(FIL* fp, void* buff, UINT btr, UINT* br) {
    FATFS* fs;
    FRESULT res = validate(fp != nullptr ? &fp->obj : nullptr, &fs);
    if(res != FR_OK) return res;
    // A failed transfer sticks to the handle: later reads, writes, seeks and truncations return
    // the same error until the file is opened again.
    if(fp->err != FR_OK) return static_cast<FRESULT>(fp->err);
    if(!(fp->flag & FA_READ)) return FR_DENIED;
    if(br == nullptr || (buff == nullptr && btr > 0)) return FR_INVALID_PARAMETER;
    *br = 0;
    // Cannot wrap, because the calls here keep fptr at or below objsize.
    const FSIZE_t remain = fp->obj.objsize - fp->fptr;
    if(btr > remain) btr = static_cast<UINT>(remain);
    BYTE* out = static_cast<BYTE*>(buff);
    const auto abort = [&](FRESULT error) {
        fp->err = static_cast<BYTE>(error);
        return error;
    };
    while(btr > 0) {
        const DWORD in_sector = static_cast<DWORD>(fp->fptr % FF_MAX_SS);
        const LBA_t sector = data_sector(fs, fp->obj.sclust, fp->fptr);
        UINT count;
        if(in_sector == 0 && btr >= FF_MAX_SS) {
            // Whole sectors go straight to the caller's buffer, at most to the end of the cluster.
            const DWORD csect = static_cast<DWORD>((fp->fptr / FF_MAX_SS) % fs->csize);
            UINT sectors = btr / FF_MAX_SS;
            // Each transfer stays within one cluster. With csize 8, starting at sector 6 with 5
            // sectors wanted, this round moves 2 and the next one 3.
            if(csect + sectors > fs->csize) sectors = fs->csize - csect;
            if(disk_read(fs->pdrv, out, sector, sectors) != RES_OK) return abort(FR_DISK_ERR);
            count = sectors * FF_MAX_SS;
            // The host file supplies the bytes returned. A dirty buffer for one of these sectors
            // needs no flush first, since f_write has already stored its bytes on the host.
            if(!host_pread(fp->obj.hostfd, out, count, fp->fptr)) return abort(FR_DISK_ERR);
        } else {
            if(load_buffer(fs, fp, sector, true) != FR_OK) return abort(FR_DISK_ERR);
            // A partial round ends at the sector border, so after an unaligned start the next
            // round can use the direct path.
            count = FF_MAX_SS - in_sector;
            if(count > btr) count = btr;
            std::memcpy(out, fp->buf + in_sector, count);
        }
        out += count;
        fp->fptr += count;
        *br += count;
        btr -= count;
    }
    return FR_OK;
}

extern "C" FRESULT f_write(FIL* fp, const void* buff, UINT btw, UINT* bw) {
    FATFS* fs;
    FRESULT res = validate(fp != nullptr ? &fp->obj : nullptr, &fs);
    if(res != FR_OK) return res;
    if(fp->err != FR_OK) return static_cast<FRESULT>(fp->err);
    if(!(fp->flag & FA_WRITE)) return FR_DENIED;
    if(bw == nullptr || (buff == nullptr && btw > 0)) return FR_INVALID_PARAMETER;
    *bw = 0;
    if(fs->fs_type != FS_EXFAT && fp->fptr + btw > 0xFFFFFFFFull) {
        // Files outside exFAT end at 4 GiB minus 1 byte: at position 0xFFFFFF00 a write of 1024
        // bytes is cut to 255.
        btw = fp->fptr >= 0xFFFFFFFFull ? 0 : static_cast<UINT>(0xFFFFFFFFull - fp->fptr);
    }
    // A full volume gives a short write, as FatFs does: the clusters the file has plus the free ones.
    const QWORD capacity = (file_clusters(fs, fp->obj.objsize) + free_clusters(fs)) * cluster_bytes(fs);
    // With 4096-byte clusters, a 5000-byte file and 1 free cluster, capacity is 3 * 4096 = 12288.
    // A write of 10000 bytes at position 5000 is cut to 7288.
    if(fp->fptr + btw > capacity) btw = capacity > fp->fptr ? static_cast<UINT>(capacity - fp->fptr) : 0;
    const BYTE* in = static_cast<const BYTE*>(buff);
    const auto abort = [&](FRESULT error) {
        fp->err = static_cast<BYTE>(error);
        return error;
    };
    while(btw > 0) {
        const DWORD in_sector = static_cast<DWORD>(fp->fptr % FF_MAX_SS);
        const LBA_t sector = data_sector(fs, fp->obj.sclust, fp->fptr);
        UINT count;
        if(in_sector == 0 && btw >= FF_MAX_SS) {
            const DWORD csect = static_cast<DWORD>((fp->fptr / FF_MAX_SS) % fs->csize);
            UINT sectors = btw / FF_MAX_SS;
            if(csect + sectors > fs->csize) sectors = fs->csize - csect;
            if(disk_write(fs->pdrv, in, sector, sectors) != RES_OK) return abort(FR_DISK_ERR);
            count = sectors * FF_MAX_SS;
            if(!host_pwrite(fp->obj.hostfd, in, count, fp->fptr)) return abort(FR_DISK_ERR);
            // The direct write may cover the buffered sector. The buffer takes the new bytes and
            // loses its dirty mark, or a later flush would put the old ones back on the medium.
            if(fp->sect != kNoSector && fp->sect >= sector && fp->sect - sector < sectors) {
                std::memcpy(fp->buf, in + (fp->sect - sector) * FF_MAX_SS, FF_MAX_SS);
                fp->flag &= static_cast<BYTE>(~kFlagDirty);
            }
        } else {
            // At or past the end of the file there is no old sector to read from the medium;
            // load_buffer still takes any existing bytes from the host.
            if(load_buffer(fs, fp, sector, fp->fptr < fp->obj.objsize) != FR_OK) return abort(FR_DISK_ERR);
            count = FF_MAX_SS - in_sector;
            if(count > btw) count = btw;
            std::memcpy(fp->buf + in_sector, in, count);
            if(!host_pwrite(fp->obj.hostfd, in, count, fp->fptr)) return abort(FR_DISK_ERR);
            // The host has the bytes now, while the medium gets the sector when the buffer is
            // flushed.
            fp->flag |= kFlagDirty;
        }
        in += count;
        fp->fptr += count;
        *bw += count;
        btw -= count;
        if(fp->fptr > fp->obj.objsize) {
            // Charges only clusters newly reached: with 4096-byte clusters, growing from 100 to
            // 200 bytes adds 0. It needs the old objsize, so it comes before the update.
            used_adjust(fs, static_cast<int64_t>(file_clusters(fs, fp->fptr) - file_clusters(fs, fp->obj.objsize)));
            fp->obj.objsize = fp->fptr;
        }
        // Set in each round, so f_sync still has work to do for the rounds that succeeded before
        // an error.
        fp->flag |= kFlagModified;
    }
    return FR_OK;
}

extern "C" FRESULT f_lseek(FIL* fp, FSIZE_t ofs) {
    FATFS* fs;
    FRESULT res = validate(fp != nullptr ? &fp->obj : nullptr, &fs);
    if(res != FR_OK) return res;
    if(fp->err != FR_OK) return static_cast<FRESULT>(fp->err);
    // Without write access the position stops at the end of the file.
    if(ofs > fp->obj.objsize && !(fp->flag & FA_WRITE)) ofs = fp->obj.objsize;
    if(fs->fs_type != FS_EXFAT && ofs > 0xFFFFFFFFull) ofs = 0xFFFFFFFFull;
    if(ofs > fp->obj.objsize) {
        // Seeking past the end of a writable file extends it; a full volume stops it at the last cluster.
        const QWORD capacity = (file_clusters(fs, fp->obj.objsize) + free_clusters(fs)) * cluster_bytes(fs);
        if(ofs > capacity) ofs = capacity;
        if(ofs > fp->obj.objsize) {
            // The host fills the extended range with zeros.
            if(::ftruncate(fp->obj.hostfd, static_cast<off_t>(ofs)) != 0) {
                fp->err = FR_DISK_ERR;
                return FR_DISK_ERR;
            }
            used_adjust(fs, static_cast<int64_t>(file_clusters(fs, ofs) - file_clusters(fs, fp->obj.objsize)));
            fp->obj.objsize = ofs;
            fp->flag |= kFlagModified;
        }
    }
    fp->fptr = ofs;
    // A position inside a sector loads that sector now, so a medium fault shows up in the seek and
    // not in the next transfer.
    if(fp->fptr % FF_MAX_SS != 0 && load_buffer(fs, fp, data_sector(fs, fp->obj.sclust, fp->fptr), true) != FR_OK) {
        fp->err = FR_DISK_ERR;
        return FR_DISK_ERR;
    }
    return FR_OK;
}

extern "C" FRESULT f_truncate(FIL* fp) {
    FATFS* fs;
    FRESULT res = validate(fp != nullptr ? &fp->obj : nullptr, &fs);
    if(res != FR_OK) return res;
    if(fp->err != FR_OK) return static_cast<FRESULT>(fp->err);
    if(!(fp->flag & FA_WRITE)) return FR_DENIED;
    // The position is the new size, so at the end of the file there is nothing to cut.
    if(fp->fptr >= fp->obj.objsize) return FR_OK;
    if(::ftruncate(fp->obj.hostfd, static_cast<off_t>(fp->fptr)) != 0) {
        fp->err = FR_DISK_ERR;
        return FR_DISK_ERR;
    }
    // Frees the difference in clusters, using the old objsize before it is replaced.
    used_adjust(fs, -static_cast<int64_t>(file_clusters(fs, fp->obj.objsize) - file_clusters(fs, fp->fptr)));
    fp->obj.objsize = fp->fptr;
    fp->flag |= kFlagModified;
    if(flush_buffer(fs, fp) != FR_OK) {
        fp->err = FR_DISK_ERR;
        return FR_DISK_ERR;
    }
    return FR_OK;
}

extern "C" FRESULT f_sync(FIL* fp) {
    FATFS* fs;
    FRESULT res = validate(fp != nullptr ? &fp->obj : nullptr, &fs);
    // An unmodified file returns here without touching the medium, which keeps closing a reader
    // cheap.
    if(res != FR_OK || !(fp->flag & kFlagModified)) return res;
    if(flush_buffer(fs, fp) != FR_OK) return FR_DISK_ERR;
    set_time_fd(fp->obj.hostfd);
    // The folder's start cluster was remembered by f_open, so the path need not be resolved again.
    if(dir_touch(fs, fp->dir_sclust, 0, true) != FR_OK) return FR_DISK_ERR;
    // Cleared after both the data and the folder entry went through; if either fails, the next
    // f_sync repeats the work.
    fp->flag &= static_cast<BYTE>(~kFlagModified);
    return sync_fs(fs);
}

extern "C" FRESULT f_close(FIL* fp) {
    if(fp == nullptr) return FR_INVALID_OBJECT;
    FRESULT res = f_sync(fp);
    // Unlike FatFs, the handle and its lock are released even when the last flush fails, so a failed close
    // cannot leave the file locked for the rest of the run.
    release(&fp->obj, (fp->flag & kFlagShareWrite) != 0);
    return res;
}

extern "C" FRESULT f_opendir(FF_DIR* dp, const TCHAR* path) {
    if(dp == nullptr) return FR_INVALID_OBJECT;
    dp->obj.magic = 0;
    dp->obj.fs = nullptr;
    dp->obj.hostfd = -1;
    dp->listing = nullptr;
    FATFS* fs;
    FRESULT res = mount_volume(&path, &fs, false);
    if(res != FR_OK) return res;
    Resolved r;
    res = follow_path(fs, path, r);
    // A missing folder is FR_NO_PATH even when just the last component is absent.
    if(res == FR_NO_FILE) return FR_NO_PATH;
    if(res != FR_OK) return res;
    UniqueFd fd;
    if(r.root) {
        // follow_path has already opened the root, so its descriptor is taken over.
        fd = std::move(r.dir);
    } else {
        if(!S_ISDIR(r.entry.st.st_mode)) return FR_NO_PATH;
        fd.reset(::openat(r.dir.get(), r.entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if(!fd.valid()) return FR_NO_PATH;
    }
    dp->obj.fs = fs;
    dp->obj.id = fs->id;
    dp->obj.attr = AM_DIR;
    dp->obj.ino = r.entry.st.st_ino;
    dp->obj.sclust = object_sclust(fs, r.entry.st.st_ino);
    dp->obj.objsize = 0;
    dp->obj.hostfd = fd.release();
    dp->obj.magic = kObjectMagic;
    dp->dptr = 0;
    dp->has_cursor = 0;
    dp->cursor[0] = 0;
    // Counted as a reader, which keeps f_unlink and f_rename away from the folder while it is
    // being listed.
    share_inc(fs, dp->obj.ino, false);
    return FR_OK;
}

extern "C" FRESULT f_closedir(FF_DIR* dp) {
    if(dp == nullptr) return FR_INVALID_OBJECT;
    FATFS* fs;
    FRESULT res = validate(&dp->obj, &fs);
    // The listing pointer is meaningful only in an opened object, so the magic is tested before
    // the delete, and release(), which clears the magic, comes afterwards.
    if(dp->obj.magic == kObjectMagic) {
        delete static_cast<Listing*>(dp->listing);
        dp->listing = nullptr;
    }
    release(&dp->obj, false);
    return res;
}

extern "C" FRESULT f_readdir(FF_DIR* dp, FILINFO* fno) {
    FATFS* fs;
    FRESULT res = validate(dp != nullptr ? &dp->obj : nullptr, &fs);
    if(res != FR_OK) return res;
    if(fno == nullptr) {
        // A null `fno` rewinds: the next call starts again at the first name.
        dp->has_cursor = 0;
        dp->dptr = 0;
        return FR_OK;
    }
    if(dir_touch(fs, dp->obj.sclust, dp->dptr, false) != FR_OK) return FR_DISK_ERR;
    const int dirfd = dp->obj.hostfd;
    struct stat dst;
    if(::fstat(dirfd, &dst) != 0) return FR_INT_ERR;
    // Entries come in name order: the next one is the smallest name after the last one returned, which also
    // keeps a listing right while entries are removed. The sorted names are kept while the folder is unchanged.
    auto* listing = static_cast<Listing*>(dp->listing);
    if(listing == nullptr) dp->listing = listing = new Listing();
    // The names are read again when one of three signs says that the folder changed; otherwise the
    // sorted list serves the whole listing.
    if(!listing->valid || listing->changes != folder_changes || !same_time(listing->mtime, dst.st_mtim) ||
       !same_time(listing->ctime, dst.st_ctim)) {
        listing->names.clear();
        if(!host_for_each(dirfd, [&](const char* entry, unsigned char type) {
               unsigned char t = host_entry_type(dirfd, entry, type);
               // Entries other than regular files and folders, such as symbolic links, are left
               // out.
               if((t == DT_REG || t == DT_DIR) && name_visible(entry)) listing->names.emplace_back(entry);
               return true;
           }))
            return FR_INT_ERR;
        std::sort(listing->names.begin(), listing->names.end(),
                  [](const std::string& a, const std::string& b) { return name_compare(a, b) < 0; });
        listing->valid = true;
        listing->changes = folder_changes;
        listing->mtime = dst.st_mtim;
        listing->ctime = dst.st_ctim;
    }
    auto it = listing->names.begin();
    if(dp->has_cursor) {
        // The place is found by name, because an index would be wrong after a rebuild. With A, B,
        // C and B returned last, removing B leaves A, C, and the search still lands on C. It must
        // use the same comparison as the sort.
        it = std::upper_bound(listing->names.begin(), listing->names.end(), std::string_view(dp->cursor),
                              [](std::string_view a, const std::string& b) { return name_compare(a, b) < 0; });
    }
    for(; it != listing->names.end(); ++it) {
        struct stat st;
        // An entry that vanished after the names were read is skipped.
        if(::fstatat(dirfd, it->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        std::strcpy(dp->cursor, it->c_str());
        dp->has_cursor = 1;
        host_fill_info(it->c_str(), st, fno);
        // Moves the simulated position on by the size of the entry, so the next call touches the
        // folder further along.
        dp->dptr += static_cast<DWORD>(entry_bytes(*it, fs->fs_type));
        return FR_OK;
    }
    // A record with an empty name marks the end. The cursor stays, so further calls report the end
    // again unless entries with later names appear.
    std::memset(fno, 0, sizeof(*fno));
    return FR_OK;
}

extern "C" FRESULT f_stat(const TCHAR* path, FILINFO* fno) {
    FATFS* fs;
    FRESULT res = mount_volume(&path, &fs, false);
    if(res != FR_OK) return res;
    Resolved r;
    res = follow_path(fs, path, r);
    // The root has no entry of its own to describe.
    if(res == FR_OK && r.root) res = FR_INVALID_NAME;
    // With a null `fno` the call serves as a test for existence.
    if(res == FR_OK && fno != nullptr) host_fill_info(r.entry.name.c_str(), r.entry.st, fno);
    return res;
}

extern "C" FRESULT f_unlink(const TCHAR* path) {
    FATFS* fs;
    FRESULT res = mount_volume(&path, &fs, true);
    if(res != FR_OK) return res;
    Resolved r;
    res = follow_path(fs, path, r);
    if(res != FR_OK) return res;
    if(r.root) return FR_INVALID_NAME;
    // Any open handle blocks the removal, including a reader.
    if(share_find(fs, r.entry.st.st_ino) != nullptr) return FR_LOCKED;
    if(attributes(r.entry.st) & AM_RDO) return FR_DENIED;
    const bool is_dir = S_ISDIR(r.entry.st.st_mode);
    // Taken before the removal; for a folder it is replaced below by the folder's own clusters.
    QWORD freed = file_clusters(fs, static_cast<FSIZE_t>(r.entry.st.st_size));
    if(is_dir) {
        UniqueFd sub(::openat(r.dir.get(), r.entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if(!sub.valid()) return FR_INT_ERR;
        bool empty = true;
        // Returning false stops the walk at the first entry, which is enough to know that the
        // folder is not empty.
        host_for_each(sub.get(), [&](const char*, unsigned char) { return empty = false; });
        if(!empty) return FR_DENIED;
        freed = folder_clusters(fs, sub.get(), false);
    }
    const DWORD before = folder_clusters(fs, r.dir.get(), r.dir_is_root());
    if(::unlinkat(r.dir.get(), r.entry.name.c_str(), is_dir ? AT_REMOVEDIR : 0) != 0) return errno_result();
    folder_changes++;
    // Two changes in one step: a shrinking parent folder and the clusters of the removed object.
    // With 2 clusters freed and the parent unchanged, the counter drops by 2.
    used_adjust(fs, static_cast<int64_t>(folder_clusters(fs, r.dir.get(), r.dir_is_root())) - before -
                        static_cast<int64_t>(freed));
    if(dir_touch(fs, object_sclust(fs, r.dir_ino), 0, true) != FR_OK) return FR_DISK_ERR;
    return sync_fs(fs);
}

extern "C" FRESULT f_mkdir(const TCHAR* path) {
    FATFS* fs;
    FRESULT res = mount_volume(&path, &fs, true);
    if(res != FR_OK) return res;
    Resolved r;
    res = follow_path(fs, path, r);
    // The root also resolves with FR_OK, so creating it gives FR_EXIST.
    if(res == FR_OK) return FR_EXIST;
    if(res != FR_NO_FILE) return res;
    // Asks for 1 cluster besides the growth of the parent, for the new folder itself; the + 1 in
    // the accounting below is the same cluster.
    if((res = check_room(fs, r, r.name, 0, 1)) != FR_OK) return res;
    const DWORD before = folder_clusters(fs, r.dir.get(), r.dir_is_root());
    if(::mkdirat(r.dir.get(), r.name.c_str(), 0777) != 0) return errno_result();
    folder_changes++;
    struct timespec times[2] = {fattime_to_timespec(fattime_now()), fattime_to_timespec(fattime_now())};
    ::utimensat(r.dir.get(), r.name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    used_adjust(fs, static_cast<int64_t>(folder_clusters(fs, r.dir.get(), r.dir_is_root())) - before + 1);
    struct stat st;
    if(::fstatat(r.dir.get(), r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FR_INT_ERR;
    if(dir_touch(fs, object_sclust(fs, r.dir_ino), 0, true) != FR_OK) return FR_DISK_ERR;
    // The new folder is touched on the medium as well as its parent, so its start cluster comes
    // from the inode just read.
    if(dir_touch(fs, object_sclust(fs, st.st_ino), 0, true) != FR_OK) return FR_DISK_ERR;
    return sync_fs(fs);
}

extern "C" FRESULT f_rename(const TCHAR* path_old, const TCHAR* path_new) {
    FATFS* fs;
    FRESULT res = mount_volume(&path_old, &fs, true);
    if(res != FR_OK) return res;
    if(path_new == nullptr) return FR_INVALID_NAME;
    const char* rest = path_new;
    int vol = path_drive(&rest);
    // A new path without a drive uses the volume of the old one; a path that names another drive
    // is refused, since a rename cannot cross volumes.
    if(vol < 0 || (rest != path_new && vol != fs->vol)) return FR_INVALID_DRIVE;
    Resolved from;
    res = follow_path(fs, path_old, from);
    if(res != FR_OK) return res;
    if(from.root) return FR_INVALID_NAME;
    if(share_find(fs, from.entry.st.st_ino) != nullptr) return FR_LOCKED;
    Resolved to;
    // FR_NO_FILE is the normal answer here: the target folder exists and the name in it is free.
    res = follow_path(fs, rest, to);
    if(res == FR_OK) {
        if(to.root) return FR_INVALID_NAME;
        // The same object under another case is a rename; anything else is taken.
        if(to.entry.st.st_ino != from.entry.st.st_ino || to.entry.st.st_dev != from.entry.st.st_dev) return FR_EXIST;
        // Same object and same spelling, so there is nothing to change.
        if(to.name == from.entry.name) return FR_OK;
    } else if(res != FR_NO_FILE) {
        return res;
    }
    if(S_ISDIR(from.entry.st.st_mode)) {
        // A folder cannot move into itself or below itself.
        for(QWORD ino : to.chain) {
            // Moving /a to /a/b/c makes the chain root, a, b, which contains a and is refused.
            if(ino == from.entry.st.st_ino) return FR_INVALID_NAME;
        }
    }
    const bool same_dir = to.dir_ino == from.dir_ino;
    // Within one folder the old entry makes room for the new one, so a full fixed-size root still
    // allows a rename to a name of equal entry size.
    res = check_room(fs, to, to.name, same_dir ? entry_bytes(from.entry.name, fs->fs_type) : 0, 0);
    if(res != FR_OK) return res;
    const DWORD before_to = folder_clusters(fs, to.dir.get(), to.dir_is_root());
    // Within one folder the measurement for `to` already covers both ends; measuring again would
    // count the change twice.
    const DWORD before_from = same_dir ? 0 : folder_clusters(fs, from.dir.get(), from.dir_is_root());
    // RENAME_NOREPLACE keeps the host from overwriting a target that appeared after the lookup.
    // EEXIST is handled here because errno_result would report FR_DENIED.
    if(::renameat2(from.dir.get(), from.entry.name.c_str(), to.dir.get(), to.name.c_str(), RENAME_NOREPLACE) != 0)
        return errno == EINVAL ? FR_INVALID_NAME : errno == EEXIST ? FR_EXIST : errno_result();
    folder_changes++;
    // The target folder may have grown and the source folder may have shrunk; their sum is the
    // change in used clusters.
    int64_t delta = static_cast<int64_t>(folder_clusters(fs, to.dir.get(), to.dir_is_root())) - before_to;
    if(!same_dir) delta += static_cast<int64_t>(folder_clusters(fs, from.dir.get(), from.dir_is_root())) - before_from;
    used_adjust(fs, delta);
    // Both folders are written, as one lost an entry and the other gained it.
    if(dir_touch(fs, object_sclust(fs, from.dir_ino), 0, true) != FR_OK) return FR_DISK_ERR;
    if(dir_touch(fs, object_sclust(fs, to.dir_ino), 0, true) != FR_OK) return FR_DISK_ERR;
    return sync_fs(fs);
}
