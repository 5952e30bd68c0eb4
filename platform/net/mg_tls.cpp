// The record layer between a connection and its Mbed TLS session.
#include "mg_tls.h"

#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/x509.h>

#include <cstdlib>

namespace {

// Made by mg_tls_attach and freed by tls_free. `ssl` is borrowed: tls_free does not free it.
// `state` is only passed on to the hooks.
struct Tls {
    mbedtls_ssl_context* ssl;
    void* state;
    mg_tls_hooks hooks;
};

Tls* tls_of(mg_connection* c) {
    return static_cast<Tls*>(c->tls);
}

int bio_send(void* ctx, const unsigned char* buf, size_t len) {
    long n = mg_io_send(static_cast<mg_connection*>(ctx), buf, len);
    if(n == MG_IO_WAIT) return MBEDTLS_ERR_SSL_WANT_WRITE;
    return n == MG_IO_ERR ? MBEDTLS_ERR_NET_SEND_FAILED : int(n);
}

// MG_IO_WAIT becomes WANT_READ, so Mbed TLS keeps a half-read record and a later call resumes it.
// A count of 0 passes through and means end of stream.
int bio_recv(void* ctx, unsigned char* buf, size_t len) {
    long n = mg_io_recv(static_cast<mg_connection*>(ctx), buf, len);
    if(n == MG_IO_WAIT) return MBEDTLS_ERR_SSL_WANT_READ;
    return n == MG_IO_ERR ? MBEDTLS_ERR_NET_RECV_FAILED : int(n);
}

// May be called again after either WANT code: Mbed TLS resumes the handshake at the step where it
// stopped.
void tls_handshake(mg_connection* c) {
    Tls* tls = tls_of(c);
    int rc = mbedtls_ssl_handshake(tls->ssl);
    if(rc == 0) {
        // Cleared before the event, so that a handler already sees the handshake as done.
        c->is_tls_hs = 0;
        mg_call(c, MG_EV_TLS_HS, nullptr);
        return;
    }
    if(rc == MBEDTLS_ERR_SSL_WANT_READ || rc == MBEDTLS_ERR_SSL_WANT_WRITE) return;
    char text[96];
    mbedtls_strerror(rc, text, sizeof(text));
    MG_ERROR(("%lu TLS handshake failed: -0x%04X %s", c->id, unsigned(-rc), text));
    uint32_t flags = mbedtls_ssl_get_verify_result(tls->ssl);
    if(rc == MBEDTLS_ERR_X509_CERT_VERIFY_FAILED && flags != 0) {
        char why[160];
        int n = mbedtls_x509_crt_verify_info(why, sizeof(why), "", flags);
        // The info ends each reason with a line feed: the last one goes.
        if(n > 0 && why[n - 1] == '\n') why[n - 1] = '\0';
        MG_ERROR(("%lu server certificate: %s", c->id, why));
    }
    // The hook runs before mg_error, while the Tls block and its state are still there to be used.
    if(tls->hooks.failed != nullptr) tls->hooks.failed(c, rc, tls->state);
    mg_error(c, "TLS handshake: -0x%04X", unsigned(-rc));
}

// Mbed TLS returns 0 at end of stream, so 0 joins the negative codes as MG_IO_ERR and a positive
// result is a byte count.
long tls_recv(mg_connection* c, void* buf, size_t len) {
    int n = mbedtls_ssl_read(tls_of(c)->ssl, static_cast<unsigned char*>(buf), len);
    if(n == MBEDTLS_ERR_SSL_WANT_READ || n == MBEDTLS_ERR_SSL_WANT_WRITE) return MG_IO_WAIT;
    return n <= 0 ? MG_IO_ERR : n;
}

long tls_send(mg_connection* c, const void* buf, size_t len) {
    int n = mbedtls_ssl_write(tls_of(c)->ssl, static_cast<const unsigned char*>(buf), len);
    if(n == MBEDTLS_ERR_SSL_WANT_READ || n == MBEDTLS_ERR_SSL_WANT_WRITE) return MG_IO_WAIT;
    return n < 0 ? MG_IO_ERR : n;
}

bool tls_wants_write(mg_connection* c) {
    // Counts the bytes of finished records that bio_send has not taken yet.
    return tls_of(c)->ssl->out_left > 0;
}

void tls_free(mg_connection* c) {
    Tls* tls = tls_of(c);
    c->tls = nullptr;
    c->tls_ops = nullptr;
    if(tls->hooks.release != nullptr) tls->hooks.release(tls->state);
    std::free(tls);
}

const mg_tls_ops kOps = {tls_handshake, tls_recv, tls_send, tls_wants_write, tls_free};

} // namespace

extern "C" {

bool mg_tls_attach(struct mg_connection* c, mbedtls_ssl_context* ssl, void* state, const struct mg_tls_hooks* hooks) {
    // Both refusals come before the first write to `c` or `ssl`, so a failed attach leaves them
    // unchanged.
    if(c->tls != nullptr) return false;
    // The zeroed block leaves the hooks null when none are passed, which the null tests before the
    // hook calls rely on.
    auto* tls = static_cast<Tls*>(std::calloc(1, sizeof(Tls)));
    if(tls == nullptr) return false;
    tls->ssl = ssl;
    tls->state = state;
    if(hooks != nullptr) tls->hooks = *hooks;
    // The session keeps `c` as its I/O context, so `c` must stay at this address while the session
    // is in use.
    mbedtls_ssl_set_bio(ssl, c, bio_send, bio_recv, nullptr);
    c->tls = tls;
    c->tls_ops = &kOps;
    c->is_tls = 1;
    c->is_tls_hs = 1;
    return true;
}

mbedtls_ssl_context* mg_tls_session(struct mg_connection* c) {
    return c->tls == nullptr ? nullptr : tls_of(c)->ssl;
}

} // extern "C"
