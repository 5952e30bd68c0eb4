/*
 * Checks the tar reader and writer through an in-memory stream that serves their read, write and
 * seek callbacks, can be told to fail and notes seeks going back. The reader is walked over
 * archives made by GNU tar in several formats, over the writer's own output and over hand-built
 * damaged blocks; the entries found and the status that ended the walk are compared with what is
 * expected. The writer is checked byte by byte and by letting GNU tar list and extract its
 * archive. Tests that need GNU tar are skipped where it is not installed.
 */
#include "microtar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// An archive in memory behind the callbacks. Like a decompressor it can be made forward-only: a seek back to
// anything but the start is recorded as a fault.
struct MemoryStream {
    Bytes data;
    // Used by reads and seeks; writes append to `data` whatever its value.
    size_t pos = 0;
    bool forward_only = true;
    // A request that would cross the limit fails as a whole and leaves `pos` alone; -1 turns this
    // off.
    long fail_reads_after = -1; // bytes served before reads start failing
    long fail_writes_after = -1;
    std::vector<size_t> backward_seeks;
    int seeks = 0;

    static int32_t read(void* ctx, void* out, size_t size) {
        auto* s = static_cast<MemoryStream*>(ctx);
        if(s->fail_reads_after >= 0 && s->pos + size > static_cast<size_t>(s->fail_reads_after)) return -1;
        // Gives a short count at the end of the data and 0 beyond it. The inner minimum keeps the
        // subtraction from wrapping when a seek has gone past the end: at 900 of 1000 bytes a
        // request for 512 gets 100.
        const size_t n = std::min(size, s->data.size() - std::min(s->pos, s->data.size()));
        // An empty vector may hand out a null pointer, which memcpy must not be given.
        if(n > 0) std::memcpy(out, s->data.data() + s->pos, n);
        s->pos += n;
        return static_cast<int32_t>(n);
    }
    static int32_t write(void* ctx, const void* in, size_t size) {
        auto* s = static_cast<MemoryStream*>(ctx);
        if(s->fail_writes_after >= 0 && s->data.size() + size > static_cast<size_t>(s->fail_writes_after)) return -1;
        s->data.insert(s->data.end(), static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + size);
        return static_cast<int32_t>(size);
    }
    static int seek(void* ctx, uint64_t offset) {
        auto* s = static_cast<MemoryStream*>(ctx);
        s->seeks++;
        // The seek is carried out even when it counts as a fault, so the walk goes on and the test
        // reports it afterwards. Offset 0 is allowed because a decompressor can start over.
        if(s->forward_only && offset < s->pos && offset != 0) s->backward_seeks.push_back(offset);
        s->pos = offset;
        return 0;
    }
    static constexpr MicrotarOps ops = {read, write, seek, nullptr};
};

struct Entry {
    std::string name;
    char type;
    uint64_t size;
    std::string data;
    bool name_incomplete;
    // Compares every field, so a wrong type, size or completeness flag fails a test just as wrong
    // data does.
    bool operator==(const Entry&) const = default;
};

// Leaves the data out, which may be thousands of bytes, to keep failure messages readable.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.name << " '" << e.type << "' " << e.size << (e.name_incomplete ? " incomplete" : "") << "}";
}

// Walks the archive as the archive layer does: header, data in small pieces, next, until the end record.
MicrotarStatus walk(MemoryStream& stream, std::vector<Entry>& entries, size_t piece = 100) {
    Microtar tar;
    microtar_open(&tar, &MemoryStream::ops, &stream, MicrotarModeRead);
    MicrotarHeader h;
    MicrotarStatus status;
    while((status = microtar_read_header(&tar, &h)) == MicrotarStatusOk) {
        Entry e{h.name, h.type, h.size, "", h.name_incomplete};
        std::vector<char> buf(piece);
        size_t got = 0;
        while((status = microtar_read_data(&tar, buf.data(), buf.size(), &got)) == MicrotarStatusOk && got > 0) {
            e.data.append(buf.data(), got);
        }
        if(status != MicrotarStatusOk) return status;
        entries.push_back(e);
        if((status = microtar_next(&tar)) != MicrotarStatusOk) return status;
    }
    return status;
}

// A file that can't be opened reads as an empty string.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Collects standard output until the command closes it and expects exit status 0. Callers add 2>&1
// so that tar's complaints appear in the failure message.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if(pipe == nullptr) return out;
    char buf[4096];
    size_t n;
    while((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << out;
    return out;
}

// The grep matters: another tar may be installed that lacks the options used here.
bool have_gnu_tar() {
    return std::system("tar --version 2>/dev/null | grep -q 'GNU tar'") == 0;
}

// A fresh directory for each test, removed with its contents when the object goes out of scope,
// also after a failed assertion. mkdtemp replaces the trailing X's in place, hence the writable
// string.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "microtar-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Letters step by 7 through the alphabet (a, h, o, v, c, ...) and repeat after 26. As 512 is no
// multiple of 26, the second block starts with 'w' instead of 'a', so swapped, repeated or shifted
// pieces don't compare equal.
std::string pattern(size_t size) {
    std::string s(size, 0);
    for(size_t i = 0; i < size; i++) s[i] = static_cast<char>('a' + (i * 7) % 26);
    return s;
}

const std::string kName100 = std::string(96, 'n') + ".bin"; // fills the name field with no NUL
const std::string kLongDir = std::string(60, 'd');
// 125 characters with a slash after the 60th, so ustar can divide it between its prefix and name
// fields. Built from `kLongDir`, which has to be defined first.
const std::string kLongName = kLongDir + "/" + std::string(60, 'f') + ".txt"; // needs more than the field

struct GnuFormat {
    const char* format;
    bool long_names; // can the format store a name longer than the field?
    bool name100_complete; // does a name that fills the field need no extra record?
};

class MicrotarReadsGnuTar : public ::testing::TestWithParam<GnuFormat> {};

TEST_P(MicrotarReadsGnuTar, EntriesNamesAndData) {
    if(!have_gnu_tar()) GTEST_SKIP() << "GNU tar not installed";
    const GnuFormat& f = GetParam();
    TempDir tmp;
    const fs::path src = tmp.path() / "src";
    // The sizes surround the 512 byte block: one byte short, exact and one over, where padding
    // mistakes would show.
    const std::map<std::string, std::string> files = {
        {"dir/empty", ""},          {"dir/one", "x"},           {"dir/b511", pattern(511)},
        {"dir/b512", pattern(512)}, {"dir/b513", pattern(513)}, {kName100, pattern(2000)},
    };
    for(const auto& [name, content] : files) spit(src / name, content);
    std::string list = "dir " + kName100;
    if(f.long_names) {
        spit(src / kLongName, "long");
        list += " " + kLongName;
    }
    // A link's target is not data, so its entry is expected with size 0.
    fs::create_symlink("one", src / "dir" / "link");
    const fs::path archive = tmp.path() / "a.tar";
    // Fixed order and owner so the walk is the same on every machine.
    run("tar --format=" + std::string(f.format) + " --sort=name --owner=0 --group=0 -cf " + archive.string() + " -C " +
        src.string() + " " + list + " 2>&1");

    MemoryStream stream;
    const std::string bytes = slurp(archive);
    stream.data.assign(bytes.begin(), bytes.end());
    std::vector<Entry> entries;
    // Pieces of 37 bytes don't divide 512, so reads end in the middle of blocks. The walk must
    // also get over long-name records without going back.
    EXPECT_EQ(walk(stream, entries, 37), MicrotarStatusNullRecord);
    EXPECT_TRUE(stream.backward_seeks.empty());

    // The members of "dir" come sorted by name; the other names follow in the order given on the
    // command line.
    std::vector<Entry> expected = {
        {"dir/", '5', 0, "", false},
        {"dir/b511", '0', 511, files.at("dir/b511"), false},
        {"dir/b512", '0', 512, files.at("dir/b512"), false},
        {"dir/b513", '0', 513, files.at("dir/b513"), false},
        {"dir/empty", '0', 0, "", false},
        {"dir/link", '2', 0, "", false},
        {"dir/one", '0', 1, "x", false},
    };
    if(f.name100_complete) {
        expected.push_back({kName100, '0', 2000, files.at(kName100), false});
    } else {
        // Stored through a long-name record: only a fragment sits in the header.
        ASSERT_GE(entries.size(), expected.size() + 1);
        // How much of the name the header holds is left to tar, so the entry found is checked for
        // being a flagged beginning of the name and then joins the expected list.
        const Entry e = entries[expected.size()];
        EXPECT_TRUE(e.name_incomplete && kName100.starts_with(e.name)) << e;
        expected.push_back(e);
    }
    if(f.long_names) {
        // Whatever fragment of the name the header holds, the entry says it is not the whole name.
        ASSERT_EQ(entries.size(), expected.size() + 1);
        // A reference into `entries`, good only until the pop_back below takes the element away
        // for the final comparison.
        const Entry& last = entries.back();
        EXPECT_TRUE(last.name_incomplete) << last;
        EXPECT_EQ(last.type, '0');
        EXPECT_EQ(last.data, "long");
        EXPECT_LE(last.name.size(), 100u);
        entries.pop_back();
    }
    EXPECT_EQ(entries, expected);
}

// Each format runs as a test of its own, named after the format; gtest wants such names made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, MicrotarReadsGnuTar,
                         ::testing::Values(GnuFormat{"gnu", true, true}, GnuFormat{"oldgnu", true, false},
                                           GnuFormat{"ustar", true, true}, GnuFormat{"posix", true, true},
                                           GnuFormat{"v7", false, true}),
                         [](const auto& info) { return std::string(info.param.format); });

// Writes one archive the way the archive layer does and hands back its bytes.
Bytes write_sample_archive() {
    MemoryStream stream;
    Microtar tar;
    microtar_open(&tar, &MemoryStream::ops, &stream, MicrotarModeWrite);
    EXPECT_EQ(microtar_write_dir_header(&tar, "sub"), MicrotarStatusOk);
    EXPECT_EQ(microtar_write_file_header(&tar, "sub/hello.txt", 12), MicrotarStatusOk);
    EXPECT_EQ(microtar_write_data(&tar, "hello ", 6), MicrotarStatusOk);
    EXPECT_EQ(microtar_write_data(&tar, "world\n", 6), MicrotarStatusOk);
    EXPECT_EQ(microtar_end_entry(&tar), MicrotarStatusOk);
    EXPECT_EQ(microtar_write_file_header(&tar, "empty", 0), MicrotarStatusOk);
    const std::string big = pattern(1025);
    EXPECT_EQ(microtar_write_file_header(&tar, kName100.c_str(), big.size()), MicrotarStatusOk);
    EXPECT_EQ(microtar_write_data(&tar, big.data(), big.size()), MicrotarStatusOk);
    EXPECT_EQ(microtar_finalize(&tar), MicrotarStatusOk);
    EXPECT_EQ(microtar_close(&tar), MicrotarStatusOk);
    return stream.data;
}

TEST(MicrotarWrite, ClassicHeadersWithoutSignature) {
    const Bytes archive = write_sample_archive();
    // 4 headers, data of 12 and 1025 bytes in whole blocks, two end records.
    ASSERT_EQ(archive.size(), 512u * (4 + 1 + 3 + 2));
    // Where the headers fall: "sub" at 0, hello.txt at 512 with its data block at 1024, "empty" at
    // 1536, and the long name at 2048 with three data blocks after it.
    for(size_t header : {0u, 512u, 1536u, 2048u}) {
        const char* h = reinterpret_cast<const char*>(archive.data() + header);
        // A ustar archive has its magic and version in these 8 bytes; zeros leave the header in
        // the older plain form.
        EXPECT_EQ(std::memcmp(h + 257, "\0\0\0\0\0\0\0\0", 8), 0) << "signature area of header at " << header;
        EXPECT_STREQ(h + 108, "0000000"); // owner
        EXPECT_STREQ(h + 116, "0000000"); // group
        EXPECT_STREQ(h + 136, "00000000000"); // modification time
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(archive.data() + 100), "0000755");
    EXPECT_EQ(archive[156], '5');
    EXPECT_STREQ(reinterpret_cast<const char*>(archive.data() + 512 + 100), "0000644");
    // Sizes are octal: 14 stands for 12.
    EXPECT_STREQ(reinterpret_cast<const char*>(archive.data() + 512 + 124), "00000000014");
    EXPECT_TRUE(std::all_of(archive.end() - 1024, archive.end(), [](uint8_t b) { return b == 0; }));

    MemoryStream stream;
    stream.data = archive;
    std::vector<Entry> entries;
    EXPECT_EQ(walk(stream, entries), MicrotarStatusNullRecord);
    const std::vector<Entry> expected = {{"sub", '5', 0, "", false},
                                         {"sub/hello.txt", '0', 12, "hello world\n", false},
                                         {"empty", '0', 0, "", false},
                                         {kName100, '0', 1025, pattern(1025), false}};
    EXPECT_EQ(entries, expected);
}

TEST(MicrotarWrite, GnuTarListsAndExtracts) {
    if(!have_gnu_tar()) GTEST_SKIP() << "GNU tar not installed";
    TempDir tmp;
    const Bytes archive = write_sample_archive();
    const fs::path file = tmp.path() / "ours.tar";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));

    const std::string listing = run("tar -tvf " + file.string() + " 2>&1");
    std::istringstream lines(listing);
    // One row per entry; the count is checked before rows are used to index `expected`.
    std::vector<std::string> rows;
    for(std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 4u) << listing;
    // "drwxr-xr-x 0/0 0 1970-01-01 00:00 sub/" style rows: permissions, owner, size, name.
    auto fields = [](const std::string& row) {
        std::istringstream in(row);
        std::vector<std::string> f;
        for(std::string w; in >> w;) f.push_back(w);
        return f;
    };
    const struct {
        const char* perms;
        const char* size;
        std::string name;
    } expected[] = {{"drwxr-xr-x", "0", "sub"},
                    {"-rw-r--r--", "12", "sub/hello.txt"},
                    {"-rw-r--r--", "0", "empty"},
                    {"-rw-r--r--", "1025", kName100}};
    for(size_t i = 0; i < rows.size(); i++) {
        const auto f = fields(rows[i]);
        ASSERT_GE(f.size(), 6u) << rows[i];
        EXPECT_EQ(f[0], expected[i].perms) << rows[i];
        EXPECT_EQ(f[1], "0/0") << rows[i];
        EXPECT_EQ(f[2], expected[i].size) << rows[i];
        EXPECT_EQ(f.back(), expected[i].name) << rows[i];
    }

    const fs::path out = tmp.path() / "out";
    fs::create_directories(out);
    run("tar -xf " + file.string() + " -C " + out.string() + " 2>&1");
    EXPECT_TRUE(fs::is_directory(out / "sub"));
    EXPECT_EQ(slurp(out / "sub" / "hello.txt"), "hello world\n");
    EXPECT_TRUE(fs::exists(out / "empty"));
    EXPECT_EQ(fs::file_size(out / "empty"), 0u);
    EXPECT_EQ(slurp(out / kName100), pattern(1025));
}

// A refused call must leave no trace: names that are too long put nothing in the stream, and a
// failed write, end or finalize leaves the entry open so that it can still be completed.
TEST(MicrotarWrite, RefusesWhatWouldCorruptTheArchive) {
    MemoryStream stream;
    Microtar tar;
    microtar_open(&tar, &MemoryStream::ops, &stream, MicrotarModeWrite);
    EXPECT_EQ(microtar_write_file_header(&tar, (kName100 + "x").c_str(), 1), MicrotarStatusNameTooLong);
    EXPECT_EQ(microtar_write_dir_header(&tar, (kName100 + "/").c_str()), MicrotarStatusNameTooLong);
    EXPECT_TRUE(stream.data.empty());
    EXPECT_EQ(microtar_write_data(&tar, "x", 1), MicrotarStatusFailure); // no entry open

    ASSERT_EQ(microtar_write_file_header(&tar, "f", 3), MicrotarStatusOk);
    EXPECT_EQ(microtar_write_data(&tar, "abcd", 4), MicrotarStatusFailure); // beyond the announced size
    EXPECT_EQ(microtar_write_data(&tar, "ab", 2), MicrotarStatusOk);
    EXPECT_EQ(microtar_end_entry(&tar), MicrotarStatusFailure); // one byte short
    EXPECT_EQ(microtar_finalize(&tar), MicrotarStatusFailure);
    // The refused 4 byte write didn't count, so after "ab" exactly one byte is missing. This fills
    // it, and finalize closes the entry itself.
    EXPECT_EQ(microtar_write_data(&tar, "c", 1), MicrotarStatusOk);
    EXPECT_EQ(microtar_finalize(&tar), MicrotarStatusOk);
    // A header, one padded data block and two end records.
    EXPECT_EQ(stream.data.size(), 512u * 4);

    Microtar reader;
    microtar_open(&reader, &MemoryStream::ops, &stream, MicrotarModeRead);
    EXPECT_EQ(microtar_write_file_header(&reader, "f", 0), MicrotarStatusFailure); // wrong mode
}

TEST(MicrotarWrite, FailedWriteIsReported) {
    // Each limit stops the archive at another place: 0 and 100 within the header, 600 within the
    // data, and 1500 after header and data (1112 bytes) but before the padding to 1536.
    for(long limit : {0L, 100L, 600L, 1500L}) {
        MemoryStream stream;
        stream.fail_writes_after = limit;
        Microtar tar;
        microtar_open(&tar, &MemoryStream::ops, &stream, MicrotarModeWrite);
        MicrotarStatus status = microtar_write_file_header(&tar, "f", 600);
        // The first failure is kept and the later steps are skipped. The temporary string lives
        // until the end of the call, long enough for its data to be written.
        if(status == MicrotarStatusOk) status = microtar_write_data(&tar, pattern(600).data(), 600);
        if(status == MicrotarStatusOk) status = microtar_finalize(&tar);
        EXPECT_EQ(status, MicrotarStatusWriteFail) << "limit " << limit;
    }
}

// Hand-made headers for damaged archives.
Bytes header(const std::string& name, char type, const std::string& size_field) {
    Bytes b(512, 0);
    std::memcpy(b.data(), name.data(), std::min<size_t>(name.size(), 100));
    std::memcpy(b.data() + 100, "0000644", 8);
    std::memcpy(b.data() + 124, size_field.data(), std::min<size_t>(size_field.size(), 12));
    b[156] = static_cast<uint8_t>(type);
    // The checksum is taken with its own field filled with spaces, and after all other fields are
    // set. A test that changes a byte later has to compute it again, unless a wrong sum is what it
    // wants. The sum is at most 512 * 255, which fits the six octal digits.
    std::memset(b.data() + 148, ' ', 8);
    unsigned sum = 0;
    for(uint8_t c : b) sum += c;
    std::snprintf(reinterpret_cast<char*>(b.data() + 148), 8, "%06o", sum);
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for(const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Pads to whole blocks: 4 bytes become 512, 512 stay as they are, and an empty string gives no
// block.
Bytes text_block(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.resize((b.size() + 511) / 512 * 512, 0);
    return b;
}

const Bytes kEnd(1024, 0);

TEST(MicrotarRead, DamagedAndUnusualArchives) {
    Bytes bad_sum = header("a", '0', "00000000000");
    // Changed after the sum was taken, which makes the sum one too small.
    bad_sum[0] = 'b';
    Bytes name100 = header(kName100, '0', "00000000001"); // name field runs straight into the mode field
    Bytes zero_type = header("z", '\0', "00000000000");
    Bytes base256 = header("big", '0', "");
    // The high bit of the first size byte marks a binary number in place of octal digits, with its
    // lowest byte at 135. Both were written after `header` summed the block, so the sum is redone
    // below.
    base256[124] = 0x80;
    base256[135] = 3; // 3 bytes in base-256 form
    std::memset(base256.data() + 148, ' ', 8);
    unsigned sum = 0;
    for(uint8_t c : base256) sum += c;
    std::snprintf(reinterpret_cast<char*>(base256.data() + 148), 8, "%06o", sum);
    Bytes cut_header = header("a", '0', "0");
    cut_header.resize(300);
    // A pax record starts with its own length, counting the digits, the blank and the line break:
    // 8 + 21 + 1 = 30, or 36 in the octal size of its header. The times record has 20 bytes, octal
    // 24.
    const std::string pax_path = "30 path=" + std::string(21, 'p') + "\n";
    const std::string pax_times = "20 mtime=1700000000\n";

    struct Case {
        const char* name;
        Bytes archive;
        // The status that ends the walk. A stream that stops without an end record is a failed
        // read, not a normal end, even when it is empty. The bad pax record claims 99 bytes where
        // its header announces 20.
        MicrotarStatus end;
        // The entries completed before that. Long-name and path records don't appear themselves
        // but flag the entry after them, and that one alone: "next" is complete again. A pax
        // record without a path flags nothing.
        std::vector<Entry> entries;
    } cases[] = {
        {"only_end_records", kEnd, MicrotarStatusNullRecord, {}},
        {"empty_stream", {}, MicrotarStatusReadFail, {}},
        {"bad_checksum", concat({bad_sum, kEnd}), MicrotarStatusBadChecksum, {}},
        {"header_cut_short", cut_header, MicrotarStatusReadFail, {}},
        {"data_cut_short", concat({header("a", '0', "00000001000"), Bytes(100, 'x')}), MicrotarStatusReadFail, {}},
        {"size_not_octal", concat({header("a", '0', "00000000009"), kEnd}), MicrotarStatusBadHeader, {}},
        {"name_fills_field",
         concat({name100, text_block("q"), kEnd}),
         MicrotarStatusNullRecord,
         {{kName100, '0', 1, "q", false}}},
        {"zero_type_is_file", concat({zero_type, kEnd}), MicrotarStatusNullRecord, {{"z", '0', 0, "", false}}},
        {"base256_size",
         concat({base256, text_block("abc"), kEnd}),
         MicrotarStatusNullRecord,
         {{"big", '0', 3, "abc", false}}},
        {"gnu_long_name",
         concat({header("././@LongLink", 'L', "00000000005"), text_block("long"), header("lo", '0', "00000000000"),
                 header("next", '0', "0"), kEnd}),
         MicrotarStatusNullRecord,
         {{"lo", '0', 0, "", true}, {"next", '0', 0, "", false}}},
        {"pax_path",
         concat({header("PaxHeaders/x", 'x', "00000000036"), text_block(pax_path), header("x", '0', "0"), kEnd}),
         MicrotarStatusNullRecord,
         {{"x", '0', 0, "", true}}},
        {"pax_without_path",
         concat({header("PaxHeaders/x", 'x', "00000000024"), text_block(pax_times), header("x", '0', "0"), kEnd}),
         MicrotarStatusNullRecord,
         {{"x", '0', 0, "", false}}},
        {"pax_bad_record",
         concat(
             {header("PaxHeaders/x", 'x', "00000000024"), text_block("99 path=short\n"), header("x", '0', "0"), kEnd}),
         MicrotarStatusBadHeader,
         {}},
        {"pax_global_is_an_entry",
         concat({header("g", 'g', "00000000024"), text_block(pax_times), kEnd}),
         MicrotarStatusNullRecord,
         {{"g", 'g', 20, pax_times, false}}},
    };
    for(Case& c : cases) {
        MemoryStream stream;
        stream.data = c.archive;
        std::vector<Entry> entries;
        EXPECT_EQ(walk(stream, entries), c.end) << c.name;
        EXPECT_EQ(entries, c.entries) << c.name;
    }
}

TEST(MicrotarRead, SkippingDataOnlySeeksForward) {
    MemoryStream stream;
    // Octal 3720 is 2000 bytes, which take up four blocks.
    stream.data = concat({header("a", '0', "00000003720"), text_block(pattern(2000)), header("b", '0', "3"),
                          text_block("bbb"), header("c", '0', "0"), kEnd});
    Microtar tar;
    microtar_open(&tar, &MemoryStream::ops, &stream, MicrotarModeRead);
    MicrotarHeader h;
    char buf[10];
    size_t got = 0;
    ASSERT_EQ(microtar_read_header(&tar, &h), MicrotarStatusOk);
    ASSERT_EQ(microtar_read_data(&tar, buf, sizeof buf, &got), MicrotarStatusOk); // part of a's data
    ASSERT_EQ(microtar_read_header(&tar, &h), MicrotarStatusOk); // again: from memory
    EXPECT_STREQ(h.name, "a");
    ASSERT_EQ(microtar_next(&tar), MicrotarStatusOk);
    // To learn how much to skip, this has to fetch b's header itself, as the test hasn't asked for
    // it.
    ASSERT_EQ(microtar_next(&tar), MicrotarStatusOk); // b skipped without reading it
    ASSERT_EQ(microtar_read_header(&tar, &h), MicrotarStatusOk);
    EXPECT_STREQ(h.name, "c");
    EXPECT_EQ(microtar_next(&tar), MicrotarStatusOk);
    EXPECT_EQ(microtar_read_header(&tar, &h), MicrotarStatusNullRecord);
    EXPECT_TRUE(stream.backward_seeks.empty());
    // One seek over the rest of a's data and one over b's. "c" has no data, so moving on from it
    // needs none.
    EXPECT_EQ(stream.seeks, 2);

    // Going back to the start also works after the end record has been met.
    ASSERT_EQ(microtar_rewind(&tar), MicrotarStatusOk);
    ASSERT_EQ(microtar_read_header(&tar, &h), MicrotarStatusOk);
    EXPECT_STREQ(h.name, "a");
}

TEST(MicrotarRead, FailedReadLeavesTheArchiveUnusableUntilRewind) {
    MemoryStream stream;
    stream.data = concat({header("a", '0', "00000003720"), text_block(pattern(2000)), header("b", '0', "0"), kEnd});
    // Lets the 512 byte header through and fails within a's data.
    stream.fail_reads_after = 1000;
    Microtar tar;
    microtar_open(&tar, &MemoryStream::ops, &stream, MicrotarModeRead);
    MicrotarHeader h;
    std::vector<char> buf(2000);
    size_t got = 0;
    ASSERT_EQ(microtar_read_header(&tar, &h), MicrotarStatusOk);
    EXPECT_EQ(microtar_read_data(&tar, buf.data(), buf.size(), &got), MicrotarStatusReadFail);
    EXPECT_EQ(got, 0u);
    // The stream works again from here on, so the failures that follow come from the reader's own
    // memory of the error.
    stream.fail_reads_after = -1;
    // The source's position is unknown now: no read may continue from it.
    EXPECT_EQ(microtar_read_data(&tar, buf.data(), buf.size(), &got), MicrotarStatusReadFail);
    EXPECT_EQ(microtar_next(&tar), MicrotarStatusOk); // the header is known; the move itself reads nothing
    EXPECT_EQ(microtar_read_header(&tar, &h), MicrotarStatusReadFail);
    EXPECT_TRUE(stream.backward_seeks.empty());

    // Starting over gives the reader a known position again, and the same 2000 bytes can then be
    // read in full.
    ASSERT_EQ(microtar_rewind(&tar), MicrotarStatusOk);
    std::vector<Entry> entries;
    ASSERT_EQ(microtar_read_header(&tar, &h), MicrotarStatusOk);
    EXPECT_EQ(microtar_read_data(&tar, buf.data(), buf.size(), &got), MicrotarStatusOk);
    EXPECT_EQ(std::string(buf.data(), got), pattern(2000));
}

} // namespace
