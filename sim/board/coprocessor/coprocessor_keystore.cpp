// Channels 6 and 7 of the simulated co-processor. Frames are coded here from the frame tables, apart from the
// firmware's coding.
#include "sim_coprocessor_keystore.h"

#include "sim_context.h"
#include "sim_coprocessor.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/sha256.h>
#include <mbedtls/x509_crt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Type at 0, request number at 2, key number at 4, 800 bytes of message from 8 and its length at
// 808, which makes 812 in all.
constexpr size_t kTlsRequestSize = 812;
constexpr size_t kTlsResponseSize = 808;
// Command, address and length take four bytes each, and one chunk of 512 follows: 12 + 512 = 524.
constexpr size_t kBackupFrameSize = 524;
constexpr size_t kChunk = 512;

// The numbers go over the wire and also index backup_counts, so a new command needs a larger array
// and a wider check there. This side sends kAsk and kNack as its answers.
enum : uint32_t { kRead = 0, kWrite = 1, kInit = 2, kDeinit = 3, kWipe = 4, kAsk = 5, kNack = 6 };

struct Keystore {
    std::mutex mutex;
    std::string folder;
    // Set once the material for the current folder has been loaded or generated.
    bool made = false;
    // Both certificates and the device's private key, in DER form.
    std::vector<uint8_t> intermediate, device, key;
    std::vector<uint8_t> user_data;
    bool tls_silent = false, tls_stale = false;
    uint32_t tls_requests = 0;
    // Compared with the chunk number of a write. Minus one matches no chunk the range check lets
    // through, so nothing is refused on purpose.
    int nack_chunk = -1;
    bool overlong = false, backup_silent = false, initialized = false;
    uint32_t backup_counts[7] = {};
};

Keystore g;

// The generator keeps a pointer to the entropy context beside it, so an object of this type must
// not be copied or moved. The destructor frees the generator first for the same reason.
struct Rng {
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    Rng() {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0);
    }
    ~Rng() {
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
};

// A file that cannot be opened gives an empty vector, which ensure_made() takes as missing.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> key_der(mbedtls_pk_context* key) {
    unsigned char buf[512];
    int n = mbedtls_pk_write_key_der(key, buf, sizeof(buf));
    // mbedTLS writes DER at the end of the buffer and returns its length, so the result is the
    // last n bytes: for n = 121 it starts at offset 391 of 512.
    return n > 0 ? std::vector<uint8_t>(buf + sizeof(buf) - n, buf + sizeof(buf)) : std::vector<uint8_t>();
}

std::vector<uint8_t> make_certificate(Rng& rng, mbedtls_pk_context* subject_key, const char* subject,
                                      mbedtls_pk_context* issuer_key, const char* issuer, bool ca, const char* serial) {
    mbedtls_x509write_cert crt;
    mbedtls_x509write_crt_init(&crt);
    mbedtls_x509write_crt_set_version(&crt, MBEDTLS_X509_CRT_VERSION_3);
    mbedtls_x509write_crt_set_md_alg(&crt, MBEDTLS_MD_SHA256);
    mbedtls_x509write_crt_set_subject_key(&crt, subject_key);
    mbedtls_x509write_crt_set_issuer_key(&crt, issuer_key);
    mbedtls_x509write_crt_set_subject_name(&crt, subject);
    mbedtls_x509write_crt_set_issuer_name(&crt, issuer);
    mbedtls_mpi mpi;
    mbedtls_mpi_init(&mpi);
    mbedtls_mpi_read_string(&mpi, 10, serial);
    mbedtls_x509write_crt_set_serial(&crt, &mpi);
    mbedtls_mpi_free(&mpi);
    // A fixed period keeps the certificates independent of the host's clock when they are made.
    mbedtls_x509write_crt_set_validity(&crt, "20250101000000", "20491231235959");
    // The path length of 0 lets the Intermediate issue end certificates but no further authority.
    // For the device certificate, -1 leaves the path length out.
    mbedtls_x509write_crt_set_basic_constraints(&crt, ca ? 1 : 0, ca ? 0 : -1);
    unsigned char buf[1024];
    int n = mbedtls_x509write_crt_der(&crt, buf, sizeof(buf), mbedtls_ctr_drbg_random, &rng.drbg);
    mbedtls_x509write_crt_free(&crt);
    return n > 0 ? std::vector<uint8_t>(buf + sizeof(buf) - n, buf + sizeof(buf)) : std::vector<uint8_t>();
}

// The Intermediate signs itself and the Device certificate; only the Device key is kept.
void make_keys() {
    Rng rng;
    mbedtls_pk_context intermediate_key, device_key;
    mbedtls_pk_init(&intermediate_key);
    mbedtls_pk_init(&device_key);
    for(mbedtls_pk_context* k : {&intermediate_key, &device_key}) {
        mbedtls_pk_setup(k, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY));
        mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(*k), mbedtls_ctr_drbg_random, &rng.drbg);
    }
    const char* issuer = "CN=Kestrin Simulated Intermediate,O=Velmora";
    // The issuer key signs both certificates here and is freed below without being stored, so
    // another certificate cannot be issued under it later.
    g.intermediate = make_certificate(rng, &intermediate_key, issuer, &intermediate_key, issuer, true, "1");
    g.device = make_certificate(rng, &device_key, "CN=kestrin-device,O=Velmora", &intermediate_key, issuer, false, "2");
    g.key = key_der(&device_key);
    mbedtls_pk_free(&intermediate_key);
    mbedtls_pk_free(&device_key);
}

// The area starts with the device key, as the co-processor keeps its material there.
void make_user_data() {
    // The same value a wipe leaves behind, so the space after the key looks wiped from the start.
    g.user_data.assign(SIM_COPROCESSOR_USER_DATA_SIZE, 0xFF);
    std::copy(g.key.begin(), g.key.end(), g.user_data.begin());
}

void save_user_data() {
    // Without a folder the material lives in memory only.
    if(!g.folder.empty()) write_file(g.folder + "/user_data.bin", g.user_data);
}

// Loads what the folder holds and generates what cannot be used. It works on the shared state
// without locking, so the caller holds g.mutex.
void ensure_made() {
    if(g.made) return;
    g.made = true;
    if(!g.folder.empty()) {
        g.intermediate = read_file(g.folder + "/intermediate.der");
        g.device = read_file(g.folder + "/device.der");
        g.key = read_file(g.folder + "/device_key.der");
        g.user_data = read_file(g.folder + "/user_data.bin");
    }
    // The three files belong together: the device certificate carries the public half of the key
    // and is signed by the Intermediate. If one is missing, a new set is made.
    if(g.intermediate.empty() || g.device.empty() || g.key.empty()) {
        make_keys();
        // The old area starts with the previous key, so it is emptied to make the size check below
        // rebuild it around the new one.
        g.user_data.clear();
        if(!g.folder.empty()) {
            write_file(g.folder + "/intermediate.der", g.intermediate);
            write_file(g.folder + "/device.der", g.device);
            write_file(g.folder + "/device_key.der", g.key);
        }
    }
    // Covers a missing file, one of the wrong length and the area just emptied. Later copies rely
    // on the full size.
    if(g.user_data.size() != SIM_COPROCESSOR_USER_DATA_SIZE) {
        make_user_data();
        save_user_data();
    }
}

// Low byte first, whatever the host's byte order: 524, or 20C in hex, is stored as 0C 02 00 00.
void put_u32(uint8_t* p, uint32_t v) {
    for(int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Signs the SHA-256 hash of the message, with the key parsed anew from its DER bytes on each call.
// The output needs room for MBEDTLS_PK_SIGNATURE_MAX_SIZE bytes, as the length is known only
// afterwards.
bool sign(const uint8_t* message, size_t length, uint8_t* out, size_t* out_len) {
    mbedtls_pk_context key;
    mbedtls_pk_init(&key);
    bool ok = mbedtls_pk_parse_key(&key, g.key.data(), g.key.size(), nullptr, 0) == 0;
    unsigned char hash[32];
    mbedtls_sha256_ret(message, length, hash, 0);
    if(ok) {
        Rng rng;
        ok = mbedtls_pk_sign(&key, MBEDTLS_MD_SHA256, hash, sizeof(hash), out, out_len, mbedtls_ctr_drbg_random,
                             &rng.drbg) == 0;
    }
    mbedtls_pk_free(&key);
    return ok;
}

void tls_answer(uint8_t type, uint8_t status, uint16_t id, const uint8_t* payload, size_t length) {
    uint8_t frame[kTlsResponseSize] = {};
    frame[0] = type;
    frame[1] = status;
    frame[2] = uint8_t(id);
    frame[3] = uint8_t(id >> 8);
    if(length > 0) std::memcpy(frame + 4, payload, length);
    // The length follows the payload field, whose size depends on the type: 4 + 800 = 804 for a
    // certificate, 4 + 80 = 84 for a signature. Callers keep to those sizes, and the frame has its
    // full length in both cases.
    put_u32(frame + (type == 0 ? 804 : 84), uint32_t(length));
    sim_coprocessor_send(SIM_COPROCESSOR_TLS_CHANNEL, frame, sizeof(frame));
}

void on_tls(void*, uint8_t, const uint8_t* data, size_t size) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::mutex> lock(g.mutex);
    // Counted before the checks, so requests that are dropped or left unanswered count as well.
    g.tls_requests++;
    if(size != kTlsRequestSize) {
        sim_coprocessor_log_line("coprocessor: tls request of a wrong size dropped\r\n");
        return;
    }
    if(g.tls_silent) return;
    ensure_made();
    const uint8_t type = data[0], key_id = data[4];
    const uint16_t id = uint16_t(data[2] | (data[3] << 8));
    // The extra answer goes ahead of the real one with the preceding request number, and number 0
    // wraps to 65535. The firmware has to skip it and wait for its own number.
    if(g.tls_stale) tls_answer(type, 0, uint16_t(id - 1), nullptr, 0);
    if(type == 0) {
        const std::vector<uint8_t>* cert = key_id == 0 ? &g.intermediate : key_id == 1 ? &g.device : nullptr;
        // An unknown key number and a certificate too large for the payload field get the same
        // status 2 with no payload.
        if(cert == nullptr || cert->size() > 800) {
            tls_answer(type, 2, id, nullptr, 0);
        } else {
            tls_answer(type, 0, id, cert->data(), cert->size());
        }
        return;
    }
    const uint32_t length = get_u32(data + 808);
    uint8_t signature[MBEDTLS_PK_SIGNATURE_MAX_SIZE];
    size_t signature_len = 0;
    // The length is checked before sign() runs, so the hash stays inside the 800-byte message
    // field. Only key 1 signs. The signature is held to 80 bytes afterwards, because its buffer is
    // sized for mbedTLS and not for the frame.
    if(type != 1 || key_id != 1 || length == 0 || length > 800 || !sign(data + 8, length, signature, &signature_len) ||
       signature_len > 80) {
        tls_answer(uint8_t(type), 2, id, nullptr, 0);
        return;
    }
    tls_answer(type, 0, id, signature, signature_len);
}

// With only a command given, this makes a bare answer. The frame still goes out at full size, with
// zeros in the rest.
void backup_send(uint32_t cmd, uint32_t address = 0, const uint8_t* data = nullptr, size_t size = 0) {
    uint8_t frame[kBackupFrameSize] = {};
    put_u32(frame, cmd);
    put_u32(frame + 4, address);
    put_u32(frame + 8, uint32_t(size));
    if(size > 0) std::memcpy(frame + 12, data, size);
    sim_coprocessor_send(SIM_COPROCESSOR_BACKUP_CHANNEL, frame, sizeof(frame));
}

void on_backup(void*, uint8_t, const uint8_t* data, size_t size) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::mutex> lock(g.mutex);
    if(size != kBackupFrameSize) {
        sim_coprocessor_log_line("coprocessor: backup frame of a wrong size dropped\r\n");
        return;
    }
    // Leaves before the counting, so a silent spell does not show in the backup counts, unlike the
    // TLS requests.
    if(g.backup_silent) return;
    ensure_made();
    const uint32_t cmd = get_u32(data), address = get_u32(data + 4), length = get_u32(data + 8);
    // Counts refused commands too, and the check keeps an unknown number from indexing past the
    // array.
    if(cmd < 7) g.backup_counts[cmd]++;
    switch(cmd) {
    case kInit:
        // Wiping, writing and reading are refused until this is set, and again after a deinit.
        g.initialized = true;
        backup_send(kAsk);
        break;
    case kDeinit:
        g.initialized = false;
        backup_send(kAsk);
        break;
    case kWipe:
        if(!g.initialized) {
            backup_send(kNack);
            break;
        }
        // This also erases the copy of the device key at the start of the area. Signing goes on
        // working, since it uses g.key.
        std::fill(g.user_data.begin(), g.user_data.end(), 0xFF);
        save_user_data();
        backup_send(kAsk);
        break;
    case kWrite:
        // The length is limited first, and the address is then compared with the size less the
        // length. Adding the two could wrap: address FFFFFFFF with length 2 would give 1 and pass.
        // Dividing by the chunk size gives the chunk to refuse, so address 1024 is chunk 2.
        if(!g.initialized || length > kChunk || address > SIM_COPROCESSOR_USER_DATA_SIZE - length ||
           int(address / kChunk) == g.nack_chunk) {
            backup_send(kNack);
            break;
        }
        std::memcpy(g.user_data.data() + address, data + 12, length);
        // The whole file is rewritten after each accepted chunk, so the folder follows the area in
        // memory.
        save_user_data();
        backup_send(kAsk);
        break;
    // The address and length of the request are not used: a read returns the whole area in chunks.
    case kRead: {
        if(!g.initialized) {
            backup_send(kNack);
            break;
        }
        // The acknowledgement comes before the data frames, and no further answer closes the
        // transfer.
        backup_send(kAsk);
        const size_t frames = SIM_COPROCESSOR_USER_DATA_SIZE / kChunk + (g.overlong ? 1 : 0);
        for(size_t i = 0; i < frames; i++) {
            // The source offset wraps while the address sent does not. The surplus frame of an
            // overlong read thus repeats the first chunk under an address just past the end.
            const size_t at = (i * kChunk) % SIM_COPROCESSOR_USER_DATA_SIZE;
            backup_send(kRead, uint32_t(i * kChunk), g.user_data.data() + at, kChunk);
        }
        break;
    }
    default:
        // Reached also by kAsk and kNack coming from the firmware. They were counted above but get
        // no answer.
        sim_coprocessor_log_line("coprocessor: unknown backup command dropped\r\n");
        break;
    }
}

} // namespace

extern "C" {

void sim_coprocessor_keystore_attach(const char* folder) {
    {
        SimContextScope host(SimContextHost);
        std::lock_guard<std::mutex> lock(g.mutex);
        const std::string next = folder == nullptr ? std::string() : std::string(folder);
        // Attaching again with the same folder keeps the keys and the user data, including changes
        // made since. Another folder loads or makes its own set.
        if(next != g.folder || !g.made) {
            g.folder = next;
            g.made = false;
            ensure_made();
        }
        // Settings and counts start afresh on each attach, even when the material is kept, so one
        // run does not carry its faults into the next.
        g.tls_silent = g.tls_stale = g.overlong = g.backup_silent = g.initialized = false;
        g.nack_chunk = -1;
        g.tls_requests = 0;
        std::fill(std::begin(g.backup_counts), std::end(g.backup_counts), 0u);
    }
    // The handlers take g.mutex themselves, so they are registered after the block above has
    // released it and the material is ready.
    sim_coprocessor_set_handler(SIM_COPROCESSOR_TLS_CHANNEL, on_tls, nullptr);
    sim_coprocessor_set_handler(SIM_COPROCESSOR_BACKUP_CHANNEL, on_backup, nullptr);
}

void sim_coprocessor_tls_set_silent(bool silent) {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.tls_silent = silent;
}

void sim_coprocessor_tls_set_stale_first(bool stale) {
    std::lock_guard<std::mutex> lock(g.mutex);
    // Stays in force for each request until it is turned off or the model is attached again.
    g.tls_stale = stale;
}

uint32_t sim_coprocessor_tls_requests(void) {
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.tls_requests;
}

size_t sim_coprocessor_tls_certificate(uint8_t key_id, uint8_t* out, size_t size) {
    std::lock_guard<std::mutex> lock(g.mutex);
    // A number other than 0 gives the device certificate, unlike a request over the channel, where
    // only 0 and 1 are known.
    const std::vector<uint8_t>& cert = key_id == 0 ? g.intermediate : g.device;
    // Nothing is copied when the buffer is too small, so the caller never gets part of a
    // certificate.
    if(cert.size() > size) return 0;
    std::memcpy(out, cert.data(), cert.size());
    return cert.size();
}

bool sim_coprocessor_tls_verify(const uint8_t* message, size_t length, const uint8_t* signature, size_t size) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::mutex> lock(g.mutex);
    mbedtls_x509_crt crt;
    mbedtls_x509_crt_init(&crt);
    // Checks against the public key in the certificate and not the stored private key, so a
    // certificate and key that do not match fail here.
    bool ok = mbedtls_x509_crt_parse_der(&crt, g.device.data(), g.device.size()) == 0;
    unsigned char hash[32];
    mbedtls_sha256_ret(message, length, hash, 0);
    // The parse result is tested first, because without it crt.pk holds no key to verify with.
    ok = ok && mbedtls_pk_verify(&crt.pk, MBEDTLS_MD_SHA256, hash, sizeof(hash), signature, size) == 0;
    mbedtls_x509_crt_free(&crt);
    return ok;
}

void sim_coprocessor_backup_set_nack_chunk(int index) {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.nack_chunk = index;
}

void sim_coprocessor_backup_set_overlong(bool overlong) {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.overlong = overlong;
}

void sim_coprocessor_backup_set_silent(bool silent) {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.backup_silent = silent;
}

uint32_t sim_coprocessor_backup_count(uint32_t cmd) {
    std::lock_guard<std::mutex> lock(g.mutex);
    return cmd < 7 ? g.backup_counts[cmd] : 0;
}

// The buffer needs SIM_COPROCESSOR_USER_DATA_SIZE bytes. Attaching comes first, as that is what
// gives the area its size.
void sim_coprocessor_user_data_get(uint8_t* out) {
    std::lock_guard<std::mutex> lock(g.mutex);
    std::memcpy(out, g.user_data.data(), SIM_COPROCESSOR_USER_DATA_SIZE);
}

void sim_coprocessor_user_data_poke(size_t offset, uint8_t value) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::mutex> lock(g.mutex);
    // An offset past the end is ignored. A change inside the area is saved to the folder at once,
    // just as a write over the channel is.
    if(offset >= g.user_data.size()) return;
    g.user_data[offset] = value;
    save_user_data();
}

} // extern "C"
