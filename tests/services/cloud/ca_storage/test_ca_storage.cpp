// The CA bundle from the card: missing, with a malformed certificate among good ones, at the size limit and one
// byte over it.

#include <ca_storage.h>

#include <log_capture.h>
#include <mqtt_broker.h>
#include <storage_board.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Each load() boots the device afresh on the same card, so a test can change the bundle with put()
// between loads and see the new loader's lines.
class CaBundle : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        StorageBoard::SetUp();
        publish_storage_ = true;
        attach();
    }

    void put(const std::string& text) {
        const std::string path = host_path(2, "apps_assets/shared/ca/cacert.pem");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Opening truncates, so each call replaces the earlier bundle. Binary mode keeps the byte
        // count exact, which the size limit cases rely on.
        std::ofstream(path, std::ios::binary) << text;
    }

    // The certificates loaded and the loader's lines.
    std::pair<size_t, std::string> load() {
        size_t count = 0;
        std::string lines;
        boot([&](Storage*) {
            // Starts before the loader and is read before it goes out of scope, so `lines` holds
            // what was logged in between.
            sim_test::LogCapture log;
            CaStorage* ca = ca_storage_alloc(CA_STORAGE_BUNDLE_PATH);
            count = ca_storage_count(ca);
            ca_storage_free(ca);
            for(const std::string& line : log.lines()) lines += line + "\n";
        });
        return {count, lines};
    }
};

TEST_F(CaBundle, LoadsWhatParsesAndRefusesWhatIsMissingOrTooLarge) {
    if(!sim_test::MosquittoBroker::available()) GTEST_SKIP() << "needs openssl";
    sim_test::TestCertificates certs;
    ASSERT_TRUE(certs.ok());
    const std::string ca = certs.text("ca.crt"), other = certs.text("other_ca.crt");

    auto [none, missing] = load();
    EXPECT_EQ(none, 0u);
    EXPECT_NE(missing.find("CaStorage: Failed to open CA bundle file: /ext/apps_assets/shared/ca/cacert.pem"),
              std::string::npos)
        << missing;

    std::string broken = other;
    // Swaps one character in the middle for a different one, whatever was there, so the length
    // stays the same and only the content is damaged.
    broken[broken.size() / 2] = broken[broken.size() / 2] == 'A' ? 'B' : 'A';
    put(ca + broken + other);
    auto [two, partly] = load();
    EXPECT_EQ(two, 2u);
    EXPECT_NE(partly.find("CaStorage: Failed to parse 1 certificates in the chain"), std::string::npos) << partly;

    // Padding of CA_STORAGE_BUNDLE_MAX - ca.size() line breaks brings the file to exactly the
    // limit; one more byte further down makes the loader refuse the whole file, good certificate
    // included.
    put(ca + std::string(CA_STORAGE_BUNDLE_MAX - ca.size(), '\n'));
    auto [at_limit, limit_lines] = load();
    EXPECT_EQ(at_limit, 1u) << limit_lines;
    EXPECT_NE(limit_lines.find("CaStorage: Load CA bundle OK"), std::string::npos);

    put(ca + std::string(CA_STORAGE_BUNDLE_MAX - ca.size() + 1, '\n'));
    auto [over, over_lines] = load();
    EXPECT_EQ(over, 0u);
    EXPECT_NE(over_lines.find("CaStorage: CA bundle file size exceeds 350 KB"), std::string::npos) << over_lines;

    put("");
    EXPECT_NE(load().second.find("CaStorage: CA bundle file is empty"), std::string::npos);
}

} // namespace
