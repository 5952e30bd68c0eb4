// Directory walks (order, filters, recursion, one handle) and temporary files on the storage service.

#include <storage_board.h>

#include <storage_utils/dir_walk.h>
#include <storage_utils/temp_file.h>

#include <fstream>
#include <vector>

namespace {

class Walk : public board_test::StorageBoard {};

// One row of the table: how the walk is set up, and the exact paths it must give, relative to
// /ext/t, with a trailing slash on folders.
struct WalkCase {
    const char* name;
    bool recursive;
    DirWalkFilterCb filter;
    std::vector<std::string> expected;
};

class WalkOrder : public Walk, public ::testing::WithParamInterface<WalkCase> {};

// Returning false keeps an entry out of the results but doesn't stop the walk from entering it:
// with this filter a/b/ is missing from the expected list while a/b/c/ and a/b/c/f are in it.
bool hide_b(const char* name, FileInfo*, void*) {
    return strcmp(name, "b") != 0;
}

TEST_P(WalkOrder, ListsTheTreeInPreOrder) {
    const WalkCase& c = GetParam();
    attach();
    // The tree is laid out on the host side before the boot; the same place is then walked as
    // /ext/t.
    std::filesystem::create_directories(host_path(2, "t/a/b/c"));
    std::ofstream(host_path(2, "t/a/b/c/f")) << "f";
    std::ofstream(host_path(2, "t/a/z")) << "z";
    std::ofstream(host_path(2, "t/y")) << "y";
    std::filesystem::create_directories(host_path(2, "t/e"));
    boot([&](Storage* storage) {
        DirWalk* walk = dir_walk_alloc(storage);
        dir_walk_set_recursive(walk, c.recursive);
        dir_walk_set_filter_cb(walk, c.filter, nullptr);
        ASSERT_TRUE(dir_walk_open(walk, "/ext/t"));
        TekoString* path = teko_string_alloc();
        FileInfo info;
        std::vector<std::string> seen;
        DirWalkResult result;
        // The loop stops on any result but DirWalkOK, so the check after it is needed to tell a
        // finished walk from a failed one.
        while((result = dir_walk_read(walk, path, &info)) == DirWalkOK) {
            // The prefix "/ext/t/" is seven characters long, so "/ext/t/a/b" is recorded as "a/b/"
            // once the folder slash is added.
            seen.push_back(std::string(teko_string_get_cstr(path)).substr(7) + (file_info_is_dir(&info) ? "/" : ""));
        }
        EXPECT_EQ(result, DirWalkLast);
        // Vectors compare by position, so the right entries in the wrong order fail too.
        EXPECT_EQ(seen, c.expected);
        // One handle: the folders are free for others meanwhile.
        dir_walk_close(walk);
        // The closed walk is opened again on an empty folder, where the very first read must
        // already report the end. The file info is optional here.
        ASSERT_TRUE(dir_walk_open(walk, "/ext/t/e"));
        EXPECT_EQ(dir_walk_read(walk, path, nullptr), DirWalkLast);
        teko_string_free(path);
        dir_walk_free(walk);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Table, WalkOrder,
    ::testing::Values(WalkCase{"Recursive", true, nullptr, {"a/", "a/b/", "a/b/c/", "a/b/c/f", "a/z", "e/", "y"}},
                      WalkCase{"FoldersOnly", true, dir_walk_is_dir_callback, {"a/", "a/b/", "a/b/c/", "e/"}},
                      WalkCase{
                          "HiddenFolderIsStillWalked", true, hide_b, {"a/", "a/b/c/", "a/b/c/f", "a/z", "e/", "y"}},
                      WalkCase{"FirstLevel", false, nullptr, {"a/", "e/", "y"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Walk, MissingFolderIsAnError) {
    attach();
    boot([](Storage* storage) {
        DirWalk* walk = dir_walk_alloc(storage);
        EXPECT_FALSE(dir_walk_open(walk, "/ext/none"));
        // After a failed open the walk can still be read, closed and freed; the read reports an
        // error and not an empty folder.
        EXPECT_EQ(dir_walk_read(walk, nullptr, nullptr), DirWalkError);
        EXPECT_EQ(dir_walk_get_error(walk), FSE_INVALID_PARAMETER);
        dir_walk_close(walk);
        dir_walk_free(walk);
    });
}

TEST_F(Walk, TempFileMakesItsFolderAndIsRemovedOnlyOnRequest) {
    attach();
    boot([](Storage* storage) {
        TempFile* temp = temp_file_alloc(storage);
        EXPECT_TRUE(temp_file_remove(temp)); // nothing created yet
        EXPECT_FALSE(temp_file_write(temp, "x", 1));
        // Neither /ext/a nor /ext/a/b exists yet, so the create has to make both levels.
        ASSERT_TRUE(temp_file_create(temp, "/ext/a/b/c.tmp"));
        EXPECT_TRUE(temp_file_write(temp, "abc", 3));
        EXPECT_TRUE(storage_dir_exists(storage, "/ext/a/b"));
        // In use: another create of the same path fails at once.
        TempFile* other = temp_file_alloc(storage);
        EXPECT_FALSE(temp_file_create(other, "/ext/a/b/c.tmp"));
        temp_file_free(other);
        EXPECT_TRUE(temp_file_remove(temp));
        EXPECT_FALSE(storage_common_exists(storage, "/ext/a/b/c.tmp"));
        // Removing twice succeeds, because having no file left to remove counts as success.
        EXPECT_TRUE(temp_file_remove(temp));
        // The same object takes a new path after a removal. Freeing it without a removal must
        // leave that file on the card.
        ASSERT_TRUE(temp_file_create(temp, "/ext/kept.tmp"));
        EXPECT_TRUE(temp_file_write(temp, "k", 1));
        temp_file_free(temp);
        EXPECT_TRUE(storage_file_exists(storage, "/ext/kept.tmp"));
    });
}

} // namespace
