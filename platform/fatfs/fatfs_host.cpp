// Host folders behind the volumes: lookups, listings, space accounting and times. Links, devices and names a
// FAT volume cannot hold are invisible; nothing here follows a link.
#include "fatfs_internal.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/syscall.h>
#include <vector>

namespace fatfs {

// Raw system call: returns the number of bytes put in the buffer, 0 at the end of the folder, or
// -1 with errno set.
long host_getdents(int dirfd, char* buffer, size_t size) {
    return ::syscall(SYS_getdents64, dirfd, buffer, size);
}

// Some file systems report DT_UNKNOWN in a listing, so only then is the extra fstatat paid for. If
// that fails too, the type stays DT_UNKNOWN, which visible_entry rejects.
unsigned char host_entry_type(int dirfd, const char* name, unsigned char d_type) {
    if(d_type != DT_UNKNOWN) return d_type;
    struct stat st;
    if(::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if(S_ISREG(st.st_mode)) return DT_REG;
    if(S_ISDIR(st.st_mode)) return DT_DIR;
    return DT_LNK; // anything else stays hidden like a link
}

namespace {
bool visible_entry(int dirfd, const char* name, unsigned char d_type) {
    unsigned char type = host_entry_type(dirfd, name, d_type);
    return (type == DT_REG || type == DT_DIR) && name_visible(name);
}
} // namespace

// Tries the exact spelling first, which costs one fstatat, and scans the folder only when that
// misses. `out` is written only on success.
bool host_find(int dirfd, const std::string& name, HostEntry& out) {
    struct stat st;
    if(::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        out.name = name;
        out.st = st;
        return true;
    }
    std::string best;
    bool have = false;
    host_for_each(dirfd, [&](const char* entry, unsigned char type) {
        // Several host names can match one FAT name. The smallest by name_compare wins, so the
        // choice doesn't depend on the order in which the host lists them.
        if(name_equal(entry, name) && visible_entry(dirfd, entry, type) && (!have || name_compare(entry, best) < 0)) {
            best = entry;
            have = true;
        }
        return true;
    });
    if(!have || ::fstatat(dirfd, best.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    out.name = best;
    out.st = st;
    return true;
}

// Directory space one name takes, in 32-byte records. FAT needs one record plus one per 13 UTF-16
// units; exFAT needs two plus one per 15. Both divisions round up: 20 units give 32 * (1 + 2) = 96
// bytes on FAT and 32 * (2 + 2) = 128 on exFAT.
uint64_t entry_bytes(std::string_view name, BYTE fs_type) {
    uint64_t units = name_utf16_units(name);
    if(fs_type == FS_EXFAT) return 32 * (2 + (units + 14) / 15);
    return 32 * (1 + (units + 12) / 13);
}

uint64_t host_dir_bytes(int dirfd, BYTE fs_type, bool is_root) {
    uint64_t bytes = (fs_type != FS_EXFAT && !is_root) ? 64 : 0; // "." and ".."
    host_for_each(dirfd, [&](const char* entry, unsigned char type) {
        if(visible_entry(dirfd, entry, type)) bytes += entry_bytes(entry, fs_type);
        return true;
    });
    return bytes;
}

// Rounds up to whole clusters, and an empty folder still takes one. With 4096-byte clusters, 0
// bytes give 1, 4096 give 1 and 4097 give 2.
DWORD dir_clusters(const FATFS* fs, uint64_t bytes) {
    uint64_t cb = cluster_bytes(fs);
    uint64_t n = (bytes + cb - 1) / cb;
    return n == 0 ? 1 : static_cast<DWORD>(n);
}

// Adds up the clusters of files and folders in the whole tree below `dirfd`. A subfolder that
// cannot be opened adds only its entry in the parent.
uint64_t host_used_clusters(const FATFS* fs, int dirfd, bool is_root) {
    const uint64_t cb = cluster_bytes(fs);
    uint64_t used = 0;
    // Folders still to count, each with its parent open: the walk keeps no frame (and no 4 KiB listing buffer)
    // per level, so a tree nested hundreds of folders deep fits the task's stack. Depth first, so about one
    // parent a level is open at a time.
    struct Pending {
        std::shared_ptr<UniqueFd> parent;
        std::string name;
    };
    std::vector<Pending> pending;
    auto count = [&](int folder, bool top) {
        uint64_t bytes = (fs->fs_type != FS_EXFAT && !top) ? 64 : 0;
        std::shared_ptr<UniqueFd> self;
        host_for_each(folder, [&](const char* entry, unsigned char type) {
            if(!visible_entry(folder, entry, type)) return true;
            bytes += entry_bytes(entry, fs->fs_type);
            struct stat st;
            if(::fstatat(folder, entry, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
            if(S_ISDIR(st.st_mode)) {
                // Duplicated only once a first subfolder turns up, then shared by all its
                // siblings. A duplicate is needed because `folder` belongs to the caller or to
                // `sub`, which is gone by the time the pending folders are opened.
                if(!self) self = std::make_shared<UniqueFd>(::dup(folder));
                if(self->valid()) pending.push_back({self, entry});
            } else {
                // Rounds up, but unlike a folder an empty file takes no cluster.
                used += (static_cast<uint64_t>(st.st_size) + cb - 1) / cb;
            }
            return true;
        });
        // The root of FAT12/16 has a fixed region outside the clusters.
        if(!(top && (fs->fs_type == FS_FAT12 || fs->fs_type == FS_FAT16))) used += dir_clusters(fs, bytes);
    };
    count(dirfd, is_root);
    while(!pending.empty()) {
        // Moved out before the pop, since count() pushes to `pending` and may reallocate it.
        Pending next = std::move(pending.back());
        pending.pop_back();
        UniqueFd sub(::openat(next.parent->get(), next.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Dropped before descending, so the parent's descriptor isn't held through the count once
        // its last subfolder is open.
        next.parent.reset();
        if(sub.valid()) count(sub.get(), false);
    }
    return used;
}

// Removes everything inside `dirfd`, hidden entries and links included, but leaves that folder
// itself. After a failure it carries on with the rest and returns false at the end.
bool host_clear(int dirfd) {
    // Depth first without recursion, as the count above: one frame a level on the heap, not on the stack.
    struct Frame {
        // The descriptor to work with. In the first frame it is the caller's and `own` stays
        // empty; in the others it equals `own`.
        int fd = -1;
        UniqueFd own;
        std::vector<std::pair<std::string, unsigned char>> entries;
        // Index of the next entry to handle. While a child frame is on top, next - 1 is that
        // child's entry in its parent, which is how the emptied folder is found for removal.
        size_t next = 0;
    };
    // Reads the complete listing before anything in the folder is deleted, so removals cannot
    // disturb the iteration.
    auto list = [](Frame& frame) {
        return host_for_each(frame.fd, [&](const char* entry, unsigned char type) {
            frame.entries.emplace_back(entry, host_entry_type(frame.fd, entry, type));
            return true;
        });
    };
    std::vector<Frame> frames(1);
    frames[0].fd = dirfd;
    if(!list(frames[0])) return false;
    bool ok = true;
    while(!frames.empty()) {
        Frame& frame = frames.back();
        if(frame.next == frame.entries.size()) {
            frames.pop_back();
            // The folder just emptied goes from its parent.
            if(!frames.empty()) {
                const Frame& parent = frames.back();
                if(::unlinkat(parent.fd, parent.entries[parent.next - 1].first.c_str(), AT_REMOVEDIR) != 0) ok = false;
            }
            continue;
        }
        const auto& [entry, type] = frame.entries[frame.next++];
        // unlinkat removes a link itself, not its target.
        if(type != DT_DIR) {
            if(::unlinkat(frame.fd, entry.c_str(), 0) != 0) ok = false;
            continue;
        }
        Frame child;
        child.own.reset(::openat(frame.fd, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        child.fd = child.own.get();
        // A child that failed to open or list is pushed all the same: its frame is popped in turn
        // and the removal is still tried, which succeeds if the folder is empty.
        if(!child.own.valid() || !list(child)) ok = false;
        // `frame` is not used past here: the push may move it.
        frames.push_back(std::move(child));
    }
    return ok;
}

// Replaces `name` with a fresh copy of the file open as `fd`, so other hard links keep the old
// data. Returns a read-write descriptor of the copy, owned by the caller, or -1; `fd` is left open
// either way.
int host_break_link(int dirfd, const std::string& name, int fd) {
    struct stat st;
    if(::fstat(fd, &st) != 0) return -1;
    static unsigned counter;
    std::string temporary;
    UniqueFd copy;
    for(int attempt = 0; attempt < 100 && !copy.valid(); attempt++) {
        // Formatted into a buffer: GCC 12 at -O3 warns falsely about overlap in string additions.
        char text[300];
        // The name is cut to 200 bytes so that the suffix still fits the usual 255-byte limit for
        // a file name.
        std::snprintf(text, sizeof(text), ".%.200s.copy%d-%u", name.c_str(), int(::getpid()), ++counter);
        temporary = text;
        copy.reset(::openat(dirfd, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Only a name already taken is worth another attempt with the next counter value.
        if(!copy.valid() && errno != EEXIST) return -1;
    }
    if(!copy.valid()) return -1;
    bool ok = true;
    char buffer[65536];
    for(off_t at = 0; ok;) {
        const ssize_t got = ::pread(fd, buffer, sizeof(buffer), at);
        if(got < 0 && errno == EINTR) continue;
        if(got <= 0) {
            ok = got == 0;
            break;
        }
        for(ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::pwrite(copy.get(), buffer + done, static_cast<size_t>(got - done), at + done);
            if(put < 0 && errno == EINTR) continue;
            // A write of 0 bytes counts as failure, otherwise this loop could spin forever.
            ok = put > 0;
            if(ok) done += put;
        }
        at += got;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // The order matters: times are set after the data, since writing changes them, and the rename
    // comes last, so `name` refers to either the old file or the finished copy.
    ok = ok && ::fchmod(copy.get(), st.st_mode & 07777) == 0 && ::futimens(copy.get(), times) == 0 &&
         ::renameat(dirfd, temporary.c_str(), dirfd, name.c_str()) == 0;
    if(!ok) {
        ::unlinkat(dirfd, temporary.c_str(), 0);
        return -1;
    }
    return copy.release();
}

bool host_mkdirs(const std::string& path) {
    if(path.empty()) return false;
    // Starting at 1 skips a leading slash, which would give an empty prefix. "/a/b" creates "/a",
    // then "/a/b".
    for(size_t at = 1;; at++) {
        at = path.find('/', at);
        std::string prefix = path.substr(0, at);
        if(::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if(at == std::string::npos) break;
    }
    // EEXIST is also reported for a plain file, so the final path must prove to be a folder.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Packs UTC time into FAT fields, clamped to 1980-01-01 through 2107-12-31 23:59:58. Seconds are
// stored halved, so odd ones round down: 2024-03-15 10:30:45 gives date 0x586F and a time that
// reads back as 10:30:44.
void fattime_to_filinfo(time_t t, WORD* fdate, WORD* ftime) {
    struct tm tm;
    if(::gmtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < 1980) {
        *fdate = (1 << 5) | 1;
        *ftime = 0;
        return;
    }
    if(tm.tm_year + 1900 > 2107) {
        *fdate = (127 << 9) | (12 << 5) | 31;
        *ftime = (23 << 11) | (59 << 5) | 29;
        return;
    }
    *fdate = static_cast<WORD>(((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *ftime = static_cast<WORD>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Reverse of the above, also in UTC, with date in the high 16 bits and time in the low 16. Fields
// out of range are clamped, so 0 becomes 1980-01-01 00:00:00.
struct timespec fattime_to_timespec(DWORD fattime) {
    const auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    struct tm tm = {};
    tm.tm_year = static_cast<int>(fattime >> 25) + 80;
    tm.tm_mon = clamp(static_cast<int>((fattime >> 21) & 15), 1, 12) - 1;
    // The day isn't checked against the month; timegm carries any excess over, so 30 February 2023
    // becomes 2 March.
    tm.tm_mday = clamp(static_cast<int>((fattime >> 16) & 31), 1, 31);
    tm.tm_hour = clamp(static_cast<int>((fattime >> 11) & 31), 0, 23);
    tm.tm_min = clamp(static_cast<int>((fattime >> 5) & 63), 0, 59);
    tm.tm_sec = clamp(static_cast<int>((fattime & 31) * 2), 0, 59);
    struct timespec ts = {};
    ts.tv_sec = ::timegm(&tm);
    return ts;
}

void host_fill_info(const char* name, const struct stat& st, FILINFO* fno) {
    const bool dir = S_ISDIR(st.st_mode);
    fno->fsize = dir ? 0 : static_cast<FSIZE_t>(st.st_size);
    fno->fattrib = dir ? AM_DIR : AM_ARC;
    // Read-only follows the owner's write bit alone.
    if(!(st.st_mode & S_IWUSR)) fno->fattrib |= AM_RDO;
    fattime_to_filinfo(st.st_mtim.tv_sec, &fno->fdate, &fno->ftime);
    // strncpy adds no terminator when the name fills the buffer, hence the explicit one after it.
    std::strncpy(fno->fname, name, FF_LFN_BUF);
    fno->fname[FF_LFN_BUF] = 0;
}

} // namespace fatfs
