// The TLS crypto service against the simulated co-processor's key store in virtual time: the certificates and
// a signature that verifies, a late answer skipped, a silent co-processor, the device key's whole-message
// signing, and the command `tls_crypto_test`.

#include <tls_crypto.h>

#include "intercom_fixture.h"

#include <mongoose_tls.h>
#include <shell_test.h>
#include <sim_coprocessor_keystore.h>

#include <core/kernel.h>
#include <teko_hal_random.h>

#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs the TLS crypto service against a simulated co-processor and checks its answers with mbedTLS
// and with the simulator's own verifier. with_crypto() powers the board model on, attaches the key
// store, starts the service and hands its record to the test body. The simulator's switches for
// stale answers and for silence stay as set until they are changed back, so the order of steps
// within a body matters. Times are virtual, which lets the command test wait for thousands of
// seconds. The configuration test needs none of this and calls the validator directly.
extern "C" void cli_command_tls_crypto_test(PipeSide* pipe, TekoString* args, void* context);

namespace {

using namespace intercom_test;

// The service thread has to be started before the record is opened, because the record is the
// service's own. The pointer returned is what the client calls take as their first argument.
TlsCrypto* start_crypto() {
    TekoThread* service = teko_thread_alloc_ex("TlsCryptoSrv", 3072, tls_crypto_srv, nullptr);
    kept().push_back(service);
    teko_thread_start(service);
    return static_cast<TlsCrypto*>(teko_record_open(RECORD_TLS_CRYPTO));
}

// The key store is attached before the simulation runs, so it is there when the service makes its
// first request. An ASSERT that fails in a body leaves just that lambda, and the code after it
// here still runs.
template <typename Body> void with_crypto(Body body) {
    in_fresh_process([&] {
        power_on();
        sim_coprocessor_keystore_attach(nullptr);
        sim_test::run([&] {
            start();
            teko_hal_random_init();
            TlsCrypto* crypto = start_crypto();
            teko_delay_ms(200); // the link comes up and the channel is announced
            body(crypto);
        });
    });
}

// The search resumes one character after each hit, so overlapping matches would count too: "aa" is
// found twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for(size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(TlsCrypto, TheChainAndASignatureComeFromTheCoprocessor) {
    with_crypto([](TlsCrypto* crypto) {
        static TlsCryptoCertificate device, intermediate;
        ASSERT_EQ(tls_crypto_get_certificate(crypto, TlsCryptoKeyIdDevice, &device), TlsCryptoStatusOk);
        ASSERT_EQ(tls_crypto_get_certificate(crypto, TlsCryptoKeyIdIntermediate, &intermediate), TlsCryptoStatusOk);
        mbedtls_x509_crt chain;
        mbedtls_x509_crt_init(&chain);
        // mbedTLS appends each parsed certificate to the list. The Device one must go in first, to
        // be the head that is verified, with the Intermediate behind it as chain.next.
        ASSERT_EQ(mbedtls_x509_crt_parse_der(&chain, device.bytes, device.length), 0);
        ASSERT_EQ(mbedtls_x509_crt_parse_der(&chain, intermediate.bytes, intermediate.length), 0);
        // The Device certificate is issued by the Intermediate: it verifies against it.
        uint32_t flags = 0;
        EXPECT_EQ(mbedtls_x509_crt_verify(&chain, chain.next, nullptr, nullptr, &flags, nullptr, nullptr), 0);
        mbedtls_x509_crt_free(&chain);

        // The largest message the service accepts by its own constant, so the signature also
        // covers the upper limit of the length.
        std::vector<uint8_t> message(TLS_CRYPTO_MESSAGE_MAX, 0x5A);
        static TlsCryptoSignature signature;
        ASSERT_EQ(tls_crypto_sign(crypto, TlsCryptoKeyIdDevice, message.data(), message.size(), &signature),
                  TlsCryptoStatusOk);
        EXPECT_TRUE(sim_coprocessor_tls_verify(message.data(), message.size(), signature.bytes, signature.length));
        // Only the device key signs: the co-processor refuses the other.
        EXPECT_EQ(tls_crypto_sign(crypto, TlsCryptoKeyIdIntermediate, message.data(), 1, &signature),
                  TlsCryptoStatusErrorInternal);
        // The caller sees a general internal error; the co-processor's own error number shows up
        // in the log alone.
        EXPECT_NE(log_text().find("SignMessage (3) failed with error: 2"), std::string::npos) << log_text();
    });
}

TEST(TlsCrypto, ALateAnswerIsSkippedAndASilentCoprocessorTimesOut) {
    with_crypto([](TlsCrypto* crypto) {
        static TlsCryptoCertificate certificate;
        // With this switch on, an outdated answer arrives ahead of the real one. The call must
        // pass over it and still return Ok with a certificate of plausible size.
        sim_coprocessor_tls_set_stale_first(true);
        EXPECT_EQ(tls_crypto_get_certificate(crypto, TlsCryptoKeyIdDevice, &certificate), TlsCryptoStatusOk);
        EXPECT_GT(certificate.length, 100u);
        sim_coprocessor_tls_set_stale_first(false);
        sim_coprocessor_tls_set_silent(true);
        const uint32_t start = teko_get_tick();
        EXPECT_EQ(tls_crypto_get_certificate(crypto, TlsCryptoKeyIdDevice, &certificate), TlsCryptoStatusErrorTimeout);
        // The unsigned difference stays right even if the tick counter wraps. The bound allows the
        // call a little over three seconds before it must give up.
        EXPECT_LE(teko_get_tick() - start, 3100u);
        sim_coprocessor_tls_set_silent(false);
        // The service is free again at once.
        EXPECT_EQ(tls_crypto_get_certificate(crypto, TlsCryptoKeyIdIntermediate, &certificate), TlsCryptoStatusOk);
    });
}

TEST(TlsCrypto, TheDeviceKeySignsWholeMessagesWithSha256Only) {
    with_crypto([](TlsCrypto*) {
        mbedtls_pk_context key;
        mbedtls_pk_init(&key);
        ASSERT_EQ(mongoose_tls_device_key_setup(&key), 0);
        EXPECT_STREQ(mbedtls_pk_get_name(&key), "ECDSA_HW");
        EXPECT_EQ(mbedtls_pk_get_bitlen(&key), 256u);
        EXPECT_TRUE(mbedtls_pk_can_do(&key, MBEDTLS_PK_ECDSA));
        mbedtls_pk_free(&key);

        const std::string input(64, ' ');
        // A DER-encoded ECDSA signature on a 256-bit curve takes at most 72 bytes, so 80 is enough
        // room.
        unsigned char sig[80];
        size_t sig_len = 0;
        const uint32_t before = sim_coprocessor_tls_requests();
        EXPECT_EQ(mongoose_tls_pk_sign_with_hw_crypto(MBEDTLS_MD_SHA384,
                                                      reinterpret_cast<const unsigned char*>(input.data()),
                                                      input.size(), sig, sizeof(sig), &sig_len),
                  MBEDTLS_ERR_PK_FEATURE_UNAVAILABLE);
        // An unchanged request count shows that the hash type is refused locally, before anything
        // is sent to the co-processor.
        EXPECT_EQ(sim_coprocessor_tls_requests(), before);
        EXPECT_NE(log_text().find("Unsupported MD algorithm 0x07"), std::string::npos);
        ASSERT_EQ(mongoose_tls_pk_sign_with_hw_crypto(MBEDTLS_MD_SHA256,
                                                      reinterpret_cast<const unsigned char*>(input.data()),
                                                      input.size(), sig, sizeof(sig), &sig_len),
                  0);
        // The verifier gets the 64 input bytes themselves and not a digest of them: the signing
        // function takes the whole message.
        EXPECT_TRUE(
            sim_coprocessor_tls_verify(reinterpret_cast<const uint8_t*>(input.data()), input.size(), sig, sig_len));
        // Same input and hash as the call that succeeded, but with room for 8 bytes, so the size
        // of the output buffer is the one thing that can fail.
        EXPECT_EQ(mongoose_tls_pk_sign_with_hw_crypto(MBEDTLS_MD_SHA256,
                                                      reinterpret_cast<const unsigned char*>(input.data()),
                                                      input.size(), sig, 8, &sig_len),
                  MBEDTLS_ERR_SSL_BUFFER_TOO_SMALL);
    });
}

// The order of the checks shows in the rows: with both paths empty the certificate is reported,
// not the key. A null certificate path counts the same as an empty one. The Device and None types
// pass without paths.
TEST(TlsConfigValidate, CustomNeedsBothPathsAndOnlyKnownTypesPass) {
    struct Case {
        TlsClientCertType type;
        const char *certificate, *key;
        TlsConfigValidationStatus status;
    } cases[] = {
        {TlsClientCertTypeNone, nullptr, nullptr, TlsConfigValidationStatusOk},
        {TlsClientCertTypeDevice, nullptr, nullptr, TlsConfigValidationStatusOk},
        {TlsClientCertTypeCustom, "/a.crt", "/a.key", TlsConfigValidationStatusOk},
        {TlsClientCertTypeCustom, "/a.crt", "", TlsConfigValidationStatusPrivateKeyNotSpecified},
        {TlsClientCertTypeCustom, "", "", TlsConfigValidationStatusClientCertNotSpecified},
        {TlsClientCertTypeCustom, nullptr, "/a.key", TlsConfigValidationStatusClientCertNotSpecified},
        {TlsClientCertTypeInvalid, nullptr, nullptr, TlsConfigValidationStatusInvalidType},
    };
    for(const Case& c : cases) {
        // A fresh configuration for each row, so that no type or path carries over. The defaults
        // are checked on the way: no client certificate, and the server's certificate is not
        // ignored.
        TlsConfig config;
        tls_config_init(&config);
        EXPECT_EQ(config.client_cert_info.type, TlsClientCertTypeNone);
        EXPECT_FALSE(config.is_server_cert_ignored);
        config.client_cert_info.type = c.type;
        config.client_cert_info.paths = {c.certificate, c.key};
        EXPECT_EQ(tls_config_validate(&config), c.status) << int(c.type);
    }
}

// The command's output, taken as it comes (the pipe holds 8192 bytes), until its shell prompt returns.
std::string run_test_command(cli_test::Terminal& t, uint32_t limit_s, bool interrupt_after_first) {
    std::string out = t.exchange("tls_crypto_test\r", 100);
    // The command name has 15 characters, so the search for the prompt starts behind its echo; a
    // prompt printed before the command does not end the loop. The limit counts passes of one
    // second each.
    for(uint32_t s = 0; s < limit_s && out.find(">: ", out.find("tls_crypto_test") + 16) == std::string::npos; s++) {
        teko_delay_ms(1000);
        out += t.take();
        // Sends Ctrl+C once, in the sixth pass, when the command has had about six seconds to
        // sign. Without it a healthy run would go on until the limit.
        if(interrupt_after_first && s == 5) t.type("\x03", 10);
    }
    return out;
}

TEST(TlsCrypto, TheTestCommandSignsUntilStoppedAndGivesUpAfterTenCyclesOfFailures) {
    with_crypto([](TlsCrypto*) {
        shell_test::with_shell({{"tls_crypto_test", cli_command_tls_crypto_test}}, [](cli_test::Terminal& t) {
            std::string healthy = run_test_command(t, 60, true);
            EXPECT_EQ(count(healthy, "Failed to sign data"), 0u) << healthy;
            EXPECT_GT(sim_coprocessor_tls_requests(), 10u);

            sim_coprocessor_tls_set_silent(true);
            // The time allowed must cover every timeout: 640 failures of about three seconds come
            // to roughly 1900 s, well below 4000. No interrupt is sent, so the command has to end
            // by itself.
            std::string silent = run_test_command(t, 4000, false);
            // 640 failures over 10 cycles means 64 failures in each before the error limit is
            // reported. The colour codes are part of the expected text.
            EXPECT_EQ(count(silent, "\e[31mFailed to sign data\r\n\e[0m"), 640u);
            EXPECT_EQ(count(silent, "\e[33mMax error count reached in "), 10u);
            EXPECT_EQ(count(silent, "Recovered"), 0u);
        });
    });
}

} // namespace
