// The build record as the build fills it.

#include <version/version.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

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

} // namespace
