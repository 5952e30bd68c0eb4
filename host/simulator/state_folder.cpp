#include "state_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim_host {

namespace {

// The lock's descriptor survives the re-execution of a reset: the new program finds it here instead of
// locking the folder against itself.
constexpr const char* kLockVariable = "VELMORA_SIM_LOCK_FD";
constexpr size_t kLockRecordSize = 16; // the owner's process number, then newlines

std::string cause(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool make_folder(const std::string& path, std::string& error) {
    std::string partial;
    for(size_t i = 0; i <= path.size(); i++) {
        if((i == path.size() || path[i] == '/') && !partial.empty() && mkdir(partial.c_str(), 0755) != 0 &&
           errno != EEXIST) {
            error = cause("cannot create the state folder", partial);
            return false;
        }
        if(i < path.size()) partial += path[i];
    }
    struct stat info;
    if(stat(path.c_str(), &info) != 0) {
        error = cause("cannot use the state folder", path);
        return false;
    }
    if(!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        error = cause("cannot use the state folder", path);
        return false;
    }
    return true;
}

// The descriptor handed down by the program before the reset, when it is this folder's lock file.
int inherited_lock(const std::string& path) {
    const char* text = std::getenv(kLockVariable);
    if(!text) return -1;
    const int fd = std::atoi(text);
    struct stat held, file;
    if(fd < 0 || fstat(fd, &held) != 0 || stat(path.c_str(), &file) != 0 || held.st_dev != file.st_dev ||
       held.st_ino != file.st_ino) {
        return -1;
    }
    return fd;
}

bool take_lock(const std::string& folder, std::string& error) {
    const std::string path = folder + "/lock";
    int fd = inherited_lock(path);
    if(fd < 0) fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if(fd < 0) {
        error = cause("cannot create", path);
        return false;
    }
    if(flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        char owner[32] = {};
        const ssize_t got = pread(fd, owner, sizeof(owner) - 1, 0);
        close(fd);
        if(!busy) {
            error = cause("cannot lock", path);
            return false;
        }
        error = "the state folder " + folder + " is in use by another simulator";
        if(got > 0) error += " (process " + std::string(owner, strcspn(owner, "\n")) + ")";
        error += "; stop it or give another --state";
        return false;
    }
    // A fixed width, so the file is never cut: truncating a file written moments ago waits for the disk (the
    // filesystem flushes the old contents first), milliseconds at every start.
    std::string pid = std::to_string(getpid()) + "\n";
    pid.resize(kLockRecordSize, '\n');
    struct stat info;
    if(pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size()) || fstat(fd, &info) != 0 ||
       (info.st_size > off_t(pid.size()) && ftruncate(fd, off_t(pid.size())) != 0)) {
        error = cause("cannot write", path);
        close(fd);
        return false;
    }
    setenv(kLockVariable, std::to_string(fd).c_str(), 1);
    return true;
}

bool check_writable(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if(fd < 0) {
        error = cause("cannot open", path);
        return false;
    }
    close(fd);
    return true;
}

} // namespace

bool state_folder_prepare(const std::string& folder, std::string& error) {
    if(!make_folder(folder, error) || !take_lock(folder, error)) return false;
    for(const char* name : {"bkpsram.bin", "otp.bin", "rtc.bin"}) {
        if(!check_writable(folder + "/" + name, error)) return false;
    }
    return true;
}

} // namespace sim_host
