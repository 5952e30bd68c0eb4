// Tar archives over the storage service on the card model, checked against GNU tar on the host.

#include <storage_board.h>

#include <toolbox/tar/tar_archive.h>

#include <lzss_encoder.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Path (relative, folders end with '/') to content; long contents as their size and hash, for readable diffs.
using Tree = std::map<std::string, std::string>;

// Builds tar archives with GNU tar, with the archive code itself or byte by byte, unpacks them
// inside a booted board, and compares the resulting files from the host. Trees are maps from
// relative path to content, so tree_of() of an output folder can be compared directly with what
// went in; long contents are reduced by digest() on both sides. The fixture attaches the card in
// SetUp(), which lets a test place archives before run() boots it. Tests with several cases delete
// /ext/out between them, so files of one case cannot satisfy the next.
std::string digest(const std::string& content) {
    if(content.size() <= 32) return content;
    // The hash need not be the same in another run of the program, which is fine because both
    // sides are computed in this one.
    return "<" + std::to_string(content.size()) + " bytes " + std::to_string(std::hash<std::string>{}(content)) + ">";
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

Tree tree_of(const fs::path& root) {
    Tree tree;
    // A folder that was never made compares equal to an empty tree, so callers need not test for
    // it first.
    if(!fs::exists(root)) return tree;
    for(const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(entry.path(), root).string();
        if(entry.is_directory()) {
            // The trailing '/' tells a folder from a file of the same name, and make_tree() uses
            // the same mark in the other direction.
            tree[rel + "/"] = "";
        } else {
            tree[rel] = digest(read_file(entry.path()));
        }
    }
    return tree;
}

void make_tree(const fs::path& root, const Tree& tree) {
    for(const auto& [rel, content] : tree) {
        if(rel.back() == '/') {
            fs::create_directories(root / rel);
        } else {
            write_file(root / rel, content);
        }
    }
}

std::string bytes(size_t size, unsigned seed) {
    std::string s(size, '\0');
    // Repeatable bytes that are not text. With seed 1 the first is 1 + 3 = 4 and the second 8. The
    // extra 3 on every 97th byte breaks the period of 251, and the largest possible value, 253,
    // still fits a byte.
    for(size_t i = 0; i < size; i++) s[i] = char((i * 7 + seed) % 251 + (i % 97 == 0 ? 3 : 0));
    return s;
}

// The sizes cover the padding to 512 byte blocks: an empty file, one of exactly 512, and one of
// 40000, which is 78 blocks and 64 bytes. "empty/" exists through its own entry alone, as no file
// lies in it.
const Tree sample_files = {
    {"a.txt", "alpha\n"},
    {"sub/", ""},
    {"sub/b.bin", bytes(40000, 1)},
    {"sub/deeper/", ""},
    {"sub/deeper/c.txt", std::string(512, 'c')},
    {"empty/", ""},
    {"zero.txt", ""},
};

Tree digested(const Tree& tree) {
    Tree out;
    for(const auto& [rel, content] : tree) out[rel] = digest(content);
    return out;
}
// Has to stand below sample_files: globals in one source file are initialised in the order they
// are defined.
const Tree sample_tree = digested(sample_files);

// Gives the raw result of std::system(), so callers compare it with 0 and read nothing else from
// it.
int sh(const std::string& command) {
    return std::system(command.c_str());
}

// An "HSDS" archive of a plain tar.
std::string heatshrink_archive(const std::string& plain, uint8_t version, uint8_t window, uint8_t lookahead) {
    std::vector<uint8_t> in(plain.begin(), plain.end());
    std::vector<uint8_t> packed = lzss_test::encode(in, window, lookahead);
    // The header is 7 bytes: the four letters, then version, window and lookahead. The packed data
    // follows at once and must be encoded with the same two sizes.
    std::string out = "HSDS";
    out += char(version);
    out += char(window);
    out += char(lookahead);
    out.append(packed.begin(), packed.end());
    return out;
}

class TarArchiveTest : public board_test::StorageBoard {
  protected:
    TarArchiveTest() { publish_storage_ = true; }
    static void SetUpTestSuite() {
        StorageBoard::SetUpTestSuite();
        // Several tests look for messages such as "Gzip detected" in the captured log, so the
        // level is lowered to let them through.
        teko_log_set_level(TekoLogLevelDebug);
    }
    void SetUp() override {
        StorageBoard::SetUp();
        attach();
        scratch_ = folder_ + "/host";
        fs::create_directories(scratch_);
    }
    // Runs body with the storage record published.
    void run(const std::function<void(Storage*)>& body) {
        boot([&](Storage* storage) { body(storage); });
    }
    fs::path ext(const std::string& rel = "") const { return host_path(2, rel); }
    // Unpacks /ext/<archive> in auto mode into /ext/out.
    bool unpack(const char* archive_name, tar_unpack_file_cb filter = nullptr, void* context = nullptr,
                TarArchiveNameConverter converter = nullptr) {
        // Stays false when the open fails, so a false result means that either the open or the
        // unpack failed.
        bool ok = false;
        run([&](Storage* storage) {
            TarArchive* archive = tar_archive_alloc(storage);
            const std::string path = std::string("/ext/") + archive_name;
            if(tar_archive_open(archive, path.c_str(), TarOpenModeReadAuto)) {
                // Set between open and unpack. A null filter is passed on as it is, for tests that
                // want every entry.
                tar_archive_set_file_callback(archive, filter, context);
                ok = tar_archive_unpack_to(archive, "/ext/out", converter);
            }
            tar_archive_free(archive);
        });
        return ok;
    }
    // A GNU tar archive of `tree` (made in the host scratch folder) at /ext/<name>.
    void gnu_archive(const Tree& tree, const std::string& name, const std::string& flags) {
        make_tree(scratch_ + "/in", tree);
        // Packing "." gives names that start with "./" and an entry for the top folder itself. An
        // ASSERT here leaves this helper alone, and the calling test goes on.
        ASSERT_EQ(sh("tar " + flags + " -C '" + scratch_ + "/in' -f '" + ext(name).string() + "' ."), 0);
        // The input folder is shared by later calls, so it is removed to keep these files out of
        // the next archive.
        fs::remove_all(scratch_ + "/in");
    }

    std::string scratch_;
};

TEST_F(TarArchiveTest, GnuArchivesUnpackToTheSameFiles) {
    // `detected` is the log text that shows which way the auto mode went. The gnu format puts
    // spaces after "ustar" where POSIX has a NUL and "00", and it is expected to take the fallback
    // for unrecognised files.
    struct Case {
        const char* name;
        const char* flags;
        const char* detected;
    } cases[] = {
        {"plain.tar", "-c --format=gnu", "File format cannot be recognized, assuming TAR"},
        {"ustar.tar", "-c --format=ustar", "Tarball detected"},
        {"posix.tar", "-c --format=posix", "Tarball detected"},
        {"packed.tgz", "-cz", "Gzip detected"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that an unpack that writes nothing cannot pass on the files of the previous
        // case.
        fs::remove_all(ext("out"));
        gnu_archive(sample_files, c.name, c.flags);
        sim_test::LogCapture log;
        EXPECT_TRUE(unpack(c.name));
        EXPECT_THAT(log.text(), HasSubstr(c.detected));
        Tree got = tree_of(ext("out"));
        got.erase("./"); // GNU tar's own entry for the top folder
        EXPECT_EQ(got, sample_tree);
    }
}

TEST_F(TarArchiveTest, HeatshrinkArchivesOpenWhateverTheirVersion) {
    gnu_archive(sample_files, "plain.tar", "-c --format=ustar");
    const std::string plain = read_file(ext("plain.tar"));
    // The two version bytes are far apart and both must open, so the value is not used to refuse
    // an archive.
    for(uint8_t version : {uint8_t(1), uint8_t(0xEE)}) {
        fs::remove_all(ext("out"));
        write_file(ext("packed.hs"), heatshrink_archive(plain, version, 11, 4));
        sim_test::LogCapture log;
        EXPECT_TRUE(unpack("packed.hs"));
        EXPECT_THAT(log.text(), HasSubstr("Heatshrink detected"));
        EXPECT_EQ(tree_of(ext("out")), sample_tree);
    }
    // Sizes the decoder cannot use, a short header and a wrong magic are refused at open.
    write_file(ext("bad_window.hs"), heatshrink_archive(plain, 1, 16, 4));
    // The lookahead has to be smaller than the window, so 8 and 8 is refused although each number
    // is acceptable by itself.
    write_file(ext("bad_lookahead.hs"), heatshrink_archive(plain, 1, 8, 8));
    // Five of the seven header bytes: the magic is right, but the sizes are not there.
    write_file(ext("short.hs"), "HSDS\1");
    run([](Storage* storage) {
        // The mode is forced to Heatshrink. In auto mode plain.tar would open as a tar, and the
        // check of the magic would not be tested.
        for(const char* path : {"/ext/bad_window.hs", "/ext/bad_lookahead.hs", "/ext/short.hs", "/ext/plain.tar"}) {
            SCOPED_TRACE(path);
            TarArchive* archive = tar_archive_alloc(storage);
            EXPECT_FALSE(tar_archive_open(archive, path, TarOpenModeReadHeatshrink));
            tar_archive_free(archive);
        }
    });
}

TEST_F(TarArchiveTest, NotQuiteGzipFallsThroughToTar) {
    gnu_archive(sample_files, "a.tar", "-c --format=gnu");
    std::string text = read_file(ext("a.tar"));
    // Has the two gzip magic bytes, but method 7 where deflate is 8. Three bytes replace three, so
    // the length and the later blocks stay as they were.
    write_file(ext("odd.tar"), "\x1F\x8B\x07" + text.substr(3));
    sim_test::LogCapture log;
    EXPECT_FALSE(unpack("odd.tar")); // read as tar: its first header's checksum no longer holds
    EXPECT_THAT(log.text(), HasSubstr("File format cannot be recognized, assuming TAR"));
    EXPECT_THAT(log.text(), Not(HasSubstr("Gzip detected")));
}

TEST_F(TarArchiveTest, PackedTreeRoundTripsAndGnuTarReadsIt) {
    // Written straight to the card from the host, before the boot that packs it.
    make_tree(ext("src"), sample_files);
    run([](Storage* storage) {
        TarArchive* archive = tar_archive_alloc(storage);
        ASSERT_TRUE(tar_archive_open(archive, "/ext/own.tar", TarOpenModeWrite));
        // With an empty prefix the entries are named relative to the source folder, so "src" does
        // not appear in the unpacked tree.
        EXPECT_TRUE(tar_archive_add_dir(archive, "/ext/src", ""));
        EXPECT_TRUE(tar_archive_finalize(archive));
        tar_archive_free(archive);
    });
    {
        sim_test::LogCapture log;
        EXPECT_TRUE(unpack("own.tar"));
        // Archives from this writer are not recognised by a magic either and reach the tar reader
        // through the fallback.
        EXPECT_THAT(log.text(), HasSubstr("File format cannot be recognized, assuming TAR"));
        EXPECT_EQ(tree_of(ext("out")), sample_tree);
    }
    // GNU tar lists and extracts it.
    const std::string gnu_out = scratch_ + "/gnu_out";
    fs::create_directories(gnu_out);
    EXPECT_EQ(sh("tar -tf '" + ext("own.tar").string() + "' > '" + scratch_ + "/list.txt'"), 0);
    EXPECT_THAT(read_file(scratch_ + "/list.txt"), HasSubstr("sub/deeper/c.txt"));
    EXPECT_EQ(sh("tar -xf '" + ext("own.tar").string() + "' -C '" + gnu_out + "'"), 0);
    // A second reader confirms the archive, so an error shared by the writer and reader above
    // would not go unnoticed.
    EXPECT_EQ(tree_of(gnu_out), sample_tree);
}

TEST_F(TarArchiveTest, NamesThatLeaveTheDestinationOrDoNotFitAreSkipped) {
    // Over 100 bytes in all, yet splittable at a '/' for the ustar prefix.
    const std::string long_dir = std::string(60, 'l') + "/" + std::string(60, 'm');
    run([&](Storage* storage) {
        TarArchive* archive = tar_archive_alloc(storage);
        ASSERT_TRUE(tar_archive_open(archive, "/ext/evil.tar", TarOpenModeWrite));
        // Three names climb out of the folder: at the start, in the middle after a real component,
        // and with backslashes. The absolute one is allowed. "keep.txt" comes last, so it is
        // reached only if the data of the skipped entries is passed over correctly.
        for(const char* name : {"../x", "ok/../../y", "a\\..\\z", "/abs.txt", "keep.txt"}) {
            ASSERT_TRUE(tar_archive_file_add_header(archive, name, 3));
            ASSERT_TRUE(tar_archive_file_add_data_block(archive, reinterpret_cast<const uint8_t*>("abc"), 3));
            ASSERT_TRUE(tar_archive_file_finalize(archive));
        }
        // The writer accepts such names without complaint. It is the unpacking that refuses them.
        EXPECT_TRUE(tar_archive_dir_add_element(archive, "../dir"));
        EXPECT_TRUE(tar_archive_finalize(archive));
        tar_archive_free(archive);
    });
    sim_test::LogCapture log;
    // Skipped entries do not make the unpack fail.
    EXPECT_TRUE(unpack("evil.tar"));
    // "/abs.txt" loses its leading '/' and lands inside the destination. "ok" is absent too, so
    // the refused path did not leave its first folder behind.
    EXPECT_EQ(tree_of(ext("out")), (Tree{{"abs.txt", "abc"}, {"keep.txt", "abc"}}));
    // The destination is /ext/out, so a name that climbed one level would have appeared here,
    // directly in /ext.
    EXPECT_FALSE(fs::exists(ext("x")));
    EXPECT_FALSE(fs::exists(ext("y")));
    EXPECT_FALSE(fs::exists(ext("dir")));
    EXPECT_THAT(log.text(), HasSubstr("skipping entry outside the destination: \"../x\""));

    // GNU tar's long names: a long-name record (gnu) and the name prefix (ustar); the short entry still lands.
    for(const char* flags : {"-c --format=gnu", "-c --format=ustar"}) {
        SCOPED_TRACE(flags);
        fs::remove_all(ext("out"));
        // The folder path is 60 + 1 + 60 = 121 bytes, more than the 100 of the header's name
        // field. "short.txt" shows that unpacking goes on after the entries that were cut.
        gnu_archive({{long_dir + "/", ""}, {long_dir + "/f.txt", "long"}, {"short.txt", "s"}}, "long.tar", flags);
        sim_test::LogCapture long_log;
        EXPECT_TRUE(unpack("long.tar"));
        // The outer folder's own name fits; only the entries below it are cut.
        EXPECT_EQ(tree_of(ext("out")), (Tree{{std::string(60, 'l') + "/", ""}, {"short.txt", "s"}}));
        EXPECT_THAT(long_log.text(), HasSubstr("skipping entry with a name too long for the header"));
    }
}

TEST_F(TarArchiveTest, UnpackStopsBeforeTheEntryThatCrossesABound) {
    // One folder and three files of 100 bytes: 4 entries, 300 bytes.
    run([](Storage* storage) {
        TarArchive* archive = tar_archive_alloc(storage);
        ASSERT_TRUE(tar_archive_open(archive, "/ext/four.tar", TarOpenModeWrite));
        // The folder counts towards the entry limit but adds no bytes.
        ASSERT_TRUE(tar_archive_dir_add_element(archive, "d"));
        const std::string data(100, 'x');
        for(const char* name : {"d/1", "d/2", "d/3"}) {
            ASSERT_TRUE(tar_archive_file_add_header(archive, name, 100));
            ASSERT_TRUE(tar_archive_file_add_data_block(archive, reinterpret_cast<const uint8_t*>(data.data()), 100));
            ASSERT_TRUE(tar_archive_file_finalize(archive));
        }
        ASSERT_TRUE(tar_archive_finalize(archive));
        tar_archive_free(archive);
    });
    // A limit of 0 means no limit. With 299 bytes the third file would make 300, so two are
    // written. With 3 entries the folder and two files use them up. With 100 the first file fits
    // exactly, which shows that a limit may be reached but not passed.
    struct Case {
        uint64_t max_bytes;
        uint32_t max_entries;
        bool ok;
        size_t files; // extracted
    } cases[] = {
        {0, 0, true, 3}, {300, 4, true, 3}, {299, 0, false, 2}, {0, 3, false, 2}, {100, 0, false, 1},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.max_bytes << " bytes, " << c.max_entries << " entries");
        fs::remove_all(ext("out"));
        bool ok = true;
        run([&](Storage* storage) {
            TarArchive* archive = tar_archive_alloc(storage);
            ASSERT_TRUE(tar_archive_open(archive, "/ext/four.tar", TarOpenModeReadAuto));
            // Set after the open and before the unpack it applies to.
            tar_archive_set_unpack_limits(archive, c.max_bytes, c.max_entries);
            ok = tar_archive_unpack_to(archive, "/ext/out", nullptr);
            tar_archive_free(archive);
        });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(tree_of(ext("out")).size(), c.files + 1); // and the folder
    }
}

TEST_F(TarArchiveTest, FilterAndConverter) {
    gnu_archive(sample_files, "a.tar", "-c --format=ustar");
    struct Seen {
        std::vector<std::string> dirs;
    } seen;
    // Rejecting every folder still extracts the files inside them.
    auto no_dirs = [](const char* name, bool is_dir, void* context) {
        // Records the folder before rejecting it, so the test can tell that the filter was asked
        // about folders at all.
        if(is_dir) static_cast<Seen*>(context)->dirs.push_back(name);
        return !is_dir;
    };
    // The converter edits the name in place, and the file is created under the changed name.
    auto rename = [](TekoString* name) { teko_string_replace_all_str(name, "a.txt", "b.txt"); };
    EXPECT_TRUE(unpack("a.tar", no_dirs, &seen, rename));
    Tree expected = sample_tree; // compared in digested form
    // The one folder without files. "sub/" and "sub/deeper/" were rejected as well but come back
    // as parents of the files in them.
    expected.erase("empty/");
    expected["b.txt"] = expected["a.txt"];
    expected.erase("a.txt");
    EXPECT_EQ(tree_of(ext("out")), expected);
    EXPECT_FALSE(seen.dirs.empty());
}

TEST_F(TarArchiveTest, EndRecordsOnlyUnpackToNothing) {
    // Two blocks of 512 zero bytes, the mark that ends a tar archive, with no entry before it.
    write_file(ext("empty.tar"), std::string(1024, '\0'));
    EXPECT_TRUE(unpack("empty.tar"));
    EXPECT_FALSE(fs::exists(ext("out/x")));
    // Holds whether or not the destination folder was created, since tree_of() returns an empty
    // tree for a missing one.
    EXPECT_TRUE(tree_of(ext("out")).empty());
}

TEST_F(TarArchiveTest, TruncatedArchivesFail) {
    gnu_archive(sample_files, "full.tgz", "-cz --format=ustar");
    const std::string gz = read_file(ext("full.tgz"));
    // Half of the compressed bytes: the gzip header is intact, but the stream breaks off inside
    // the data.
    write_file(ext("cut.tgz"), gz.substr(0, gz.size() / 2));
    EXPECT_FALSE(unpack("cut.tgz"));
    gnu_archive(sample_files, "full.tar", "-c --format=ustar");
    const std::string plain = read_file(ext("full.tar"));
    // 700 bytes are one whole header of 512 and 188 bytes of the next block, so the archive ends
    // inside a block and not between two.
    write_file(ext("cut.tar"), plain.substr(0, 700));
    EXPECT_FALSE(unpack("cut.tar"));
}

// One ustar header block with its checksum.
std::string header_block(const std::string& name, char type, const std::string& octal_size) {
    // The zero fill also supplies the NUL behind each text field, so a name has to stay under 100
    // bytes and the size at 11 digits or fewer.
    std::string block(512, '\0');
    block.replace(0, name.size(), name);
    block.replace(100, 7, "0000755");
    block.replace(124, octal_size.size(), octal_size);
    block.replace(136, 11, "00000000000");
    block[156] = type;
    // The literal is split because "\000" would be read as a single escape. The length of 8 is
    // given because the text has a NUL in the middle.
    block.replace(257, 8,
                  std::string("ustar\0"
                              "00",
                              8));
    // The checksum is defined over the header with its own field taken as eight spaces, so they
    // have to be in place before the sum.
    block.replace(148, 8, "        ");
    unsigned sum = 0;
    // Added as unsigned bytes, so values from 0x80 up do not count as negative.
    for(unsigned char c : block) sum += c;
    char field[8];
    std::snprintf(field, sizeof(field), "%06o", sum);
    // Six octal digits and a NUL replace seven of the eight spaces. The last space remains, which
    // is the usual form of this field.
    block.replace(148, 7, std::string(field, 6) + '\0');
    return block;
}

// A folder entry whose size field says 2^32 - 512: the next header lies past the end of the 1.5 KB archive, and
// taken modulo 2^32 it would be the first one again, for ever.
TEST_F(TarArchiveTest, ASizePastTheArchivesEndFailsAtOnce) {
    // Octal 37777777000 is 4294966784, or 2^32 - 512. Added to the 512 bytes of the header it
    // gives exactly 2^32, which becomes offset 0 in 32 bits.
    write_file(ext("wrap.tar"), header_block("d/", '5', "37777777000") + std::string(1024, '\0'));
    sim_test::LogCapture log;
    uint32_t took = 0;
    // Starts as true, so the false expected below has to come from the unpack itself.
    bool ok = true;
    run([&](Storage* storage) {
        TarArchive* archive = tar_archive_alloc(storage);
        ASSERT_TRUE(tar_archive_open(archive, "/ext/wrap.tar", TarOpenModeReadAuto));
        // The ticks cover the unpack alone, without the boot or the open.
        const uint32_t start = teko_get_tick();
        ok = tar_archive_unpack_to(archive, "/ext/out", nullptr);
        took = teko_get_tick() - start;
        tar_archive_free(archive);
    });
    EXPECT_FALSE(ok);
    // Ten retries of an open take at least 250 ticks, so this bound also leaves no room for a
    // retry loop.
    EXPECT_LT(took, 100u);
    EXPECT_THAT(log.text(), HasSubstr("Damaged archive"));
}

// Shared context of both callbacks: one adds the reported names, the other compares their number
// with `stop_after`. The default of -1 turns the stop off.
struct Unpacked {
    std::vector<std::string> done;
    int stop_after = -1; // entries done before the stop check says stop
};

// Limits of bytes and entries, the stop check, and the entries reported as written.
TEST_F(TarArchiveTest, LimitsAndAStopEndTheUnpackAndOnlyWrittenEntriesAreReported) {
    Tree many;
    for(int i = 0; i < 10; i++) many["f" + std::to_string(i) + ".txt"] = "x";
    gnu_archive(many, "many.tar", "-c --format=ustar");
    // 20 MiB of zeros, some 20 KB compressed.
    gnu_archive({{"zeros.bin", std::string(20 << 20, '\0')}, {"after.txt", "a"}}, "bomb.tgz",
                "-cz --format=ustar --sort=name");
    // "./" counts as an entry, so a limit of five leaves room for four files. Sorting by name puts
    // after.txt ahead of zeros.bin, so one file is written before the 20 MiB one meets the limit
    // of 1 MiB.
    struct Case {
        const char* name;
        const char* archive;
        uint64_t max_bytes;
        uint32_t max_entries;
        int stop_after;
        size_t written; // entries reported
        bool stopped;
    };
    // GNU tar's first entry is "./", which makes nothing and is not reported.
    const Case cases[] = {
        {"within the limits", "many.tar", 1 << 20, 4096, -1, 10, false},
        {"five entries", "many.tar", 1 << 20, 5, -1, 4, false},
        {"a file larger than the byte limit", "bomb.tgz", 1 << 20, 4096, -1, 1, false},
        {"stopped after three", "many.tar", 1 << 20, 4096, 3, 3, true},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ext("out"));
        Unpacked seen;
        seen.stop_after = c.stop_after;
        bool ok = false;
        bool stopped = false;
        run([&](Storage* storage) {
            TarArchive* archive = tar_archive_alloc(storage);
            ASSERT_TRUE(tar_archive_open(archive, (std::string("/ext/") + c.archive).c_str(), TarOpenModeReadAuto));
            tar_archive_set_unpack_limits(archive, c.max_bytes, c.max_entries);
            // The callbacks are plain function pointers and cannot capture, so `seen` travels as
            // the context. It outlives the run.
            tar_archive_set_entry_done_callback(
                archive,
                [](const char* name, bool, void* context) { static_cast<Unpacked*>(context)->done.push_back(name); },
                &seen);
            tar_archive_set_stop_check(
                archive,
                [](void* context) {
                    auto* s = static_cast<Unpacked*>(context);
                    // With `stop_after` at 3 this turns true once the third name has been
                    // reported, so a fourth file is not written.
                    return s->stop_after >= 0 && int(s->done.size()) >= s->stop_after;
                },
                &seen);
            ok = tar_archive_unpack_to(archive, "/ext/out", nullptr);
            stopped = tar_archive_was_stopped(archive);
            tar_archive_free(archive);
        });
        // Success is expected only where all ten files were written. Both limits and the stop end
        // the unpack with false.
        EXPECT_EQ(ok, c.written == 10);
        // Tells a requested stop from a limit, as the unpack returns false for both.
        EXPECT_EQ(stopped, c.stopped);
        EXPECT_EQ(seen.done.size(), c.written);
        EXPECT_EQ(tree_of(ext("out")).size(), c.written) << "only what was reported is on the card";
    }
}

// An open that keeps failing is tried ten times, 25 ms apart, each failure warned with the attempts left.
class TarRetry;

// One way to make an open or a folder creation fail for good. TarRetry is declared ahead because
// `prepare` takes it before the class is defined.
struct RetryCase {
    const char* name;
    std::function<void(TarRetry&)> prepare; // on the host, before the boot
    std::function<bool(Storage*)> act; // false: the operation failed
    std::string warning; // with "%d" for the attempts left
};

// The using lines make the protected helpers public, since the lambdas in the table are not
// members of the class.
class TarRetry : public TarArchiveTest, public ::testing::WithParamInterface<RetryCase> {
  public:
    using TarArchiveTest::ext;
    using TarArchiveTest::gnu_archive;
};

TEST_P(TarRetry, TenAttemptsEachWarned) {
    const RetryCase& c = GetParam();
    // Runs before the log capture and the boot, so its host work adds neither warnings nor ticks.
    c.prepare(*this);
    sim_test::LogCapture log;
    bool ok = true;
    uint32_t started = 0, ended = 0;
    run([&](Storage* storage) {
        started = teko_get_tick();
        ok = c.act(storage);
        ended = teko_get_tick();
    });
    EXPECT_FALSE(ok);
    std::vector<std::string> expected;
    // Ten lines, counting the attempts left from 9 down to 0. The "%d" is replaced as text, so
    // each row has to contain it.
    for(int left = 9; left >= 0; left--) {
        std::string line = c.warning;
        line.replace(line.find("%d"), 2, std::to_string(left));
        expected.push_back("TarArch: " + line);
    }
    std::vector<std::string> warned;
    for(const std::string& line : log.lines('W')) {
        // Warnings on other matters are dropped. The two spellings are those of the messages in
        // the table.
        if(line.find("retries") != std::string::npos || line.find("reties") != std::string::npos)
            warned.push_back(line);
    }
    // Compares the number of warnings, their order and their text in one step.
    EXPECT_EQ(warned, expected);
    // Ten waits of 25 ticks are a lower bound. A row may take longer, as the first one also writes
    // its archive inside the measured time.
    EXPECT_GE(ended - started, 10u * 25u);
}

// Expects `prepare` to have put one.tar on the card. The archive is freed on failure as well,
// because the result is kept in a variable first.
bool unpack_one(Storage* storage) {
    TarArchive* archive = tar_archive_alloc(storage);
    bool ok = tar_archive_open(archive, "/ext/one.tar", TarOpenModeRead) &&
              tar_archive_unpack_to(archive, "/ext/out", nullptr);
    tar_archive_free(archive);
    return ok;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TarRetry,
    ::testing::Values(RetryCase{"ParentCannotBeMade", [](TarRetry&) {},
                                [](Storage* storage) {
                                    // The backup volume is read-only once the service runs.
                                    TarArchive* writer = tar_archive_alloc(storage);
                                    // The archive goes to /ext, which is writable, so the
                                    // read-only volume is met by the unpack and not by the writer.
                                    EXPECT_TRUE(tar_archive_open(writer, "/ext/one.tar", TarOpenModeWrite));
                                    EXPECT_TRUE(tar_archive_file_add_header(writer, "f.txt", 1));
                                    EXPECT_TRUE(tar_archive_file_add_data_block(
                                        writer, reinterpret_cast<const uint8_t*>("f"), 1));
                                    EXPECT_TRUE(tar_archive_file_finalize(writer));
                                    EXPECT_TRUE(tar_archive_finalize(writer));
                                    tar_archive_free(writer);
                                    TarArchive* archive = tar_archive_alloc(storage);
                                    // The open has to succeed here. Were it to fail, the unpack
                                    // would be skipped and the expected warnings would be missing.
                                    bool ok = tar_archive_open(archive, "/ext/one.tar", TarOpenModeRead) &&
                                              tar_archive_unpack_to(archive, "/bkp/out", nullptr);
                                    tar_archive_free(archive);
                                    return ok;
                                },
                                "Failed to create parent path '/bkp/out', retries: %d"},
                      RetryCase{"TargetIsAFolder",
                                [](TarRetry& t) {
                                    t.gnu_archive({{"f.txt", "f"}}, "one.tar", "-c --format=ustar");
                                    // A folder already has the name the file needs, so opening it
                                    // for writing fails on each attempt.
                                    fs::create_directories(t.ext("out/f.txt"));
                                },
                                unpack_one, "Failed to open '/ext/out/f.txt', retries: %d"},
                      RetryCase{"SourceMissing", [](TarRetry&) {},
                                [](Storage* storage) {
                                    TarArchive* archive = tar_archive_alloc(storage);
                                    // The new archive opens normally, and the failure comes from
                                    // the source file. The archive is not finalized because
                                    // nothing reads it afterwards.
                                    bool ok = tar_archive_open(archive, "/ext/new.tar", TarOpenModeWrite) &&
                                              tar_archive_add_file(archive, "/ext/missing", "missing", 1);
                                    tar_archive_free(archive);
                                    return ok;
                                },
                                "Failed to open '/ext/missing', reties: %d"}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

} // namespace
