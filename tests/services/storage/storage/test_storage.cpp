// The storage service through its client API, on the card model with the factory layout: requests and their
// errors, aliases per application, paths in use, the read-only backup, naming, a full volume, composite
// operations.

#include <storage_board.h>

#include <core/teko_string.h>

#include <fstream>
#include <thread>
#include <vector>

namespace {

using board_test::StorageBoard;

// Adds nothing to the board fixture. The tests call attach() themselves, since some have to change
// config_ before the card is made.
class StorageApi : public StorageBoard {};

// A missing file reads as "", so a comparison with "" alone doesn't show that the file exists.
std::string read_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(StorageApi, FreshCardMountsBothVolumesAndTheBackupReadOnly) {
    attach();
    // Starts before the boot, so that the mount messages are caught too.
    sim_test::LogCapture log;
    boot([](Storage* storage) {
        EXPECT_EQ(storage_sd_status(storage, "/ext"), FSE_OK);
        EXPECT_EQ(storage_sd_status(storage, "/bkp"), FSE_OK);
        // Starts false, and the backup has to turn it true. The second call then has to turn it
        // back to false for "/ext", so neither check can pass on a value left over.
        bool ro = false;
        uint64_t total = 0;
        uint64_t free_space = 0;
        ASSERT_EQ(storage_common_fs_info(storage, "/bkp", &total, &free_space, &ro), FSE_OK);
        EXPECT_TRUE(ro);
        // One byte less than 513 MiB (513 * 1048576 = 537919488), the largest backup volume the
        // service accepts; the start-up rows below test both sides of it.
        EXPECT_LE(total, 537919487u);
        ASSERT_EQ(storage_common_fs_info(storage, "/ext", &total, &free_space, &ro), FSE_OK);
        EXPECT_FALSE(ro);
        EXPECT_GT(total, 3000000000u);
        SDInfo info;
        ASSERT_EQ(storage_sd_info(storage, "/ext", &info), FSE_OK);
        EXPECT_STREQ(info.label, "Velmora SD");
        EXPECT_EQ(info.fs_type, FST_EXFAT);
        EXPECT_STREQ(info.product_name, "VM4G1");
        EXPECT_STREQ(info.oem_id, "VL");
        EXPECT_EQ(info.manufacturing_year, 2024);
    });
    EXPECT_EQ(log.text().find("[E]"), std::string::npos) << log.text();
}

// Puts a file on the card from the host's side, creating the folders above it and replacing an
// older file. This gets past the service's rules, so it can also fill the read-only backup. Binary
// mode keeps the bytes as given, and an empty text still creates the file.
void write_host(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Partition 2 begins on the next 1 MiB boundary after partition 1.
constexpr uint32_t kBackupStart = 2048;
// In sectors of 512 bytes: 257 MiB into the card and 256 MiB after the backup's start. The
// full-volume test also uses it to size a card with a very small "/ext".
constexpr uint32_t kExtStart = 526336;

// Wipes one sector beneath the file system. On a partition's first sector this makes the volume
// impossible to mount. A failed assertion here marks the test as failed but returns only from this
// helper.
void zero_sector(uint32_t sector) {
    uint8_t zeros[512] = {};
    ASSERT_TRUE(sim_emmc_raw_write(sector, 1, zeros));
}

// ---- start-up ----

struct StartCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores, and
    // must differ between rows.
    const char* name;
    // Changes the card's settings before it is attached; null keeps the fixture's settings.
    std::function<void(SimEmmcConfig*)> config;
    std::function<void()> card; // after attach (null: the factory layout)
    // Texts the log must contain. An empty list is a stricter demand: the log may then hold no
    // error line at all.
    std::vector<const char*> lines;
    FS_Error bkp;
    FS_Error ext;
    uint64_t bkp_total = 0; // the backup volume's size in bytes, when the row checks it
};

class StorageStart : public StorageBoard, public ::testing::WithParamInterface<StartCase> {};

// Boots on the prepared card, then checks each volume's status, that a file can be created on
// "/ext" exactly when that volume is mounted, and what the log said on the way.
TEST_P(StorageStart, GivesItsLogLinesAndMountsWhatIsHealthy) {
    const StartCase& c = GetParam();
    // Has to come before attach(), which makes the card from these settings.
    if(c.config) c.config(&config_);
    // The factory layout is asked for only when the row has no card function. A function that does
    // nothing is not null and so leaves the card blank.
    attach(c.card == nullptr);
    if(c.card) c.card();
    sim_test::LogCapture log;
    boot([&](Storage* storage) {
        EXPECT_EQ(storage_sd_status(storage, "/bkp"), c.bkp);
        EXPECT_EQ(storage_sd_status(storage, "/ext"), c.ext);
        if(c.bkp_total) {
            uint64_t total = 0;
            bool ro = false;
            ASSERT_EQ(storage_common_fs_info(storage, "/bkp", &total, nullptr, &ro), FSE_OK);
            EXPECT_EQ(total, c.bkp_total);
        }
        File* file = storage_file_alloc(storage);
        // The open has to agree with the reported status: it succeeds on a mounted volume and
        // otherwise fails with "not ready", as checked next.
        EXPECT_EQ(storage_file_open(file, "/ext/x", FSAM_WRITE, FSOM_CREATE_ALWAYS), c.ext == FSE_OK);
        if(c.ext != FSE_OK) {
            EXPECT_EQ(storage_file_get_error(file), FSE_NOT_READY);
        }
        storage_file_free(file);
    });
    for(const char* line : c.lines) {
        EXPECT_NE(log.text().find(line), std::string::npos) << line << "\n" << log.text();
    }
    if(c.lines.empty()) {
        EXPECT_EQ(log.text().find("[E]"), std::string::npos) << log.text();
    }
}

// The rows show that the two mounts are not independent. A backup that is damaged or too big
// leaves "/ext" unmounted as well, even though that partition is intact, while a damaged "/ext"
// leaves the backup usable. A failed MMC start is not final either: the SD attempt follows, and
// with an SD card both volumes mount.
INSTANTIATE_TEST_SUITE_P(
    Rows, StorageStart,
    ::testing::Values(
        StartCase{"Factory", nullptr, nullptr, {}, FSE_OK, FSE_OK},
        StartCase{"NoCard",
                  [](SimEmmcConfig* c) { c->kind = SimEmmcKindNone; },
                  [] {},
                  {"MMC init failed, trying SD card", "SD card init failed", "Storage bsp init failed: 1"},
                  FSE_NOT_READY,
                  FSE_NOT_READY},
        StartCase{"SdCardOnly",
                  [](SimEmmcConfig* c) { c->kind = SimEmmcKindSd; },
                  [] { sim_emmc_make_factory_card(); },
                  {"MMC init failed, trying SD card"},
                  FSE_OK,
                  FSE_OK},
        StartCase{"BlankCard", nullptr, [] {}, {"Backup mount failed: not ready"}, FSE_NOT_READY, FSE_NOT_READY},
        StartCase{"BadBackup",
                  nullptr,
                  [] {
                      sim_emmc_make_factory_card();
                      // After the layout is made, since making it would fill this sector again.
                      zero_sector(kBackupStart);
                  },
                  {"Backup mount failed: not ready"},
                  FSE_NOT_READY,
                  FSE_NOT_READY},
        // With 32 KiB clusters, 1051647 sectors hold 16415 clusters (537886720 bytes, the most below the limit);
        // one sector more holds 16416, exactly 513 MiB, one byte over it.
        StartCase{"BackupJustUnderTheLimit",
                  nullptr,
                  [] { ASSERT_TRUE(sim_emmc_make_card_layout(1051647)); },
                  {},
                  FSE_OK,
                  FSE_OK,
                  537886720},
        StartCase{"BackupOneByteOverTheLimit",
                  nullptr,
                  [] { ASSERT_TRUE(sim_emmc_make_card_layout(1051648)); },
                  {"Backup partition is too big, probably old partition table, size: 513MiB"},
                  FSE_NOT_READY,
                  FSE_NOT_READY},
        StartCase{"OversizedBackup",
                  nullptr,
                  [] { sim_emmc_make_card_layout(0x120000); },
                  {"Backup partition is too big, probably old partition table, size: 5"},
                  FSE_NOT_READY,
                  FSE_NOT_READY},
        StartCase{"BadExt",
                  nullptr,
                  [] {
                      sim_emmc_make_factory_card();
                      // Only the second partition's first sector is wiped, so the backup in front
                      // of it still mounts.
                      zero_sector(kExtStart);
                  },
                  {"External mount failed: not ready"},
                  FSE_OK,
                  FSE_NOT_READY}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers two things across boots: a file written through the service is still there, and one
// placed in the host folder while the device is off shows up on the card. The mixed case of
// "DROPPED" also shows that names below a root are matched without regard to case.
TEST_F(StorageApi, SecondBootFindsTheFilesAndAFileDroppedInOnTheHostIsRead) {
    attach();
    boot([](Storage* storage) { ASSERT_TRUE(storage_simply_write_entire_file(storage, "/ext/keep.txt", "kept", 4)); });
    write_host(host_path(2, "dropped/in.txt"), "from the host");
    boot([](Storage* storage) {
        char buffer[32];
        // The count is the file's four bytes without the terminator, which the call puts after
        // them; the string comparison depends on it.
        EXPECT_EQ(storage_simply_read_entire_file(storage, "/ext/keep.txt", buffer, sizeof(buffer)), 4u);
        EXPECT_STREQ(buffer, "kept");
        EXPECT_EQ(storage_simply_read_entire_file(storage, "/ext/DROPPED/in.txt", buffer, sizeof(buffer)), 13u);
        EXPECT_STREQ(buffer, "from the host");
        SDInfo info;
        ASSERT_EQ(storage_sd_info(storage, "/bkp", &info), FSE_OK);
        EXPECT_STREQ(info.label, "Velmora SD");
    });
}

TEST_F(StorageApi, BoardSetUpGivesANewStateFolderTheFactoryCardAndKeepsAnOldOne) {
    // Stands in for attach(): with a new folder the set-up makes the factory card itself, so the
    // boot after it finds "/ext" mounted.
    ASSERT_TRUE(sim_emmc_board_setup(folder_.c_str(), &config_));
    boot([](Storage* storage) { ASSERT_TRUE(storage_simply_write_entire_file(storage, "/ext/mine", "1", 1)); });
    sim_emmc_detach();
    // The same folder again after the detach. It now holds a card's files, and these must be kept
    // rather than replaced by a new factory card.
    ASSERT_TRUE(sim_emmc_board_setup(folder_.c_str(), &config_));
    sim_test::LogCapture log;
    boot([](Storage* storage) { EXPECT_TRUE(storage_file_exists(storage, "/ext/mine")); });
    EXPECT_EQ(log.text().find("[E]"), std::string::npos) << log.text();
    // The same file seen from the host: the second partition is the folder fat/part2 in the state
    // folder.
    EXPECT_EQ(read_host(folder_ + "/fat/part2/mine"), "1");
}

// ---- requests and their errors ----

struct ErrorCase {
    const char* name;
    std::function<FS_Error(Storage*)> call;
    FS_Error expected;
};

// Opens a file and returns only the error the handle is left with. The error is read before the
// handle is freed, as it is kept in the handle. Freeing also closes a file that did open, so the
// rows leave no path in use.
FS_Error open_error(Storage* storage, const char* path, FS_AccessMode access, uint8_t mode) {
    File* file = storage_file_alloc(storage);
    storage_file_open(file, path, access, static_cast<FS_OpenMode>(mode));
    const FS_Error error = storage_file_get_error(file);
    storage_file_free(file);
    return error;
}

class StorageErrors : public StorageBoard, public ::testing::WithParamInterface<ErrorCase> {};

// Gives each row the same start: a file and an empty folder on "/ext" and one file on the backup.
// The row makes its request, and afterwards the backup file must be unchanged, whichever error was
// expected.
TEST_P(StorageErrors, RequestGivesItsError) {
    attach();
    write_host(host_path(2, "present.txt"), "here");
    write_host(host_path(1, "backup.txt"), "safe");
    std::filesystem::create_directories(host_path(2, "folder"));
    boot([&](Storage* storage) { EXPECT_EQ(GetParam().call(storage), GetParam().expected); });
    EXPECT_EQ(read_host(host_path(1, "backup.txt")), "safe");
}

// The rows fix which check answers first. The roots "/ext" and "/bkp" must match exactly,
// including case and the separator after them. "." and ".." are refused, not resolved, so a path
// can't climb out of its root or its alias. On the backup any open that could create or truncate
// is denied, even with read access, while a plain read works.
INSTANTIATE_TEST_SUITE_P(
    Table, StorageErrors,
    ::testing::Values(
        ErrorCase{"OpenMissing",
                  [](Storage* s) { return open_error(s, "/ext/missing", FSAM_READ, FSOM_OPEN_EXISTING); },
                  FSE_NOT_EXIST},
        ErrorCase{"OpenExisting",
                  [](Storage* s) { return open_error(s, "/ext/present.txt", FSAM_READ, FSOM_OPEN_EXISTING); }, FSE_OK},
        ErrorCase{"CreateNewOnExisting",
                  [](Storage* s) { return open_error(s, "/ext/present.txt", FSAM_WRITE, FSOM_CREATE_NEW); }, FSE_EXIST},
        ErrorCase{"OutsideRoots", [](Storage* s) { return open_error(s, "/extra/x", FSAM_READ, FSOM_OPEN_EXISTING); },
                  FSE_INVALID_NAME},
        ErrorCase{"RootsAreCaseSensitive",
                  [](Storage* s) { return open_error(s, "/EXT/present.txt", FSAM_READ, FSOM_OPEN_EXISTING); },
                  FSE_INVALID_NAME},
        ErrorCase{"AliasLettersWithoutSlash",
                  [](Storage* s) { return storage_common_stat(s, "/database.json", nullptr); }, FSE_INVALID_NAME},
        ErrorCase{"DotDotClimbsToBackup",
                  [](Storage* s) { return open_error(s, "/ext/../bkp/backup.txt", FSAM_READ, FSOM_OPEN_EXISTING); },
                  FSE_INVALID_NAME},
        ErrorCase{"DotDotOutOfDataFolder", [](Storage* s) { return storage_common_remove(s, "/data/../other/x"); },
                  FSE_INVALID_NAME},
        ErrorCase{"DotComponent", [](Storage* s) { return storage_common_stat(s, "/ext/./present.txt", nullptr); },
                  FSE_INVALID_NAME},
        ErrorCase{"ForbiddenCharacter",
                  [](Storage* s) { return open_error(s, "/ext/a:b", FSAM_WRITE, FSOM_CREATE_ALWAYS); },
                  FSE_INVALID_NAME},
        ErrorCase{"NameOf256Bytes",
                  [](Storage* s) {
                      // A long file name on FAT and exFAT holds at most 255 characters, so this is
                      // the shortest one that is too long.
                      return open_error(s, ("/ext/" + std::string(256, 'n')).c_str(), FSAM_WRITE, FSOM_CREATE_ALWAYS);
                  },
                  FSE_INVALID_NAME},
        ErrorCase{"WriteOnBackup", [](Storage* s) { return open_error(s, "/bkp/new", FSAM_WRITE, FSOM_CREATE_ALWAYS); },
                  FSE_DENIED},
        ErrorCase{"ReadAccessTruncatingBackup",
                  [](Storage* s) { return open_error(s, "/bkp/backup.txt", FSAM_READ, FSOM_CREATE_ALWAYS); },
                  FSE_DENIED},
        ErrorCase{"ReadAccessCreatingOnBackup",
                  [](Storage* s) { return open_error(s, "/bkp/new", FSAM_READ, FSOM_OPEN_ALWAYS); }, FSE_DENIED},
        ErrorCase{"ReadBackup",
                  [](Storage* s) { return open_error(s, "/bkp/backup.txt", FSAM_READ, FSOM_OPEN_EXISTING); }, FSE_OK},
        ErrorCase{"RemoveOnBackup", [](Storage* s) { return storage_common_remove(s, "/bkp/backup.txt"); }, FSE_DENIED},
        ErrorCase{"MkdirOnBackup", [](Storage* s) { return storage_common_mkdir(s, "/bkp/d"); }, FSE_DENIED},
        ErrorCase{"MkdirExisting", [](Storage* s) { return storage_common_mkdir(s, "/ext/folder"); }, FSE_EXIST},
        ErrorCase{"StatMissing", [](Storage* s) { return storage_common_stat(s, "/ext/nothing", nullptr); },
                  FSE_NOT_EXIST},
        ErrorCase{"RemoveNonEmptyFolder",
                  [](Storage* s) {
                      // Puts a file into the folder first, because an empty folder could be
                      // removed.
                      storage_simply_write_entire_file(s, "/ext/folder/f", "x", 1);
                      return storage_common_remove(s, "/ext/folder");
                  },
                  FSE_DENIED},
        ErrorCase{"FormatBackup", [](Storage* s) { return storage_sd_format(s, "/bkp"); }, FSE_DENIED},
        ErrorCase{"FormatOutsideRoots", [](Storage* s) { return storage_sd_format(s, "/extra"); }, FSE_INVALID_NAME},
        ErrorCase{"PartitionsNotRoot", [](Storage* s) { return storage_sd_make_filesystem(s, "/ext"); },
                  FSE_INVALID_NAME},
        ErrorCase{"PartitionsWhileBackupReadOnly", [](Storage* s) { return storage_sd_make_filesystem(s, "/"); },
                  FSE_DENIED},
        ErrorCase{"HandleNeverOpened",
                  [](Storage* s) {
                      File* file = storage_file_alloc(s);
                      uint8_t byte;
                      // Reads through a handle that has no open file behind it. The service must
                      // refuse it, and the byte is neither filled nor used.
                      storage_file_read(file, &byte, 1);
                      const FS_Error error = storage_file_get_error(file);
                      storage_file_free(file);
                      return error;
                  },
                  FSE_INVALID_PARAMETER},
        ErrorCase{"CloseTwice",
                  [](Storage* s) {
                      File* file = storage_file_alloc(s);
                      storage_file_open(file, "/ext/present.txt", FSAM_READ, FSOM_OPEN_EXISTING);
                      storage_file_close(file);
                      // The first close ended the handle's link to the file, so the second one
                      // names nothing that is open and must report that.
                      storage_file_close(file);
                      const FS_Error error = storage_file_get_error(file);
                      storage_file_free(file);
                      return error;
                  },
                  FSE_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one handle through writing, seeking, reading and truncating, where each step starts from
// the position the last one left. The file is then checked by path.
TEST_F(StorageApi, FileOperationsMoveThroughTheFile) {
    attach();
    boot([](Storage* storage) {
        File* file = storage_file_alloc(storage);
        // Read and write access together, since the same handle later reads back what it wrote.
        ASSERT_TRUE(storage_file_open(file, "/ext/f.bin", FSAM_READ_WRITE, FSOM_CREATE_ALWAYS));
        // More than the 65535 bytes one request can carry, so a single call has to be split into
        // several requests and still return the full count.
        std::vector<uint8_t> data(100000);
        // Neighbouring bytes differ, so reading back from a wrong offset shows up in the
        // comparison.
        for(size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 13);
        EXPECT_EQ(storage_file_write(file, data.data(), data.size()), data.size());
        EXPECT_EQ(storage_file_write(file, data.data(), 0), 0u);
        EXPECT_EQ(storage_file_size(file), 100000u);
        EXPECT_TRUE(storage_file_eof(file));
        ASSERT_TRUE(storage_file_seek(file, 10, true));
        // The last argument chooses the origin: true counts from the start, false from the current
        // position. So 10 and then 5 more give 15.
        ASSERT_TRUE(storage_file_seek(file, 5, false));
        EXPECT_EQ(storage_file_tell(file), 15u);
        std::vector<uint8_t> back(100000);
        // Asks for 100000 bytes but starts at 15, so the read stops at the end of the file with
        // 99985. A short read here is not a failure.
        EXPECT_EQ(storage_file_read(file, back.data(), back.size()), 100000u - 15);
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + 99985, data.begin() + 15));
        ASSERT_TRUE(storage_file_seek(file, 1000, true));
        // Cuts at the current position, not at a size passed in; the seek before it is what makes
        // the file 1000 bytes long.
        ASSERT_TRUE(storage_file_truncate(file));
        EXPECT_EQ(storage_file_size(file), 1000u);
        EXPECT_TRUE(storage_file_close(file));
        EXPECT_FALSE(storage_file_is_open(file));
        storage_file_free(file);
        FileInfo info;
        ASSERT_EQ(storage_common_stat(storage, "/ext/f.bin", &info), FSE_OK);
        EXPECT_EQ(info.size, 1000u);
        EXPECT_FALSE(file_info_is_dir(&info));
        EXPECT_TRUE(storage_file_exists(storage, "/ext/f.bin"));
        // The two existence checks also look at the kind of entry, so a file doesn't count as a
        // folder.
        EXPECT_FALSE(storage_dir_exists(storage, "/ext/f.bin"));
    });
}

// The files are created in another order than they are listed in, so the expected list shows the
// service's order and not the host's.
TEST_F(StorageApi, DirectoryListsEntriesInNameOrderAndCutsNames) {
    attach();
    for(const char* name : {"b.txt", "A.txt", "c"}) write_host(host_path(2, std::string("list/") + name), "12345");
    std::filesystem::create_directories(host_path(2, "list/sub"));
    boot([](Storage* storage) {
        File* dir = storage_file_alloc(storage);
        ASSERT_TRUE(storage_dir_open(dir, "/ext/list"));
        std::vector<std::string> names;
        FileInfo info;
        // Room for three characters and the terminator, so "A.txt" is cut to "A.t". A name that is
        // too long shortens the result and doesn't stop the listing.
        char name[4];
        while(storage_dir_read(dir, &info, name, sizeof(name))) {
            // Appended piece by piece: GCC 12 at -O3 warns falsely about overlap in a chain of string additions.
            std::string entry = name;
            if(file_info_is_dir(&info)) {
                entry += '/';
            } else {
                entry += ':';
                entry += std::to_string(info.size);
            }
            names.push_back(entry);
        }
        // The end of a listing is reported as this error. A caller has to look at it to tell the
        // end from a real failure, as the read returns false for both.
        EXPECT_EQ(storage_file_get_error(dir), FSE_NOT_EXIST);
        EXPECT_EQ(names, (std::vector<std::string>{"A.t:5", "b.t:5", "c:5", "sub/"}));
        EXPECT_TRUE(storage_dir_rewind(dir));
        // Both outputs may be null, which just steps over an entry. It succeeds only because the
        // rewind went back to the first one.
        EXPECT_TRUE(storage_dir_read(dir, nullptr, nullptr, 0));
        EXPECT_TRUE(storage_dir_close(dir));
        storage_file_free(dir);
    });
}

// ---- aliases ----

struct AliasCase {
    // The application the boot body runs as; the alias is resolved for this id.
    const char* appid;
    const char* path;
    const char* resolved;
    // Whether the application's folder under apps_data must exist afterwards. Nothing else in the
    // test creates it, so it shows the side effect of resolving the path.
    bool creates_folder;
};

class StorageAlias : public StorageBoard, public ::testing::WithParamInterface<AliasCase> {};

// Resolves one path as the row's application, then looks from the host at what that left on the
// card. The string is changed in place, so it is compared after the call.
TEST_P(StorageAlias, ResolvesForTheCallingApplication) {
    const AliasCase& c = GetParam();
    attach();
    boot(
        [&](Storage* storage) {
            TekoString* path = teko_string_alloc_set_str(c.path);
            storage_common_resolve_path_and_ensure_app_directory(storage, path);
            EXPECT_STREQ(teko_string_get_cstr(path), c.resolved);
            teko_string_free(path);
        },
        c.appid);
    const std::string data_folder = host_path(2, std::string("apps_data/") + c.appid);
    EXPECT_EQ(std::filesystem::is_directory(data_folder), c.creates_folder);
    // Resolving an assets path only rewrites the text and creates no folder, unlike a data path.
    EXPECT_FALSE(std::filesystem::exists(host_path(2, "apps_assets")));
}

// An alias counts only as a whole first component: "/database.json" merely begins with the same
// letters and "/ext/data/x" has it further in, so both stay as they are. The rest of the path is
// kept, with its trailing separator. For "/data/a/b" only the application's folder is checked.
INSTANTIATE_TEST_SUITE_P(Table, StorageAlias,
                         ::testing::Values(AliasCase{"demo", "/data/x", "/ext/apps_data/demo/x", true},
                                           AliasCase{"demo", "/data", "/ext/apps_data/demo", true},
                                           AliasCase{"timer", "/data/a/b", "/ext/apps_data/timer/a/b", true},
                                           AliasCase{"demo", "/assets/www/", "/ext/apps_assets/demo/www/", false},
                                           AliasCase{"demo", "/database.json", "/database.json", false},
                                           AliasCase{"demo", "/ext/data/x", "/ext/data/x", false}));

// The same alias leads to different files for different applications. The first boot writes as
// "demo" and finds the file under its full path; the second runs as "other", whose own folder has
// no such file.
TEST_F(StorageApi, DataAliasOpensTheApplicationsOwnFile) {
    attach();
    boot(
        [](Storage* storage) {
            ASSERT_TRUE(storage_simply_write_entire_file(storage, "/data/settings.json", "{}", 2));
            EXPECT_TRUE(storage_file_exists(storage, "/ext/apps_data/demo/settings.json"));
            EXPECT_TRUE(
                storage_common_equivalent_path(storage, "/data/settings.json", "/ext/apps_data/DEMO/settings.json"));
        },
        "demo");
    EXPECT_EQ(read_host(host_path(2, "apps_data/demo/settings.json")), "{}");
    boot([](Storage* storage) { EXPECT_FALSE(storage_file_exists(storage, "/data/settings.json")); }, "other");
}

// Comparison ignores a trailing separator and the case of names, but not the case of the root.
// Both functions compare whole components, so "/ext/ab" is neither equal to "/ext/a" nor inside
// it, though it begins with the same text.
TEST_F(StorageApi, EquivalentPaths) {
    attach();
    boot([](Storage* storage) {
        EXPECT_TRUE(storage_common_equivalent_path(storage, "/ext/a/", "/ext/A"));
        EXPECT_FALSE(storage_common_equivalent_path(storage, "/ext/a/", "/EXT/A"));
        EXPECT_FALSE(storage_common_equivalent_path(storage, "/ext/a", "/bkp/a"));
        EXPECT_FALSE(storage_common_equivalent_path(storage, "/ext/a", "/ext/ab"));
        EXPECT_TRUE(storage_common_is_subdir(storage, "/ext/a", "/ext/A/b"));
        EXPECT_FALSE(storage_common_is_subdir(storage, "/ext/a", "/ext/ab"));
    });
}

// ---- paths in use ----

struct ConflictCase {
    const char* name;
    const char* held;
    FS_AccessMode held_mode; // 0: held as a directory
    const char* asked;
    FS_AccessMode asked_mode;
    // Whether the second open must be refused while the first handle is still open.
    bool conflicts;
};

class StorageConflict : public StorageBoard, public ::testing::WithParamInterface<ConflictCase> {};

// One handle holds a path and a second one asks for it from the same thread. The result depends on
// both access modes, and on whether two differently written paths are seen as the same file.
TEST_P(StorageConflict, NonBlockingOpenSeesThePathInUse) {
    const ConflictCase& c = GetParam();
    attach();
    std::filesystem::create_directories(host_path(2, "d"));
    write_host(host_path(2, "d/f.txt"), "x");
    boot([&](Storage* storage) {
        File* held = storage_file_alloc(storage);
        if(c.held_mode) {
            ASSERT_TRUE(storage_file_open(held, c.held, c.held_mode, FSOM_OPEN_EXISTING));
        } else {
            ASSERT_TRUE(storage_dir_open(held, c.held));
        }
        File* asked = storage_file_alloc(storage);
        // Without the non-blocking flag a conflicting open would wait for the holder to close, and
        // the holder is this same thread, so the test would hang.
        const bool opened = storage_file_open(asked, c.asked, c.asked_mode,
                                              static_cast<FS_OpenMode>(FSOM_OPEN_EXISTING | FSOM_NONBLOCKING));
        EXPECT_EQ(opened, !c.conflicts);
        if(c.conflicts) {
            EXPECT_EQ(storage_file_get_error(asked), FSE_ALREADY_OPEN);
        }
        // Removing is stricter than opening: it is refused in all the rows, also where two readers
        // may share the file, because the first handle is still open.
        EXPECT_EQ(storage_common_remove(storage, c.asked), FSE_ALREADY_OPEN);
        storage_file_free(asked);
        storage_file_free(held);
    });
}

// Only readers share a file; one writer on either side makes a conflict. The last two rows write
// the same path in another case and with a doubled separator, and the conflict must still be
// found, or two handles could write one file under two spellings.
INSTANTIATE_TEST_SUITE_P(
    Table, StorageConflict,
    ::testing::Values(ConflictCase{"TwoReaders", "/ext/d/f.txt", FSAM_READ, "/ext/d/f.txt", FSAM_READ, false},
                      ConflictCase{"ReaderAfterWriter", "/ext/d/f.txt", FSAM_READ_WRITE, "/ext/d/f.txt", FSAM_READ,
                                   true},
                      ConflictCase{"WriterAfterReader", "/ext/d/f.txt", FSAM_READ, "/ext/d/f.txt", FSAM_WRITE, true},
                      ConflictCase{"OtherCase", "/ext/d/f.txt", FSAM_WRITE, "/ext/D/F.TXT", FSAM_READ, true},
                      ConflictCase{"DoubledSeparator", "/ext/d/f.txt", FSAM_WRITE, "/ext//d/f.txt", FSAM_READ, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A second thread opens a path that this one holds for writing. It must stay blocked until the
// holder closes, even when another handle is closed in between.
TEST_F(StorageApi, BlockingOpenWaitsForTheHolderToClose) {
    attach();
    boot([](Storage* storage) {
        File* held = storage_file_alloc(storage);
        ASSERT_TRUE(storage_file_open(held, "/ext/shared.txt", FSAM_WRITE, FSOM_CREATE_ALWAYS));
        struct Waiter {
            Storage* storage;
            bool opened = false;
            // Stays 0 until the open has returned, so the main thread can tell from it whether the
            // waiter is still blocked.
            uint32_t at = 0;
        } waiter{storage};
        TekoThread* thread = teko_thread_alloc_ex(
            "Waiter", 8192,
            [](void* context) -> int32_t {
                auto* w = static_cast<Waiter*>(context);
                File* file = storage_file_alloc(w->storage);
                // Has no non-blocking flag, so the call returns only when the path is free. The
                // other case in the name makes the wait depend on the same path comparison as the
                // conflict rows.
                w->opened = storage_file_open(file, "/ext/SHARED.txt", FSAM_READ, FSOM_OPEN_EXISTING);
                w->at = teko_get_tick();
                storage_file_free(file);
                return 0;
            },
            &waiter);
        teko_thread_start(thread);
        // Gives the thread time to start and reach its open before anything is closed.
        teko_delay_ms(50);
        // An unrelated close wakes the waiter, which finds the path still in use and waits again.
        File* other = storage_file_alloc(storage);
        ASSERT_TRUE(storage_dir_open(other, "/ext"));
        storage_file_free(other);
        teko_delay_ms(50);
        EXPECT_EQ(waiter.at, 0u);
        // Taken before the close, so the waiter's tick can't be earlier unless it got through
        // while the file was still held.
        const uint32_t closed_at = teko_get_tick();
        // Freeing the handle also closes the file, and this is what lets the waiter continue.
        storage_file_free(held);
        // The results are read only after the thread has ended. The join also keeps the waiter
        // structure, a local of this function, alive for as long as the thread uses it.
        teko_thread_join(thread);
        teko_thread_free(thread);
        EXPECT_TRUE(waiter.opened);
        EXPECT_GE(waiter.at, closed_at);
    });
}

// ---- a full volume and card faults ----

TEST_F(StorageApi, FullVolumeWritesShortAndWholeFileWriteReportsIt) {
    config_.block_count = kExtStart + 4096; // a 2 MiB "/ext"
    // Comes after the size is set, as the card is made here. The 4096 sectors behind the second
    // partition's start are all that "/ext" gets.
    attach();
    boot([](Storage* storage) {
        uint64_t total = 0;
        uint64_t free_space = 0;
        bool ro = true;
        ASSERT_EQ(storage_common_fs_info(storage, "/ext", &total, &free_space, &ro), FSE_OK);
        // The file system's own tables take part of the 2 MiB. The bound also keeps the fill loop
        // below short.
        ASSERT_LT(free_space, 2u * 1024 * 1024);
        std::vector<uint8_t> data(64 * 1024, 0x5A);
        File* file = storage_file_alloc(storage);
        ASSERT_TRUE(storage_file_open(file, "/ext/big", FSAM_WRITE, FSOM_CREATE_ALWAYS));
        uint64_t written = 0;
        for(;;) {
            const size_t done = storage_file_write(file, data.data(), data.size());
            written += done;
            // A count below the one asked for is the sign that the volume is full, and the bytes
            // of that last, partial write are already added.
            if(done < data.size()) break;
        }
        EXPECT_EQ(written, free_space);
        // Running out of space is not an error on the handle. A caller that looks only at the
        // error would miss the lost data, so it has to compare the count.
        EXPECT_EQ(storage_file_get_error(file), FSE_OK);
        storage_file_free(file);
        // The whole-file call does turn a short write into a failure. After the big file is
        // removed, the same call succeeds.
        EXPECT_FALSE(storage_simply_write_entire_file(storage, "/ext/big2", data.data(), 4096));
        // A new folder needs space of its own, so it fails on the full volume too, here with an
        // error instead of a count.
        EXPECT_EQ(storage_common_mkdir(storage, "/ext/no_room"), FSE_DENIED);
        EXPECT_EQ(storage_common_remove(storage, "/ext/big"), FSE_OK);
        EXPECT_TRUE(storage_simply_write_entire_file(storage, "/ext/big2", data.data(), 4096));
    });
}

struct FaultCase {
    const char* name;
    SimEmmcResult fault;
    bool write;
    // Part of the log line the fault must produce. It shows that the driver saw this fault and not
    // some other one.
    const char* line;
};

class StorageCardFault : public StorageBoard, public ::testing::WithParamInterface<FaultCase> {};

// Breaks one card transfer in the middle of a request. The request must come back short with an
// internal error, and the card must count as dead from then on, whether the fault was a reported
// error or a transfer that never finished.
TEST_P(StorageCardFault, FailsTheRequestAndMarksTheCardDead) {
    const FaultCase& c = GetParam();
    attach();
    // The file to read is made from the host, so preparing it costs no card transfers by the
    // service.
    write_host(host_path(2, "in.bin"), std::string(64 * 1024, 'r'));
    sim_test::LogCapture log;
    boot([&](Storage* storage) {
        std::vector<uint8_t> data(64 * 1024, 'w');
        File* file = storage_file_alloc(storage);
        ASSERT_TRUE(c.write ? storage_file_open(file, "/ext/out.bin", FSAM_WRITE, FSOM_CREATE_ALWAYS)
                            : storage_file_open(file, "/ext/in.bin", FSAM_READ, FSOM_OPEN_EXISTING));
        // Chosen after the open, so the fault hits the first transfer that the read or write below
        // causes and not one of the mount's or the open's.
        sim_emmc_fail_transfer(sim_emmc_transfer_count() + 1, c.fault);
        const size_t moved = c.write ? storage_file_write(file, data.data(), data.size())
                                     : storage_file_read(file, data.data(), data.size());
        EXPECT_LT(moved, data.size());
        EXPECT_EQ(storage_file_get_error(file), FSE_INTERNAL);
        EXPECT_FALSE(teko_hal_sd_alive());
        storage_file_free(file);
    });
    EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
}

// A fault that the hardware reports ends with its error code in the log. The hang reports nothing,
// so only the driver's own time limit ends it, and the line differs.
INSTANTIATE_TEST_SUITE_P(Table, StorageCardFault,
                         ::testing::Values(FaultCase{"ReadCrc", SimEmmcCrc, false, "DMA operation error 0x00000002"},
                                           FaultCase{"WriteCrc", SimEmmcCrc, true, "DMA operation error 0x00000002"},
                                           FaultCase{"ReadDataTimeout", SimEmmcDataTimeout, false,
                                                     "DMA operation error 0x00000008"},
                                           FaultCase{"WriteHang", SimEmmcHang, true, "DMA operation timeout for"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- composite operations ----

struct RenameCase {
    const char* name;
    const char* from;
    const char* to;
    // The result of the rename. The two lists after it show that a refusal left the source in
    // place and a success moved it.
    FS_Error expected;
    std::vector<std::string> present; // host paths under "/ext" afterwards
    std::vector<std::string> absent;
};

class StorageRename : public StorageBoard, public ::testing::WithParamInterface<RenameCase> {};

// Starts from two files and a folder with a subfolder, makes one rename, and checks the outcome on
// the host, so that the result doesn't rest on the service's own view.
TEST_P(StorageRename, MovesOrRefuses) {
    const RenameCase& c = GetParam();
    attach();
    write_host(host_path(2, "a.txt"), "A");
    write_host(host_path(2, "b.txt"), "B");
    write_host(host_path(2, "dir/one.txt"), "1");
    write_host(host_path(2, "dir/sub/two.txt"), "2");
    boot([&](Storage* storage) { EXPECT_EQ(storage_common_rename(storage, c.from, c.to), c.expected); });
    for(const auto& p : c.present) EXPECT_TRUE(std::filesystem::exists(host_path(2, p))) << p;
    for(const auto& p : c.absent) EXPECT_FALSE(std::filesystem::exists(host_path(2, p))) << p;
}

// Files and folders follow different rules. A file may replace another file, and renaming it onto
// its own name in another case succeeds and keeps it. A folder is refused on itself, on a file and
// inside itself, where the move would have no end. A missing source gives an invalid name, not a
// missing file. The backup as target is denied and the source stays.
INSTANTIATE_TEST_SUITE_P(
    Table, StorageRename,
    ::testing::Values(
        RenameCase{"FileOntoItself", "/ext/a.txt", "/ext/A.TXT", FSE_OK, {"a.txt"}, {}},
        RenameCase{"FileOntoFile", "/ext/a.txt", "/ext/b.txt", FSE_OK, {"b.txt"}, {"a.txt"}},
        RenameCase{"FileToNewName", "/ext/a.txt", "/ext/dir/c.txt", FSE_OK, {"dir/c.txt"}, {"a.txt"}},
        RenameCase{"Missing", "/ext/none", "/ext/x", FSE_INVALID_NAME, {}, {"x"}},
        RenameCase{"DirOntoItself", "/ext/dir", "/ext/dir/", FSE_INVALID_NAME, {"dir/sub/two.txt"}, {}},
        RenameCase{"DirIntoItself",
                   "/ext/dir",
                   "/ext/dir/sub/moved",
                   FSE_INVALID_NAME,
                   {"dir/one.txt", "dir/sub/two.txt"},
                   {"dir/sub/moved"}},
        RenameCase{"DirOntoFile", "/ext/dir", "/ext/a.txt", FSE_INVALID_NAME, {"dir/one.txt", "a.txt"}, {}},
        RenameCase{"DirTree", "/ext/dir", "/ext/moved", FSE_OK, {"moved/one.txt", "moved/sub/two.txt"}, {"dir"}},
        RenameCase{"AcrossPartitions", "/ext/a.txt", "/bkp/a.txt", FSE_DENIED, {"a.txt"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a rename, a copy doesn't replace its target: an existing file or folder gives an error
// and keeps its content, and only a free name is accepted.
TEST_F(StorageApi, CopyRefusesExistingTargets) {
    attach();
    write_host(host_path(2, "a.txt"), "A");
    write_host(host_path(2, "b.txt"), "B");
    std::filesystem::create_directories(host_path(2, "d1"));
    std::filesystem::create_directories(host_path(2, "d2"));
    boot([](Storage* storage) {
        EXPECT_EQ(storage_common_copy(storage, "/ext/a.txt", "/ext/b.txt"), FSE_EXIST);
        EXPECT_EQ(storage_common_copy(storage, "/ext/d1", "/ext/d2"), FSE_EXIST);
        EXPECT_EQ(storage_common_copy(storage, "/ext/a.txt", "/ext/c.txt"), FSE_OK);
    });
    EXPECT_EQ(read_host(host_path(2, "b.txt")), "B");
    EXPECT_EQ(read_host(host_path(2, "c.txt")), "A");
}

// The simple calls answer whether the wanted state holds, not whether they changed something.
// Removing what is already gone and creating a folder that exists both return true, while the
// plain mkdir reports an error for the latter. On the read-only backup they return false.
TEST_F(StorageApi, RemoveRecursiveAndMkpath) {
    attach();
    write_host(host_path(2, "t/a/1"), "1");
    write_host(host_path(2, "t/a/b/2"), "2");
    write_host(host_path(2, "t/c/3"), "3");
    write_host(host_path(2, "t/4"), "4");
    std::filesystem::create_directories(host_path(1, "empty"));
    boot([](Storage* storage) {
        EXPECT_TRUE(storage_simply_remove_recursive(storage, "/ext/t"));
        EXPECT_TRUE(storage_simply_remove_recursive(storage, "/ext/t"));
        EXPECT_TRUE(storage_simply_remove(storage, "/ext/never"));
        EXPECT_FALSE(storage_simply_remove_recursive(storage, "/bkp/empty"));
        // Creates the missing folders one after the other from the top, so neither x nor y has to
        // exist.
        EXPECT_TRUE(storage_simply_mkpath(storage, "/ext/x/y/z"));
        EXPECT_TRUE(storage_simply_mkdir(storage, "/ext/x"));
        EXPECT_TRUE(storage_dir_exists(storage, "/ext/x/y/z"));
        EXPECT_FALSE(storage_simply_mkpath(storage, "/bkp/q/r"));
    });
    EXPECT_FALSE(std::filesystem::exists(host_path(2, "t")));
    EXPECT_TRUE(std::filesystem::exists(host_path(1, "empty")));
}

// 140 folders one inside the other (an archive extracted, or the host's own copy): the card's free space is
// counted and the volume formatted on the storage thread's own stack, and no new folder goes deeper than the
// bound.
TEST_F(StorageApi, ATreeDeeperThanAnyStackIsCountedAndCleared) {
    attach();
    std::string deep = "deep";
    // Starts from one folder and adds 139. The host makes them, because the service's own depth
    // limit would refuse such a tree.
    for(int i = 1; i < 140; i++) deep += "/d";
    write_host(host_path(2, deep + "/leaf"), "leaf");
    boot([](Storage* storage) {
        uint64_t total = 0;
        uint64_t free_space = 0;
        bool ro = true;
        // Asking for the free space makes the service go through the whole tree, so this call
        // would overflow the stack if the walk called itself once per level.
        ASSERT_EQ(storage_common_fs_info(storage, "/ext", &total, &free_space, &ro), FSE_OK);
        EXPECT_LT(free_space, total);
        std::string path = "/ext";
        for(int i = 0; i < STORAGE_MAX_FOLDER_DEPTH; i++) {
            // Adds one level at a time: as many as the limit allows succeed, and the next one
            // below is refused as an invalid name. The deep tree from the host doesn't count
            // against this path.
            path += "/n";
            ASSERT_EQ(storage_common_mkdir(storage, path.c_str()), FSE_OK) << path;
        }
        EXPECT_EQ(storage_common_mkdir(storage, (path + "/n").c_str()), FSE_INVALID_NAME);
        // Clearing the volume goes down the same tree again, this time to delete it; the check on
        // the host afterwards shows that it is gone.
        EXPECT_EQ(storage_sd_format(storage, "/ext"), FSE_OK);
        ASSERT_EQ(storage_common_fs_info(storage, "/ext", &total, &free_space, &ro), FSE_OK);
    });
    EXPECT_FALSE(std::filesystem::exists(host_path(2, "deep")));
}

// Covers the whole-file helpers at their edges: a file larger than the buffer, a missing one, one
// with a zero byte inside, and an empty write.
TEST_F(StorageApi, WholeFileReadsAndWrites) {
    attach();
    write_host(host_path(2, "hundred"), std::string(100, 'h'));
    // The length is passed because a plain literal would end at the zero byte and leave out "cd".
    write_host(host_path(2, "nul"), std::string("ab\0cd", 5));
    boot([](Storage* storage) {
        char buffer[16];
        // Filled with a visible letter, so a missing terminator would show up in the string
        // comparison.
        memset(buffer, 'x', sizeof(buffer));
        // One byte of the 16 is kept for the terminator, so 15 of the 100 bytes are returned. The
        // cut isn't reported, and a full count may mean there is more.
        EXPECT_EQ(storage_simply_read_entire_file(storage, "/ext/hundred", buffer, sizeof(buffer)), 15u);
        EXPECT_EQ(std::string(buffer), std::string(15, 'h'));
        EXPECT_EQ(storage_simply_read_entire_file(storage, "/ext/none", buffer, sizeof(buffer)), 0u);
        TekoString* text = storage_simply_read_entire_file_to_string(storage, "/ext/hundred", 40);
        ASSERT_NE(text, nullptr);
        // The limit counts characters of text, with no place taken off for a terminator, unlike
        // the buffer call above.
        EXPECT_EQ(teko_string_size(text), 40u);
        teko_string_free(text);
        text = storage_simply_read_entire_file_to_string(storage, "/ext/nul", 100);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(teko_string_get_cstr(text), "ab");
        teko_string_free(text);
        // A missing file gives null here, so the caller must check before using or freeing the
        // string.
        EXPECT_EQ(storage_simply_read_entire_file_to_string(storage, "/ext/none", 10), nullptr);
        // Writing nothing counts as a failure although the file is created, as the next line
        // shows. The return value can't be used to tell whether an empty file was made.
        EXPECT_FALSE(storage_simply_write_entire_file(storage, "/ext/empty", "", 0));
        EXPECT_TRUE(storage_file_exists(storage, "/ext/empty"));
        EXPECT_FALSE(storage_simply_write_entire_file(storage, "/bkp/x", "x", 1));
    });
    EXPECT_EQ(read_host(host_path(2, "empty")), "");
}

struct NextNameCase {
    std::vector<const char*> present;
    // The longest name allowed, counted without the extension.
    uint8_t max_len;
    // The name without folder and extension; "" when no free name fits the length.
    const char* expected;
};

class StorageNextName : public StorageBoard, public ::testing::WithParamInterface<NextNameCase> {};

// Fills a folder with the row's files and asks for a free name starting with "a". The folder is
// created even for rows without files, so that they test an empty folder and not a missing one.
TEST_P(StorageNextName, NamesAFreeFile) {
    const NextNameCase& c = GetParam();
    attach();
    std::filesystem::create_directories(host_path(2, "n"));
    for(const char* name : c.present) write_host(host_path(2, std::string("n/") + name), "");
    boot([&](Storage* storage) {
        TekoString* next = teko_string_alloc();
        storage_get_next_filename(storage, "/ext/n", "a", ".txt", next, c.max_len);
        EXPECT_STREQ(teko_string_get_cstr(next), c.expected);
        teko_string_free(next);
    });
}

// The plain name is tried first, then numbers from 1: with a.txt and a1.txt taken the result is
// "a2". "A.TXT" also blocks "a", as case is ignored. With a limit of 1 the name "a" still fits,
// but once it is taken "a1" would be too long, so the result is empty.
INSTANTIATE_TEST_SUITE_P(Table, StorageNextName,
                         ::testing::Values(NextNameCase{{}, 10, "a"}, NextNameCase{{}, 1, "a"},
                                           NextNameCase{{"a.txt", "a1.txt"}, 10, "a2"},
                                           NextNameCase{{"A.TXT"}, 10, "a1"}, NextNameCase{{"a.txt"}, 1, ""}));

// ---- partitions ----

TEST_F(StorageApi, FormatExtKeepsBackupAndRepartitionLaysOutTheCard) {
    // First formats "/ext" alone, which must leave the backup's label and file as they were, then
    // lays out the whole card anew, which erases both.
    attach();
    write_host(host_path(2, "gone.txt"), "x");
    write_host(host_path(1, "kept.txt"), "x");
    boot([](Storage* storage) {
        ASSERT_EQ(storage_sd_format(storage, "/ext"), FSE_OK);
        EXPECT_EQ(storage_sd_status(storage, "/ext"), FSE_OK);
        EXPECT_FALSE(storage_file_exists(storage, "/ext/gone.txt"));
        SDInfo info;
        ASSERT_EQ(storage_sd_info(storage, "/ext", &info), FSE_OK);
        EXPECT_STRCASEEQ(info.label, "Velmora SD"); // a FAT label is kept in capitals
        EXPECT_EQ(info.kb_total % 512, 0u);
        ASSERT_EQ(storage_sd_info(storage, "/bkp", &info), FSE_OK);
        // Compared with case, unlike the label above: the backup wasn't formatted and keeps its
        // original spelling.
        EXPECT_STREQ(info.label, "Velmora SD");
        EXPECT_TRUE(storage_file_exists(storage, "/bkp/kept.txt"));
        // Laying out the card is denied while the backup is read-only, so the protection has to be
        // lifted first.
        storage_backup_set_readonly(storage, false);
        ASSERT_EQ(storage_sd_make_filesystem(storage, "/"), FSE_OK);
    });
    uint8_t mbr[512];
    ASSERT_TRUE(sim_emmc_raw_read(0, 1, mbr));
    // Reads a 32-bit field of the partition table in the card's first sector. The entries start at
    // byte 446 and take 16 bytes each; offset 8 holds the first sector and 12 the number of
    // sectors. They aren't aligned for a direct read, hence the copy.
    auto entry = [&](int n, int offset) {
        uint32_t value;
        memcpy(&value, mbr + 446 + 16 * n + offset, 4);
        return value;
    };
    // 524288 sectors of 512 bytes are 256 MiB for the backup.
    EXPECT_EQ(entry(0, 12), 524288u);
    // Start plus length is the sector just after the second partition: 8388608 sectors, or 4 GiB
    // from the start of the card.
    EXPECT_EQ(entry(1, 8) + entry(1, 12), 8388608u);
    EXPECT_FALSE(std::filesystem::exists(host_path(1, "kept.txt")));
}

// The file is neither closed nor synced by its owner. Its four bytes must still reach the card,
// because the service flushes open files when it hears of the shutdown.
TEST_F(StorageApi, ShutdownFlushesFilesOpenForWriting) {
    attach();
    boot([](Storage* storage) {
        File* file = storage_file_alloc(storage);
        ASSERT_TRUE(storage_file_open(file, "/ext/log.txt", FSAM_WRITE, FSOM_CREATE_ALWAYS));
        ASSERT_EQ(storage_file_write(file, "tail", 4), 4u);
        uint32_t before = 0;
        ASSERT_EQ(storage_common_timestamp(storage, "/ext", &before), FSE_OK);
        board_test::power_publish(PowerEventShutdown);
        // The service answers nothing more, so the handle cannot be closed: the device is about to lose power.
        free(file);
    });
    EXPECT_EQ(read_host(host_path(2, "log.txt")), "tail");
}

} // namespace
