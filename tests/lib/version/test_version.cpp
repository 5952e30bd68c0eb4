// The build record as the build fills it.

#include <version/version.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

TEST(Version, TheBoardsOwnRecord) {
    const Version* own = version_get();
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(22, version_get_target(own));
    EXPECT_STREQ("Official", version_get_firmware_origin(own));
    EXPECT_STREQ("0", version_get_gitbranchnum(own));

    // The co-processor link's handshake sends the hash: 8 hex digits from git, or the fallback of a source copy.
    std::string hash = version_get_githash(own);
    if(hash != "unknown") {
        ASSERT_EQ(8u, hash.size()) << hash;
        for(char c : hash) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << hash;
    }
    std::string date = version_get_builddate(own);
    ASSERT_EQ(10u, date.size()) << date;
    EXPECT_EQ('-', date[4]);
    EXPECT_EQ('-', date[7]);
    EXPECT_EQ('r', version_get_version(own)[0]);
}

TEST(Version, NullReadsTheFirmwaresOwnRecord) {
    const Version* own = version_get();
    EXPECT_EQ(22, version_get_target(nullptr));
    EXPECT_STREQ("0", version_get_gitbranchnum(nullptr));
    EXPECT_EQ(version_get_githash(own), version_get_githash(nullptr));
    EXPECT_EQ(version_get_gitbranch(own), version_get_gitbranch(nullptr));
    EXPECT_EQ(version_get_builddate(own), version_get_builddate(nullptr));
    EXPECT_EQ(version_get_version(own), version_get_version(nullptr));
    EXPECT_EQ(version_get_dirty_flag(own), version_get_dirty_flag(nullptr));
    EXPECT_EQ(version_get_git_origin(own), version_get_git_origin(nullptr));
}

// No folder of the machine that built the image reaches it: file names of checks and log prefixes are taken from
// the checkout's root (the same options build every file of the project, this one included).
TEST(Version, FileNamesInTheImageAreRelative) {
    EXPECT_STREQ(__FILE__, "tests/lib/version/test_version.cpp");
}

// The remote's address, as the build record keeps it: a checkout cloned from a folder would put that folder into
// `device_info`, and a credential in the address must not travel either.
TEST(Version, TheRecordedOriginNamesNoFolderAndNoCredential) {
    struct Case {
        const char* url; // empty: no remote
        const char* recorded;
    };
    const Case cases[] = {
        {"", "local"},
        {"/work/main", "local"},
        {"../main", "local"},
        {"file:///work/main", "local"},
        {"https://user:secret@git.example/r.git", "https://git.example/r.git"},
        {"ssh://git@git.example/r.git", "ssh://git.example/r.git"},
        {"git@git.example:r.git", "git@git.example:r.git"},
    };
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("version_origin_" + std::to_string(getpid()));
    for(const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        std::string setup = "git -C '" + root.string() + "' init -q";
        if(*c.url) setup += " && git -C '" + root.string() + "' remote add origin '" + c.url + "'";
        ASSERT_EQ(std::system(setup.c_str()), 0);
        const std::string output = (root / "version_info.h").string();
        ASSERT_EQ(std::system(("'" TEKO_CMAKE_COMMAND "' -DSOURCE_DIR='" + root.string() + "' -DOUTPUT='" + output +
                               "' -P '" TEKO_VERSION_SCRIPT "' >/dev/null")
                                  .c_str()),
                  0);
        std::ifstream in(output);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(std::string("#define TEKO_VERSION_GIT_ORIGIN \"") + c.recorded + "\"\n"),
                  std::string::npos)
            << text.str();
    }
    std::filesystem::remove_all(root);
}

} // namespace
