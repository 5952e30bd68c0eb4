#include "storage_cli.h"

#include <power.h>
#include <storage.h>

#include <cli/cli.h>
#include <containers/pipe.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <core/teko_string.h>
#include <storage_utils/dir_walk.h>
#include <teko_hal_nvm.h>
#include <toolbox/file_hash/file_hash.h>
#include <toolbox/tar/tar_archive.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kCtrlC = 0x03;

struct Subcommand {
    const char* command;
    const char* help;
    void (*impl)(PipeSide* pipe, Storage* storage, const std::string& path, TekoString* args);
    bool (*visible)();
};

void print_usage();

void print_error(FS_Error error) {
    printf("Storage error: %s\r\n", storage_error_get_desc(error));
}

void print_entry(bool directory, const char* name, uint64_t size) {
    if(directory) {
        printf("\t[D] %s\r\n", name);
    } else {
        printf("\t[F] %s %lub\r\n", name, (unsigned long)(uint32_t)size);
    }
}

void cmd_list(PipeSide*, Storage* storage, const std::string& path, TekoString*) {
    if(path == "/") {
        printf("\t[D] bkp\r\n\t[D] ext\r\n");
        return;
    }
    File* dir = storage_file_alloc(storage);
    if(storage_dir_open(dir, path.c_str())) {
        FileInfo info;
        char name[256];
        bool any = false;
        while(storage_dir_read(dir, &info, name, sizeof(name))) {
            any = true;
            print_entry(file_info_is_dir(&info), name, info.size);
        }
        if(!any) printf("\tEmpty\r\n");
    } else {
        print_error(storage_file_get_error(dir));
    }
    storage_dir_close(dir);
    storage_file_free(dir);
}

void tree_of(Storage* storage, const char* path) {
    DirWalk* walk = dir_walk_alloc(storage);
    dir_walk_set_recursive(walk, true);
    if(dir_walk_open(walk, path)) {
        TekoString* name = teko_string_alloc();
        FileInfo info;
        bool any = false;
        DirWalkResult result;
        while((result = dir_walk_read(walk, name, &info)) == DirWalkOK) {
            any = true;
            print_entry(file_info_is_dir(&info), teko_string_get_cstr(name), info.size);
        }
        if(result == DirWalkError) {
            print_error(dir_walk_get_error(walk));
        } else if(!any) {
            printf("\tEmpty\r\n");
        }
        teko_string_free(name);
    } else {
        print_error(dir_walk_get_error(walk));
    }
    dir_walk_close(walk);
    dir_walk_free(walk);
}

void cmd_tree(PipeSide*, Storage* storage, const std::string& path, TekoString*) {
    if(path == "/") {
        printf("\t[D] bkp\r\n");
        tree_of(storage, "/bkp");
        printf("\t[D] ext\r\n");
        tree_of(storage, "/ext");
        return;
    }
    tree_of(storage, path.c_str());
}

void cmd_stat(PipeSide*, Storage* storage, const std::string& path, TekoString*) {
    if(path == "/") {
        printf("Storage\r\n");
        return;
    }
    if(path == "/ext" || path == "/bkp") {
        uint64_t total = 0, free_bytes = 0;
        bool read_only = false;
        FS_Error error = storage_common_fs_info(storage, path.c_str(), &total, &free_bytes, &read_only);
        if(error != FSE_OK) {
            print_error(error);
        } else {
            printf("Storage%s, %luKiB total, %luKiB free\r\n", read_only ? ", read-only" : "",
                   (unsigned long)(total / 1024), (unsigned long)(free_bytes / 1024));
        }
        return;
    }
    FileInfo info;
    FS_Error error = storage_common_stat(storage, path.c_str(), &info);
    if(error != FSE_OK) {
        print_error(error);
    } else if(file_info_is_dir(&info)) {
        printf("Directory\r\n");
    } else {
        printf("File, size: %lub\r\n", (unsigned long)(uint32_t)info.size);
    }
}

void cmd_info(PipeSide*, Storage* storage, const std::string& path, TekoString*) {
    SDInfo info;
    FS_Error error = storage_sd_info(storage, path.c_str(), &info);
    if(error != FSE_OK) {
        print_error(error);
        return;
    }
    printf("Label: %s\r\nType: %s\r\nTotal: %luKiB\r\nFree: %luKiB\r\nUsed: %luKiB\r\n"
           "ID: %02x%s %s v%i.%i\r\nSN: %04lx %02i/%i\r\n",
           info.label, sd_api_get_fs_type_text(SDFsType(info.fs_type)), (unsigned long)info.kb_total,
           (unsigned long)info.kb_free, (unsigned long)(info.kb_total - info.kb_free), info.manufacturer_id,
           info.oem_id, info.product_name, info.product_revision_major, info.product_revision_minor,
           (unsigned long)info.product_serial_number, info.manufacturing_month, info.manufacturing_year);
}

void cmd_read(PipeSide*, Storage* storage, const std::string& path, TekoString*) {
    File* file = storage_file_alloc(storage);
    if(storage_file_open(file, path.c_str(), FSAM_READ, FSOM_OPEN_EXISTING)) {
        printf("Size: %lu\r\n", (unsigned long)(uint32_t)storage_file_size(file));
        char buffer[128];
        size_t n;
        while((n = storage_file_read(file, buffer, sizeof(buffer))) > 0) {
            for(size_t i = 0; i < n; i++) putchar(buffer[i]);
        }
        printf("\r\n");
    } else {
        print_error(storage_file_get_error(file));
    }
    storage_file_close(file);
    storage_file_free(file);
}

// Decimal digits only, up to the 32-bit limit: the integer reader would take "010" as octal and stop at 2^31.
bool parse_count(TekoString* args, unsigned long* out) {
    TekoString* word = teko_string_alloc();
    bool ok = args_read_string_and_trim(args, word);
    const char* text = teko_string_get_cstr(word);
    const size_t length = teko_string_size(word);
    ok = ok && length <= 10 && std::strspn(text, "0123456789") == length;
    unsigned long long value = ok ? std::strtoull(text, nullptr, 10) : 0;
    teko_string_free(word);
    if(!ok || value > UINT32_MAX) return false;
    *out = (unsigned long)value;
    return true;
}

void cmd_read_chunks(PipeSide* pipe, Storage* storage, const std::string& path, TekoString* args) {
    unsigned long block = 0;
    if(!parse_count(args, &block)) {
        print_usage();
        return;
    }
    // The block is one allocation of the size the operator names: too big a block would exhaust the heap.
    if(block > STORAGE_CLI_READ_CHUNK_MAX) {
        printf("Block size must be at most %u bytes\r\n", STORAGE_CLI_READ_CHUNK_MAX);
        return;
    }
    File* file = storage_file_alloc(storage);
    if(storage_file_open(file, path.c_str(), FSAM_READ, FSOM_OPEN_EXISTING)) {
        uint64_t left = storage_file_size(file);
        printf("Size: %llu\r\n", (unsigned long long)left);
        if(block > 0) {
            auto* buffer = static_cast<char*>(std::malloc(block));
            while(left > 0) {
                printf("\r\nReady?\r\n");
                fflush(stdout);
                char go;
                if(pipe_receive(pipe, &go, 1) != 1) break;
                size_t n = storage_file_read(file, buffer, block);
                if(n == 0) break;
                for(size_t i = 0; i < n; i++) putchar(buffer[i]);
                left -= n < left ? n : left;
            }
            std::free(buffer);
        }
        printf("\r\n");
    } else {
        print_error(storage_file_get_error(file));
    }
    storage_file_close(file);
    storage_file_free(file);
}

void cmd_write(PipeSide* pipe, Storage* storage, const std::string& path, TekoString*) {
    File* file = storage_file_alloc(storage);
    if(storage_file_open(file, path.c_str(), FSAM_WRITE, FSOM_OPEN_APPEND)) {
        printf("Just write your text data. New line by Ctrl+Enter, exit by Ctrl+C.\r\n");
        fflush(stdout);
        char buffer[512];
        size_t used = 0;
        for(;;) {
            char c;
            if(pipe_receive(pipe, &c, 1) != 1) break; // the other side went: nothing more is written
            if(c == kCtrlC) {
                if(used > 0 && storage_file_write(file, buffer, used) != used) {
                    print_error(storage_file_get_error(file));
                }
                break;
            }
            buffer[used++] = c;
            putchar(c);
            fflush(stdout);
            if(used == sizeof(buffer)) {
                if(storage_file_write(file, buffer, used) != used) {
                    print_error(storage_file_get_error(file));
                    break;
                }
                used = 0;
            }
        }
        printf("\r\n");
    } else {
        print_error(storage_file_get_error(file));
    }
    storage_file_close(file);
    storage_file_free(file);
}

void cmd_write_chunk(PipeSide* pipe, Storage* storage, const std::string& path, TekoString* args) {
    unsigned long count = 0;
    if(!parse_count(args, &count)) {
        print_usage();
        return;
    }
    File* file = storage_file_alloc(storage);
    if(storage_file_open(file, path.c_str(), FSAM_WRITE, FSOM_OPEN_APPEND)) {
        printf("Ready\r\n");
        fflush(stdout);
        char buffer[1024];
        unsigned long left = count;
        while(left > 0) {
            size_t want = left < sizeof(buffer) ? left : sizeof(buffer);
            size_t got = pipe_receive(pipe, buffer, want);
            if(got > 0 && storage_file_write(file, buffer, got) != got) {
                print_error(storage_file_get_error(file));
                break;
            }
            left -= got;
            if(got < want) {
                // The sender went before the announced count: say so instead of ending as if all arrived.
                printf("Error: %lu of %lu bytes received\r\n", count - left, count);
                TEKO_LOG_W("StorageCli", "write_chunk %s: %lu of %lu bytes received", path.c_str(), count - left,
                           count);
                break;
            }
        }
    } else {
        print_error(storage_file_get_error(file));
    }
    storage_file_close(file);
    storage_file_free(file);
}

void two_paths(Storage* storage, const std::string& path, TekoString* args,
               FS_Error (*operation)(Storage*, const char*, const char*)) {
    TekoString* target = teko_string_alloc();
    if(!args_read_probably_quoted_string_and_trim(args, target)) {
        print_usage();
    } else {
        FS_Error error = operation(storage, path.c_str(), teko_string_get_cstr(target));
        if(error != FSE_OK) print_error(error);
    }
    teko_string_free(target);
}

void cmd_copy(PipeSide*, Storage* storage, const std::string& path, TekoString* args) {
    two_paths(storage, path, args, storage_common_copy);
}

void cmd_rename(PipeSide*, Storage* storage, const std::string& path, TekoString* args) {
    two_paths(storage, path, args, storage_common_rename);
}

void cmd_remove(PipeSide*, Storage* storage, const std::string& path, TekoString*) {
    FS_Error error = storage_common_remove(storage, path.c_str());
    if(error != FSE_OK) print_error(error);
}

void cmd_mkdir(PipeSide*, Storage* storage, const std::string& path, TekoString*) {
    FS_Error error = storage_common_mkdir(storage, path.c_str());
    if(error != FSE_OK) print_error(error);
}

void cmd_timestamp(PipeSide*, Storage* storage, const std::string& path, TekoString*) {
    uint32_t timestamp = 0;
    if(storage_common_timestamp(storage, path.c_str(), &timestamp) == FSE_OK) {
        printf("Timestamp %lu\r\n", (unsigned long)timestamp);
    } else {
        printf("Invalid arguments\r\n");
    }
}

void cmd_md5(PipeSide*, Storage* storage, const std::string& path, TekoString*) {
    File* file = storage_file_alloc(storage);
    TekoString* hash = teko_string_alloc();
    FS_Error error = FSE_OK;
    if(md5_string_calc_file(file, path.c_str(), hash, &error)) {
        printf("%s\r\n", teko_string_get_cstr(hash));
    } else {
        print_error(error);
    }
    teko_string_free(hash);
    storage_file_free(file);
}

// After the entry is on the card, so only what was written is listed.
void print_unpacked(const char* name, bool is_directory, void*) {
    printf("\t%s %s\r\n", is_directory ? "D" : "F", name);
}

bool interrupted(void* context) {
    return cli_is_pipe_broken_or_is_etx_next_char(static_cast<PipeSide*>(context));
}

void cmd_extract(PipeSide* pipe, Storage* storage, const std::string& path, TekoString* args) {
    TekoString* destination_text = teko_string_alloc();
    if(!args_read_probably_quoted_string_and_trim(args, destination_text)) {
        print_usage();
        teko_string_free(destination_text);
        return;
    }
    const std::string destination(teko_string_get_cstr(destination_text));
    teko_string_free(destination_text);
    TarArchive* archive = tar_archive_alloc(storage);
    if(!tar_archive_open(archive, path.c_str(), TarOpenModeReadAuto)) {
        printf("Failed to open archive\r\n");
    } else if(!storage_simply_mkpath(storage, destination.c_str())) {
        printf("Failed to create output path\r\n");
    } else {
        printf("Unpacking to %s\r\n", destination.c_str());
        tar_archive_set_entry_done_callback(archive, print_unpacked, nullptr);
        tar_archive_set_stop_check(archive, interrupted, pipe);
        uint32_t start = teko_get_tick();
        bool ok = tar_archive_unpack_to(archive, destination.c_str(), nullptr);
        if(tar_archive_was_stopped(archive)) {
            printf("Cancelled\r\n");
        } else {
            printf("Decompression %s in %lu ticks \r\n", ok ? "success" : "failed",
                   (unsigned long)(teko_get_tick() - start));
        }
    }
    tar_archive_free(archive);
}

// Waits for y or n from the pipe; false for no or a broken pipe (which prints nothing).
bool confirmed(PipeSide* pipe) {
    for(;;) {
        char c;
        if(pipe_receive(pipe, &c, 1) != 1) return false;
        if(c == 'y' || c == 'Y') return true;
        if(c == 'n' || c == 'N') {
            printf("Cancelled.\r\n");
            return false;
        }
    }
}

void cmd_format(PipeSide* pipe, Storage* storage, const std::string& path, TekoString*) {
    printf("Formatting \"%s\", All data will be lost! Are you sure (y/n)?\r\n", path.c_str());
    fflush(stdout);
    if(!confirmed(pipe)) return;
    printf("Formatting, please wait...\r\n");
    fflush(stdout);
    FS_Error error = storage_sd_format(storage, path.c_str());
    if(error != FSE_OK) {
        print_error(error);
    } else {
        printf("Partition was successfully formatted.\r\n");
    }
}

void cmd_mkfs(PipeSide* pipe, Storage* storage, const std::string& path, TekoString*) {
    printf("Creating filesystem on \"%s\". All data will be lost and device will be rebooted! Are you sure "
           "(y/n)?\r\n",
           path.c_str());
    fflush(stdout);
    if(!confirmed(pipe)) return;
    printf("Creating filesystem, please wait...\r\n");
    fflush(stdout);
    FS_Error error = storage_sd_make_filesystem(storage, path.c_str());
    if(error != FSE_OK) {
        print_error(error);
        return;
    }
    printf("Filesystem was successfully created.\r\n");
    teko_hal_nvm_reset();
    printf("Rebooting...\r\n");
    fflush(stdout);
    teko_delay_ms(100);
    auto* power = static_cast<Power*>(teko_record_open(RECORD_POWER));
    power_reboot(power, PowerRebootNormal);
    teko_record_close(RECORD_POWER);
}

bool visible_always() {
    return true;
}

bool visible_debug() {
    return teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug);
}

const Subcommand kSubcommands[] = {
    {"write_chunk", "read data from cli and append it to file, <args> should contain how many bytes you want to write",
     cmd_write_chunk, visible_always},
    {"read_chunks",
     "read data from file and print file size and content to cli, <args> should contain how many bytes you "
     "want to "
     "read in block",
     cmd_read_chunks, visible_always},
    {"list", "list files and dirs", cmd_list, visible_always},
    {"md5", "md5 hash of the file", cmd_md5, visible_always},
    {"stat", "info about file or dir", cmd_stat, visible_always},
    {"info", "get FS info", cmd_info, visible_always},
    {"tree", "list files and dirs, recursive", cmd_tree, visible_always},
    {"read", "read text from file and print file size and content to cli", cmd_read, visible_always},
    {"write", "read text from cli and append it to file, stops by ctrl+c", cmd_write, visible_always},
    {"copy", "copy file to new file, <args> must contain new path", cmd_copy, visible_always},
    {"remove", "delete the file or directory", cmd_remove, visible_always},
    {"rename", "move file to new file, <args> must contain new path", cmd_rename, visible_always},
    {"mkdir", "creates a new directory", cmd_mkdir, visible_always},
    {"timestamp", "last modification timestamp", cmd_timestamp, visible_always},
    {"extract", "extract tar archive to destination", cmd_extract, visible_always},
    {"format", "format filesystem on specified partition", cmd_format, visible_always},
    {"mkfs", "create filesystem, path must be \"/\"", cmd_mkfs, visible_debug},
};

void print_usage() {
    printf("Usage:\r\n");
    printf("storage <cmd> <path> <args>\r\n");
    printf("The path must start with /bkp or /ext\r\n");
    printf("Cmd list:\r\n");
    for(const Subcommand& row : kSubcommands) {
        if(!row.visible()) continue;
        printf("\t%s%s - %s\r\n", row.command, std::strlen(row.command) <= 8 ? "\t\t" : "\t", row.help);
    }
}

} // namespace

extern "C" void storage_command(PipeSide* pipe, TekoString* args, void*) {
    TekoString* command = teko_string_alloc();
    TekoString* path = teko_string_alloc();
    const Subcommand* found = nullptr;
    if(args_read_string_and_trim(args, command) && args_read_probably_quoted_string_and_trim(args, path)) {
        for(const Subcommand& row : kSubcommands) {
            if(row.visible() && teko_string_equal_str(command, row.command)) {
                found = &row;
                break;
            }
        }
    }
    if(found) {
        auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
        found->impl(pipe, storage, teko_string_get_cstr(path), args);
        teko_record_close(RECORD_STORAGE);
    } else {
        print_usage();
    }
    teko_string_free(path);
    teko_string_free(command);
}
