// The device's identity from the OTP blocks and the chip UID, and the key/value dump of it.

#include <hal_test.h>

#include <teko_hal_info.h>
#include <teko_hal_version.h>
#include <version/version.h>

#include <sim_identity.h>
#include <sim_otp.h>
#include <sim_test.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The twelve bytes all differ, so a wrong byte order or offset changes the result. Read as
// little-endian words they are 0x76543210, 0xFEDCBA98 and 0x67452301.
constexpr uint8_t kUid[12] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x23, 0x45, 0x67};

// Blocks are numbered from 1 and lie 128 bytes apart, so block 3 lands at offset 256. The struct
// is written byte for byte, which makes its memory layout the OTP layout.
template <typename Block> void program(const Block& block, uint32_t number) {
    sim_otp_factory_program((number - 1) * 128, reinterpret_cast<const uint8_t*>(&block), sizeof(block));
}

// Builds the same block on every call, so a test can program one copy and compare the result with
// another.
Otp1Data otp1() {
    Otp1Data data = {};
    data.header = {TEKO_HAL_FLASH_OTP_MAGIC, 1, 9};
    data.hw_timestamp = 1700000000u;
    const uint8_t mac[6] = {0x0C, 0xFA, 0x22, 0x01, 0x02, 0x03};
    std::memcpy(data.u5_usb_mac, mac, 6);
    // Copies the eight characters without a terminator.
    std::memcpy(data.hw_model, "VLM-T21A", 8);
    data.hw_version = 3;
    data.hw_target = 21;
    data.hw_body = 4;
    data.hw_connect = 1;
    return data;
}

class Version : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { teko_log_init(); }
    // Starts from blank OTP and a known UID. Tests that program a single block rely on the others
    // being empty.
    void SetUp() override {
        hal_test::power_on_models();
        sim_otp_unmap();
        sim_identity_reset();
        sim_identity_set_uid(kUid);
    }
    // Kept out of SetUp because a test has to program its blocks before the version code reads
    // them. Returns what was logged on the way.
    std::string init() {
        sim_test::LogCapture log;
        sim_test::run([] { teko_hal_version_init(); });
        return log.text();
    }
};

TEST_F(Version, BlankOtpFallsBack) {
    std::string log = init();
    EXPECT_NE(std::string::npos, log.find("OTP1: empty, OTP2: empty, OTP3: empty, OTP4: empty")) << log;
    EXPECT_NE(std::string::npos, log.find("TekoHalVersion")) << log;
    EXPECT_STREQ("Unknown", teko_hal_version_get_model_code());
    EXPECT_STREQ("Unknown", teko_hal_version_get_hw_version_code());
    EXPECT_EQ(22, teko_hal_version_get_hw_target()) << "the build's target";
    // The two target getters differ on purpose: this one reports only what OTP holds, which is
    // nothing, while the one above falls back.
    EXPECT_EQ(0, teko_hal_version_get_hw_target_otp());
    EXPECT_EQ(0, teko_hal_version_get_hw_version());
    EXPECT_EQ(0u, teko_hal_version_get_hw_timestamp());
    EXPECT_EQ(TekoHalVersionColorUnknown, teko_hal_version_get_hw_color());
    EXPECT_EQ(TekoHalVersionKeyCurveNone, teko_hal_version_get_sign_curve());
    // Absent data is reported as a null pointer, not as a pointer to blank bytes, so callers must
    // check before reading.
    EXPECT_EQ(nullptr, teko_hal_version_get_sign_pubkey());
    EXPECT_EQ(nullptr, teko_hal_version_get_otp_mcu_uid());
    EXPECT_EQ(nullptr, teko_hal_version_get_otp2_signature());

    // Maker's prefix, then bits 23-16 and 7-0 of the first UID word and bits 23-16 of the second (little-endian).
    const uint8_t* mac = teko_hal_version_get_usb_mac();
    EXPECT_EQ(0x02, mac[0]);
    EXPECT_EQ(0x80, mac[1]);
    EXPECT_EQ(0xE1, mac[2]);
    // From the first word, 0x76543210, come 0x54 and 0x10; from the second, 0xFEDCBA98, comes
    // 0xDC.
    EXPECT_EQ(0x54, mac[3]);
    EXPECT_EQ(0x10, mac[4]);
    EXPECT_EQ(0xDC, mac[5]);
}

TEST_F(Version, ProgrammedBlocksGiveTheirFields) {
    program(otp1(), 1);
    // The fields are filled by position: header, timestamp, colour, region.
    Otp2Data two = {{TEKO_HAL_FLASH_OTP_MAGIC, 2, 1}, 1700000500u, TekoHalVersionColorWhite, 3};
    program(two, 2);
    Otp3Data three = {};
    three.header = {TEKO_HAL_FLASH_OTP_MAGIC, 3, 1};
    three.hw_otp3_curve = TekoHalVersionKeyCurveSecp224r1;
    std::memset(three.hw_otp3_pkey, 0xA5, sizeof(three.hw_otp3_pkey));
    program(three, 3);

    std::string log = init();
    EXPECT_NE(std::string::npos, log.find("OTP1: valid, OTP2: valid, OTP3: valid, OTP4: empty")) << log;
    EXPECT_STREQ("VLM-T21A", teko_hal_version_get_model_code());
    EXPECT_STREQ("VLM-T21A", teko_hal_version_get_name_ptr());
    // Joined from the fields of OTP1: version 3, target 21, body 4, connect 1.
    EXPECT_STREQ("3.T21.B4.C1", teko_hal_version_get_hw_version_code());
    EXPECT_EQ(21, teko_hal_version_get_hw_target()) << "OTP1 wins over the build";
    EXPECT_EQ(4, teko_hal_version_get_hw_body());
    EXPECT_EQ(1700000000u, teko_hal_version_get_hw_timestamp());
    EXPECT_EQ(1700000500u, teko_hal_version_get_hw_timestamp_qc());
    EXPECT_EQ(TekoHalVersionColorWhite, teko_hal_version_get_hw_color());
    EXPECT_EQ(3, teko_hal_version_get_hw_region());
    EXPECT_EQ(TekoHalVersionKeyCurveSecp224r1, teko_hal_version_get_sign_curve());
    // Block 3 starts at 2 * 128 = 256 and its key 5 bytes further on. Comparing addresses shows
    // that the getter hands out the OTP memory itself and not a copy.
    EXPECT_EQ(sim_otp_memory() + 256 + 5, teko_hal_version_get_sign_pubkey()) << "points into the OTP area";
    EXPECT_EQ(0, std::memcmp(otp1().u5_usb_mac, teko_hal_version_get_usb_mac(), 6));
}

struct Validity {
    const char* name;
    uint16_t magic;
    uint8_t index;
    bool valid;
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const Validity& value, std::ostream* out) {
    *out << value.name;
}

class VersionValidity : public Version, public ::testing::WithParamInterface<Validity> {};

TEST_P(VersionValidity, NeedsMagicAndItsOwnIndex) {
    // The fields after magic and index are all ones, as in erased memory, so the verdict can rest
    // only on those two.
    Otp2Data two = {{GetParam().magic, GetParam().index, 0xFF}, 0xFFFFFFFFu, 0xFF, 0xFF};
    program(two, 2);
    init();
    EXPECT_EQ(GetParam().valid, teko_hal_version_is_otp_valid(TekoHalOtpBlockOtp2));
    // Block 1 was never programmed. It must stay invalid even in the case where block 2 carries
    // index 1, because a block counts only in its own place.
    EXPECT_FALSE(teko_hal_version_is_otp_valid(TekoHalOtpBlockOtp1));
}

// The last argument turns each case name into part of the test name, so the names must be unique
// and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, VersionValidity,
                         ::testing::Values(Validity{"Good", TEKO_HAL_FLASH_OTP_MAGIC, 2, true},
                                           Validity{"WrongMagic", 0x3714, 2, false},
                                           Validity{"AnotherBlocksIndex", TEKO_HAL_FLASH_OTP_MAGIC, 1, false},
                                           Validity{"Erased", 0xFFFF, 0xFF, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Version, UidIsKeptLastByteFirst) {
    init();
    ASSERT_EQ(12u, teko_hal_version_uid_size());
    // The stored UID is reversed: its first byte is 0x67, the last of kUid, and its last byte is
    // 0x10.
    for(size_t i = 0; i < 12; i++) EXPECT_EQ(kUid[11 - i], teko_hal_version_uid()[i]) << i;
    // Block numbers just outside 1 to 4 must answer false.
    EXPECT_FALSE(teko_hal_version_is_otp_valid(TekoHalFlashOtpBlock(5)));
    EXPECT_FALSE(teko_hal_version_is_otp_valid(TekoHalFlashOtpBlock(0)));
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Two parallel lists: last[i] is the end flag that came with pairs[i].
struct Dump {
    Pairs pairs;
    std::vector<bool> last;
};

// Runs the key/value listing with the given separator and collects every call in order.
Dump dump(char sep) {
    Dump result;
    sim_test::run([&] {
        teko_hal_info_get(
            [](const char* key, const char* value, bool last, void* context) {
                // The callback captures nothing, so the result travels through the context
                // pointer. Key and value are copied into strings, which keeps them usable after
                // the callback returns.
                auto* out = static_cast<Dump*>(context);
                out->pairs.emplace_back(key, value);
                out->last.push_back(last);
            },
            sep, &result);
    });
    return result;
}

TEST_F(Version, InfoListsEveryKeyInOrder) {
    program(otp1(), 1);
    init();
    Dump info = dump('_');

    const std::vector<std::string> keys = {"u5_firmware_commit",
                                           "u5_firmware_branch",
                                           "u5_firmware_commit_dirty",
                                           "u5_firmware_version",
                                           "u5_firmware_builddate",
                                           "u5_firmware_target",
                                           "u5_firmware_api_major",
                                           "u5_firmware_api_minor",
                                           "u5_firmware_origin_fork",
                                           "u5_firmware_origin_git",
                                           "u5_usb_mac",
                                           "u5_hardware_uid",
                                           "u5_otp1_valid",
                                           "u5_otp1_model",
                                           "u5_otp1_version",
                                           "u5_otp1_target",
                                           "u5_otp1_body",
                                           "u5_otp1_connect",
                                           "u5_otp1_version_code",
                                           "u5_otp1_timestamp",
                                           "u5_otp2_valid",
                                           "u5_otp2_color",
                                           "u5_otp2_region",
                                           "u5_otp2_timestamp",
                                           "u5_otp3_valid",
                                           "u5_otp3_curve",
                                           "u5_otp3_pubkey",
                                           "u5_otp4_valid",
                                           "u5_otp4_mcu_uid",
                                           "u5_otp4_otp1_sig",
                                           "u5_otp4_otp2_sig"};
    // An assertion that ends the test, because the loop below indexes info by the positions of
    // keys.
    ASSERT_EQ(keys.size(), info.pairs.size());
    for(size_t i = 0; i < keys.size(); i++) {
        EXPECT_EQ(keys[i], info.pairs[i].first);
        // The end flag must be set on the final key and on no other.
        EXPECT_EQ(i + 1 == keys.size(), info.last[i]) << keys[i];
    }

    // Looks a value up by key. An unknown key gives a marker text, so a failed comparison shows
    // that the key was absent.
    auto value = [&](const std::string& key) {
        for(auto& [k, v] : info.pairs)
            if(k == key) return v;
        return std::string("<missing>");
    };
    EXPECT_EQ(version_get_githash(nullptr), value("u5_firmware_commit"));
    // The firmware target is the build's, 22, even though OTP1 holds 21; the two are listed under
    // separate keys.
    EXPECT_EQ("22", value("u5_firmware_target"));
    EXPECT_EQ("0", value("u5_firmware_api_major"));
    EXPECT_EQ("Official", value("u5_firmware_origin_fork"));
    EXPECT_EQ("0c:fa:22:01:02:03", value("u5_usb_mac"));
    // The UID is printed in its stored order, last byte first, as two lower-case hex digits per
    // byte.
    EXPECT_EQ("67452301fedcba9876543210", value("u5_hardware_uid"));
    EXPECT_EQ("true", value("u5_otp1_valid"));
    EXPECT_EQ("VLM-T21A", value("u5_otp1_model"));
    EXPECT_EQ("21", value("u5_otp1_target"));
    EXPECT_EQ("3.T21.B4.C1", value("u5_otp1_version_code"));
    EXPECT_EQ("1700000000", value("u5_otp1_timestamp"));
    // Only block 1 was programmed. Keys of empty blocks are still listed, with "false" for
    // validity and "null" for their data.
    EXPECT_EQ("false", value("u5_otp3_valid"));
    EXPECT_EQ("null", value("u5_otp3_pubkey"));
    EXPECT_EQ("null", value("u5_otp4_otp2_sig"));
}

TEST_F(Version, InfoWithDotsNamesCommitAndBranchAsPaths) {
    // The signatures stay zero; only the header and the MCU UID are filled in.
    Otp4Data four = {};
    four.header = {TEKO_HAL_FLASH_OTP_MAGIC, 4, 1};
    std::memset(four.hw_otp4_mcu_uid, 0xAB, 12);
    program(four, 4);
    init();
    Dump info = dump('.');
    // Guards the indexing below, where size() - 3 would wrap around on a shorter list.
    ASSERT_GE(info.pairs.size(), 3u);
    // With dots, commit and branch gain a last part, "hash" and "name". Otherwise "commit" would
    // be both a value and the parent of "commit.dirty".
    EXPECT_EQ("u5.firmware.commit.hash", info.pairs[0].first);
    EXPECT_EQ("u5.firmware.branch.name", info.pairs[1].first);
    EXPECT_EQ("u5.firmware.commit.dirty", info.pairs[2].first);
    // The list ends with the MCU UID and the two signatures, so the UID is third from the end.
    EXPECT_EQ("u5.otp4.mcu.uid", info.pairs[info.pairs.size() - 3].first);
    std::string uid;
    for(int i = 0; i < 12; i++) uid += "ab";
    EXPECT_EQ(uid, info.pairs[info.pairs.size() - 3].second);
    // 112 digits are 56 bytes in hex.
    EXPECT_EQ(std::string(112, '0'), info.pairs.back().second) << "a zero signature is data, not null";
}

} // namespace
