// FAT naming rules over host folders: validation, case-insensitive lookup that keeps case, path syntax,
// files dropped into the host folder and the listing order.
#include <fatfs_fixture.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class FatfsNamesTest : public FatfsTest {
  public:
    void SetUp() override {
        FatfsTest::SetUp();
        make_volumes();
    }
    // The drives go first, while the base fixture's state is still there for f_unmount to use.
    void TearDown() override {
        f_unmount("0:");
        f_unmount("1:");
        FatfsTest::TearDown();
    }
};

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for(int i = 0; i < times; i++) out += piece;
    return out;
}

struct NameCase {
    const char* name;
    std::string given;
    FRESULT result;
    // Left empty for refused names, whose rows stop before it is read.
    std::string stored; // host name when created
};

TEST_F(FatfsNamesTest, NamesAreCheckedAndTrailingDotsAndSpacesDropped) {
    // The length limit holds for bytes as well as characters: 127 two-byte characters are 254
    // bytes and pass, 128 are 256 bytes and fail. Dots and spaces are dropped only at the end, and
    // a name with nothing left is refused. The control character's literal is split because \x01b
    // would be read as one hex escape. In the broken UTF-8 row a two-byte lead is followed by a
    // plain bracket.
    const NameCase cases[] = {
        {"kept as given", "Readme.TXT", FR_OK, "Readme.TXT"},
        {"trailing dots and spaces", "trailing. . ", FR_OK, "trailing"},
        {"inner dots", "a.b.c", FR_OK, "a.b.c"},
        {"leading space", " lead", FR_OK, " lead"},
        {"leading dot", ".hidden", FR_OK, ".hidden"},
        {"allowed punctuation", "a+b,c;d=e[f]g'h", FR_OK, "a+b,c;d=e[f]g'h"},
        {"255 characters", repeat("n", 255), FR_OK, repeat("n", 255)},
        {"256 characters", repeat("n", 256), FR_INVALID_NAME, ""},
        {"127 two-byte characters", repeat("\xC3\xA9", 127), FR_OK, repeat("\xC3\xA9", 127)},
        {"more than 255 bytes", repeat("\xC3\xA9", 128), FR_INVALID_NAME, ""},
        {"quote", "a\"b", FR_INVALID_NAME, ""},
        {"star", "a*b", FR_INVALID_NAME, ""},
        {"colon", "a:b", FR_INVALID_NAME, ""},
        {"less", "a<b", FR_INVALID_NAME, ""},
        {"greater", "a>b", FR_INVALID_NAME, ""},
        {"question", "a?b", FR_INVALID_NAME, ""},
        {"bar", "a|b", FR_INVALID_NAME, ""},
        {"control character",
         "a\x01"
         "b",
         FR_INVALID_NAME, ""},
        {"broken UTF-8", "a\xC3(", FR_INVALID_NAME, ""},
        {"dot", ".", FR_INVALID_NAME, ""},
        {"dot dot", "..", FR_INVALID_NAME, ""},
        {"only dots and spaces", ". .", FR_INVALID_NAME, ""},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "1:/" + c.given;
        FIL f;
        ASSERT_EQ(f_open(&f, path.c_str(), FA_WRITE | FA_CREATE_NEW), c.result);
        // A refused name has to give FR_INVALID_NAME here too. FR_NO_FILE would mean that the
        // lookup went ahead with it.
        EXPECT_EQ(f_stat(path.c_str(), nullptr), c.result == FR_OK ? FR_OK : FR_INVALID_NAME);
        // Puts the name in the middle of a path. A valid one is now a file and can't be a parent,
        // hence FR_NO_PATH, while a bad one is refused before that matters.
        EXPECT_EQ(f_mkdir((path + "/x").c_str()), c.result == FR_OK ? FR_NO_PATH : FR_INVALID_NAME);
        // f was opened only in the successful rows, so the others must not reach f_close.
        if(c.result != FR_OK) continue;
        ASSERT_EQ(f_close(&f), FR_OK);
        EXPECT_TRUE(host_exists(c.stored));
        FILINFO info;
        ASSERT_EQ(f_stat(path.c_str(), &info), FR_OK);
        EXPECT_EQ(info.fname, c.stored);
        // Leaves the volume empty for the next row, which creates with FA_CREATE_NEW.
        ASSERT_EQ(f_unlink(path.c_str()), FR_OK);
    }
}

TEST_F(FatfsNamesTest, LookupIgnoresCaseAndKeepsTheStoredCase) {
    write_file("1:/MixedCase.Txt", "original");
    ASSERT_EQ(f_mkdir("1:/Folder"), FR_OK);
    // The parent is found under another case as well, so this file lands in the existing Folder.
    write_file("1:/FOLDER/Inner.txt", "inner");
    struct Case {
        const char* stored;
        const char* asked;
    };
    // Case folding goes beyond ASCII. In the Greek row both small sigmas, the ordinary one and the
    // one for word ends, match the same capital.
    const Case pairs[] = {
        {"MixedCase.Txt", "1:/mixedcase.TXT"},
        {"Folder/Inner.txt", "1:/folder/INNER.TXT"},
        {"\xC3\x84rger.txt", "1:/\xC3\xA4RGER.txt"}, // Ärger / äRGER
        {"\xD0\x9F\xD1\x80\xD0\xB8", "1:/\xD0\x9F\xD0\xA0\xD0\x98"}, // При / ПРИ
        {"\xCF\x83\xCE\xBF\xCF\x86\xCF\x82", "1:/\xCE\xA3\xCE\x9F\xCE\xA6\xCE\xA3"}, // σοφς / ΣΟΦΣ
    };
    for(const auto& p : pairs) {
        SCOPED_TRACE(p.asked);
        // The first two entries were made through the volume above. The others are put straight
        // into the host folder.
        if(!host_exists(p.stored)) put_host(p.stored, "x");
        FILINFO info;
        ASSERT_EQ(f_stat(p.asked, &info), FR_OK);
        const std::string stored = p.stored;
        // fname holds only the last component: Folder/Inner.txt gives Inner.txt. Without a slash
        // rfind returns npos, and adding 1 wraps to 0, which keeps the whole string.
        EXPECT_EQ(info.fname, stored.substr(stored.rfind('/') + 1));
        FIL f;
        // FR_EXIST shows that no second entry differing only in case can be created.
        EXPECT_EQ(f_open(&f, p.asked, FA_WRITE | FA_CREATE_NEW), FR_EXIST);
    }
    // Opening under another case reuses the entry and its name.
    FIL f;
    ASSERT_EQ(f_open(&f, "1:/MIXEDCASE.TXT", FA_WRITE | FA_OPEN_ALWAYS), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_EQ(get_host("MixedCase.Txt"), "original");
    EXPECT_FALSE(host_exists("MIXEDCASE.TXT"));
    EXPECT_EQ(f_mkdir("1:/FOLDER"), FR_EXIST);
}

TEST_F(FatfsNamesTest, PathSyntaxReachesTheSameEntry) {
    ASSERT_EQ(f_mkdir("1:/a"), FR_OK);
    write_file("1:/a/b.txt", "b");
    // x.txt exists on drive 0 only, which shows where a path without a drive goes: x.txt is found,
    // 1:/x.txt is not.
    write_file("0:/x.txt", "x");
    struct Case {
        const char* path;
        FRESULT result;
    };
    // Repeated, trailing and backward slashes are accepted, and a trailing dot or space is dropped
    // from folder names too. Dot components are refused rather than resolved. In the last row the
    // path has no drive in front, so its colon is taken as the end of a bad drive name and not as
    // a bad character.
    const Case cases[] = {
        {"1:/a/b.txt", FR_OK},
        {"1:a/b.txt", FR_OK},
        {"1://a//b.txt", FR_OK},
        {"1:\\a\\b.txt", FR_OK},
        {"1:/a/b.txt/", FR_OK},
        {"1:/a./b.txt", FR_OK},
        {"1:/a /b.txt", FR_OK},
        {"/x.txt", FR_OK},
        {"x.txt", FR_OK},
        {"1:/x.txt", FR_NO_FILE},
        {"1:/a/../b.txt", FR_INVALID_NAME},
        {"1:/./a/b.txt", FR_INVALID_NAME},
        {"2:/x.txt", FR_INVALID_DRIVE},
        {"12:/x.txt", FR_INVALID_DRIVE},
        {"/ext/a:b", FR_INVALID_DRIVE},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(f_stat(c.path, nullptr), c.result);
    }
}

TEST_F(FatfsNamesTest, FilesDroppedIntoTheHostFolderAreFound) {
    ASSERT_EQ(::mkdir(host("assets").c_str(), 0777), 0);
    put_host("assets/Logo.PNG", "png");
    put_host("outside.txt", "secret", 1); // on the other partition's folder
    // Two names a FAT volume could not hold side by side. The lookups below show which one wins.
    put_host("A.txt", "upper");
    put_host("a.txt", "lower");
    // Entries a FAT volume cannot hold or reach stay invisible, and links are never followed.
    ASSERT_EQ(::symlink(host("outside.txt", 1).c_str(), host("link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(host("", 1).c_str(), host("linkdir").c_str()), 0);
    ASSERT_EQ(::mkfifo(host("pipe").c_str(), 0666), 0);
    // Lookup drops a trailing dot and refuses a colon, so no path could reach these two entries.
    put_host("bad.", "trailing dot");
    put_host("bad:name", "colon");

    EXPECT_EQ(read_file("1:/ASSETS/logo.png"), "png");
    EXPECT_EQ(read_file("1:/a.txt"), "lower"); // the exact name first
    EXPECT_EQ(read_file("1:/A.TXT"), "upper"); // else the first match in listing order
    EXPECT_EQ(list("1:/"), (std::vector<std::string>{"A.txt", "a.txt", "assets/"}));
    for(const char* hidden : {"1:/link.txt", "1:/linkdir", "1:/pipe", "1:/linkdir/outside.txt"}) {
        SCOPED_TRACE(hidden);
        // For f_stat any failure will do, while f_opendir has to answer FR_NO_PATH for all four.
        EXPECT_NE(f_stat(hidden, nullptr), FR_OK);
        FF_DIR dir;
        EXPECT_EQ(f_opendir(&dir, hidden), FR_NO_PATH);
    }
    // Nor can a path climb out of the partition's folder.
    for(const char* escape : {"1:/../part1/outside.txt", "1:/assets/../../part1/outside.txt", "1:..\\part1"}) {
        SCOPED_TRACE(escape);
        // The dot-dot component is refused as a name, so the path is not walked and the answer
        // does not depend on what exists outside.
        EXPECT_EQ(f_stat(escape, nullptr), FR_INVALID_NAME);
    }
    FIL f;
    EXPECT_EQ(f_open(&f, "1:/../part1/outside.txt", FA_WRITE | FA_OPEN_ALWAYS), FR_INVALID_NAME);
    // A hidden entry still occupies its name: creating over it is denied, neither replacing the
    // link nor writing to its target.
    EXPECT_EQ(f_open(&f, "1:/link.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_DENIED);
    EXPECT_EQ(get_host("outside.txt", 1), "secret");
    // The same holds for a rename target, and the source has to keep its name and content.
    EXPECT_EQ(f_rename("1:/a.txt", "1:/link.txt"), FR_EXIST);
    EXPECT_EQ(get_host("a.txt"), "lower");
}

// A settings file hard-linked to a file outside the state folder: the device's writes reach only its own name.
TEST_F(FatfsNamesTest, AHardLinkedFileIsNeverWrittenThrough) {
    struct Case {
        const char* name;
        BYTE mode;
        const char* expected; // what the volume's name holds after writing "NEW"
    };
    // Writing three bytes at the start of the seven in "outside" leaves "side" behind them, giving
    // NEWside. Only FA_CREATE_ALWAYS drops the old content first.
    const Case cases[] = {
        {"overwrite", FA_WRITE | FA_OPEN_EXISTING, "NEWside"},
        {"create always", FA_WRITE | FA_CREATE_ALWAYS, "NEW"},
        {"append", FA_WRITE | FA_OPEN_APPEND, "outsideNEW"},
        {"open always, read and write", FA_READ | FA_WRITE | FA_OPEN_ALWAYS, "NEWside"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_host("outside.txt", "outside", 1);
        ::unlink(host("linked.txt").c_str());
        // link fails if the new name exists, so the file left by the previous row is removed just
        // before.
        ASSERT_EQ(::link(host("outside.txt", 1).c_str(), host("linked.txt").c_str()), 0);
        EXPECT_EQ(read_file("1:/linked.txt"), "outside"); // reading through the link is harmless

        FIL f;
        ASSERT_EQ(f_open(&f, "1:/linked.txt", c.mode), FR_OK);
        UINT bw = 0;
        ASSERT_EQ(f_write(&f, "NEW", 3, &bw), FR_OK);
        ASSERT_EQ(f_close(&f), FR_OK);

        // The write has to go to a separate file under the volume's name, or the new bytes would
        // show up here through the shared one.
        EXPECT_EQ(get_host("outside.txt", 1), "outside");
        EXPECT_EQ(read_file("1:/linked.txt"), c.expected);
        struct stat st;
        ASSERT_EQ(::stat(host("linked.txt").c_str(), &st), 0);
        // A count of 1 proves the link is broken: right after the link call both names shared one
        // file with a count of 2.
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(list("1:/"), (std::vector<std::string>{"linked.txt"})); // no copy left behind
    }
}

TEST_F(FatfsNamesTest, ListingComesInNameOrder) {
    for(const char* name : {"b.txt", "A.txt", "c", "a2", "B1", "_x", "Zeta", "\xC3\xA4rger"}) {
        write_file(("1:/" + std::string(name)).c_str(), "12345");
    }
    ASSERT_EQ(f_mkdir("1:/Beta"), FR_OK);
    // Letters compare without case, as capitals: the underscore sorts after Z, though it comes
    // before small z in ASCII. The dot precedes digits, so b.txt comes before B1, and the
    // non-ASCII name comes last.
    const std::vector<std::string> order = {"A.txt", "a2", "b.txt", "B1", "Beta/", "c", "Zeta", "_x", "\xC3\xA4rger"};
    EXPECT_EQ(list("1:/"), order);

    FF_DIR dir;
    FILINFO info;
    ASSERT_EQ(f_opendir(&dir, "1:/"), FR_OK);
    ASSERT_EQ(f_readdir(&dir, &info), FR_OK);
    EXPECT_STREQ(info.fname, "A.txt");
    EXPECT_EQ(info.fsize, 5u);
    EXPECT_EQ(info.fattrib, AM_ARC);
    // Rewinding starts the listing again, so the next read returns the first entry a second time.
    ASSERT_EQ(f_rewinddir(&dir), FR_OK);
    ASSERT_EQ(f_readdir(&dir, &info), FR_OK);
    EXPECT_STREQ(info.fname, "A.txt");
    // Removing each entry after reading it, as a recursive remove does, still visits every one.
    std::vector<std::string> seen = {info.fname};
    ASSERT_EQ(f_unlink("1:/A.txt"), FR_OK);
    // The end is reported as FR_OK with an empty name, so the result code alone would not stop the
    // loop.
    while(f_readdir(&dir, &info) == FR_OK && info.fname[0] != 0) {
        // The added slash matches the form list gives to folders, so seen can be compared with
        // order.
        seen.push_back(std::string(info.fname) + ((info.fattrib & AM_DIR) ? "/" : ""));
        ASSERT_EQ(f_unlink(("1:/" + std::string(info.fname)).c_str()), FR_OK);
    }
    EXPECT_EQ(seen, order);
    ASSERT_EQ(f_readdir(&dir, &info), FR_OK);
    EXPECT_EQ(info.fname[0], 0); // the end stays the end
    EXPECT_EQ(f_closedir(&dir), FR_OK);
    EXPECT_TRUE(list("1:/").empty());
}

} // namespace
