// `tls_crypto_test`: signs random blocks with the device key until it is stopped (Ctrl+C, or the pipe ends)
// or ten cycles are over; a cycle ends after 64 failures in a row.
#include "tls_crypto.h"

#include <cli/cli.h>
#include <core/kernel.h>
#include <core/record.h>
#include <teko_hal_random.h>

#include <cstdio>

namespace {

constexpr int kCycles = 10;
constexpr uint32_t kMaxErrors = 63;

} // namespace

extern "C" void cli_command_tls_crypto_test(PipeSide* pipe, TekoString*, void*) {
    auto* crypto = static_cast<TlsCrypto*>(teko_record_open(RECORD_TLS_CRYPTO));
    static uint8_t block[TLS_CRYPTO_MESSAGE_MAX];
    static TlsCryptoSignature signature;
    uint32_t errors = 0;
    int cycle = 0;
    uint32_t cycle_start = teko_get_tick();
    while(cycle < kCycles && !cli_is_pipe_broken_or_is_etx_next_char(pipe)) {
        teko_hal_random_fill_buf(block, sizeof(block));
        if(tls_crypto_sign(crypto, TlsCryptoKeyIdDevice, block, sizeof(block), &signature) != TlsCryptoStatusOk) {
            printf("\e[31mFailed to sign data\r\n\e[0m");
            errors++;
        } else if(errors > 0) {
            printf("\e[32mRecovered after %lu errors\r\n\e[0m", (unsigned long)errors);
            errors = 0;
        }
        if(errors > kMaxErrors) {
            printf("\e[33mMax error count reached in %lu s, retrying ...\r\n\e[0m",
                   (unsigned long)((teko_get_tick() - cycle_start) / 1000));
            teko_delay_ms(1000);
            errors = 0;
            cycle++;
            cycle_start = teko_get_tick();
        }
        fflush(stdout);
    }
    teko_record_close(RECORD_TLS_CRYPTO);
}
