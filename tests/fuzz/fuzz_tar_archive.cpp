// A tar archive on the card, as a person or an update bundle brings it, unpacked by the archive layer. Byte 0
// picks how it is opened (plain, gzip, heatshrink, or told apart by its first bytes); the rest is the archive
// file. Whatever it holds, the unpacking writes only under its destination folder: the rest of both
// partitions is as it was. The destination and the archive are removed after each input.

#include "fuzz_board.h"
#include "fuzz_storage_tree.h"

#include <toolbox/tar/tar_archive.h>

#include <cstdlib>

namespace {

const char* const kArchive = "/ext/fuzz_input.tar";
const char* const kDestination = "/ext/fuzz_out";

std::set<std::string> outside(Storage* storage) {
    std::set<std::string> tree;
    fuzz::storage_tree(storage, "/int", tree);
    fuzz::storage_tree(storage, "/ext", tree);
    tree.erase(kArchive);
    for(auto it = tree.begin(); it != tree.end();) {
        it = it->rfind(std::string(kDestination) + "/", 0) == 0 ? tree.erase(it) : std::next(it);
    }
    return tree;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if(size < 1) return 0;
    const TarOpenMode modes[] = {TarOpenModeRead, TarOpenModeReadGzip, TarOpenModeReadHeatshrink, TarOpenModeReadAuto};
    TarOpenMode mode = modes[data[0] % 4];
    fuzz::run_with_storage([&](Storage* storage) {
        static const std::set<std::string> before = outside(storage);
        if(!storage_simply_write_entire_file(storage, kArchive, data + 1, size - 1) && size > 1) std::abort();
        TarArchive* archive = tar_archive_alloc(storage);
        if(tar_archive_open(archive, kArchive, mode)) tar_archive_unpack_to(archive, kDestination, nullptr);
        tar_archive_free(archive);
        if(outside(storage) != before) std::abort(); // written outside the destination
        storage_simply_remove_recursive(storage, kDestination);
        storage_simply_remove(storage, kArchive);
    });
    return 0;
}
