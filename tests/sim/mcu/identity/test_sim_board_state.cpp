// The chip's files in the state folder: created fresh, kept across openings, edited by hand.

#include "sim_bkpsram.h"
#include "sim_board_state.h"
#include "sim_identity.h"
#include "sim_otp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test works in a temporary folder of its own. The memories and the identity belong to the
// process, so TearDown unmaps and resets them as well as deleting the files.
class BoardState : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/board-state-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        sim_identity_reset();
    }
    void TearDown() override {
        sim_bkpsram_unmap();
        sim_otp_unmap();
        sim_identity_reset();
        // rmdir takes only an empty folder, so the files go first; unlinking one that a test never
        // created fails harmlessly.
        for(const char* name : {"bkpsram.bin", "otp.bin", "identity.txt"}) unlink(path(name).c_str());
        rmdir(dir_.c_str());
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    // Reads the file itself and not the mapped memory; a file that cannot be opened gives an empty
    // string.
    std::string read(const char* name) const {
        std::ifstream file(path(name), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string dir_;
};

TEST_F(BoardState, FreshFilesLookLikeANewChip) {
    ASSERT_TRUE(sim_board_state_open(dir_.c_str()));
    EXPECT_EQ(std::string(SIM_BKPSRAM_SIZE, '\0'), read("bkpsram.bin"));
    EXPECT_EQ(std::string(SIM_OTP_SIZE, '\xFF'), read("otp.bin")) << "erased";
    std::string identity = read("identity.txt");
    EXPECT_NE(std::string::npos, identity.find("uid=")) << identity;
    EXPECT_NE(std::string::npos, identity.find("flash_kib=auto")) << identity;
}

TEST_F(BoardState, ContentsSurviveReopening) {
    ASSERT_TRUE(sim_board_state_open(dir_.c_str()));
    sim_bkpsram_memory()[5] = 0x42;
    const uint8_t programmed[2] = {0x37, 0x13};
    // Two bytes from offset 130 fill 130 and 131, so 132 must still read as erased later.
    sim_otp_factory_program(130, programmed, 2);
    uint8_t uid[SIM_IDENTITY_UID_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    sim_identity_set_uid(uid);
    sim_identity_set_options(SIM_IDENTITY_OPTION_PA15_PUPEN);

    // As after a re-execution: process memory first, then the same folder.
    sim_bkpsram_unmap();
    sim_otp_unmap();
    sim_identity_reset();
    // Shows that process memory was really dropped, so the values checked after reopening can come
    // only from the files.
    ASSERT_EQ(0, sim_bkpsram_memory()[5]);
    ASSERT_TRUE(sim_board_state_open(dir_.c_str()));

    EXPECT_EQ(0x42, sim_bkpsram_memory()[5]);
    EXPECT_EQ(0x37, sim_otp_memory()[130]);
    EXPECT_EQ(0xFF, sim_otp_memory()[132]);
    EXPECT_EQ(0, std::memcmp(uid, sim_identity_uid(), sizeof(uid)));
    EXPECT_EQ(SIM_IDENTITY_OPTION_PA15_PUPEN, sim_identity_get_options());
}

TEST_F(BoardState, IdentityEditedByHand) {
    {
        // The inner block closes the stream, so the text is on disk before the folder is opened.
        std::ofstream file(path("identity.txt"));
        file << "uid=00112233445566778899aabb\nflash_kib=2048\noptions=zz\nnonsense\n";
    }
    ASSERT_TRUE(sim_board_state_open(dir_.c_str()));
    // The 24 hex digits fill twelve bytes from left to right, so the last pair, bb, lands in byte
    // 11.
    EXPECT_EQ(0xBB, sim_identity_uid()[11]);
    EXPECT_EQ(2048, sim_identity_get_flash_size_kib());
    EXPECT_EQ(0u, sim_identity_get_options()) << "a line that does not parse keeps the value";
}

TEST_F(BoardState, AShortOtpFileIsCompletedErased) {
    {
        std::ofstream file(path("otp.bin"), std::ios::binary);
        // Zeros differ from the erased 0xFF, which makes the border between bytes 15 and 16
        // visible.
        file << std::string(16, '\0');
    }
    ASSERT_TRUE(sim_board_state_open(dir_.c_str()));
    EXPECT_EQ(0, sim_otp_memory()[15]);
    EXPECT_EQ(0xFF, sim_otp_memory()[16]);
    EXPECT_EQ(size_t(SIM_OTP_SIZE), read("otp.bin").size());
}

TEST_F(BoardState, AFolderThatIsNotThereFails) {
    EXPECT_FALSE(sim_board_state_open((dir_ + "/missing").c_str()));
}

} // namespace
