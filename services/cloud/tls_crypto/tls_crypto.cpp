// One request at a time over channel TlsCrypto: callers queue for the one-deep request queue, the service
// sends the request and waits for the response with the same type and id; late answers are dropped.
#include "tls_crypto.h"

#include "tls_crypto_frame.h"

#include <intercom.h>

#include <core/api_lock.h>
#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kTag = "TlsCrypto";
constexpr uint32_t kSendTimeoutMs = 1000;
constexpr uint32_t kResponseTimeoutMs = 1000;
constexpr uint32_t kRxPutTimeoutMs = 100;

enum TlsCryptoApiMessageType : uint8_t {
    TlsCryptoApiMessageTypeGetCertificate = 0,
    TlsCryptoApiMessageTypeSignMessage = 1,
};

struct TlsCryptoApiMessage {
    TlsCryptoApiMessageType type;
    TlsCryptoStatus* status;
    TekoApiLock lock;
    union {
        struct {
            TlsCryptoKeyId key_id;
            TlsCryptoCertificate* certificate;
        } get_certificate;
        struct {
            TlsCryptoKeyId key_id;
            const uint8_t* data;
            size_t data_len;
            TlsCryptoSignature* signature;
        } sign_message;
    };
};

struct ResponseFrame {
    uint8_t bytes[TLS_CRYPTO_RESPONSE_SIZE];
};

} // namespace

struct TlsCrypto {
    TekoMessageQueue* api_queue;
    TekoMessageQueue* response_queue;
    IntercomChannel* channel;
    uint16_t current_request_id;
};

namespace {

void on_receive(const uint8_t* data, size_t size, void* context) {
    auto* crypto = static_cast<TlsCrypto*>(context);
    if(size != TLS_CRYPTO_RESPONSE_SIZE) return;
    ResponseFrame frame;
    std::memcpy(frame.bytes, data, size);
    if(teko_message_queue_put(crypto->response_queue, &frame, kRxPutTimeoutMs) != TekoStatusOk) {
        TEKO_LOG_W(kTag, "Dropping response");
    }
}

const char* request_name(uint8_t type) {
    return type == TlsCryptoRequestTypeGetCertificate ? "GetCertificate" : "SignMessage";
}

void serve(TlsCrypto* crypto, const TlsCryptoApiMessage& message) {
    const uint8_t type = message.type == TlsCryptoApiMessageTypeGetCertificate ? TlsCryptoRequestTypeGetCertificate
                                                                               : TlsCryptoRequestTypeSignMessage;
    const uint16_t id = crypto->current_request_id++;
    static uint8_t request[TLS_CRYPTO_REQUEST_SIZE];
    if(type == TlsCryptoRequestTypeGetCertificate) {
        tls_crypto_request_build(request, type, id, uint8_t(message.get_certificate.key_id), nullptr, 0);
    } else {
        tls_crypto_request_build(request, type, id, uint8_t(message.sign_message.key_id), message.sign_message.data,
                                 message.sign_message.data_len);
    }
    // An answer to an earlier request that came after its caller gave up is no answer to this one.
    ResponseFrame stale;
    while(teko_message_queue_get(crypto->response_queue, &stale, 0) == TekoStatusOk) {
    }
    if(intercom_tx(crypto->channel, request, sizeof(request), kSendTimeoutMs) != sizeof(request)) {
        TEKO_LOG_E(kTag, "%s (%hu) not sent", request_name(type), id);
        return;
    }
    static ResponseFrame frame;
    // Stray answers do not stretch the wait: three response times in all.
    const uint32_t start = teko_get_tick();
    for(;;) {
        const uint32_t spent = teko_get_tick() - start;
        const uint32_t left =
            spent >= 3 * kResponseTimeoutMs ? 0 : std::min(kResponseTimeoutMs, 3 * kResponseTimeoutMs - spent);
        if(left == 0 || teko_message_queue_get(crypto->response_queue, &frame, left) != TekoStatusOk) {
            TEKO_LOG_E(kTag, "%s (%hu) timed out", request_name(type), id);
            return;
        }
        TlsCryptoResponse response;
        if(!tls_crypto_response_parse(frame.bytes, sizeof(frame.bytes), &response)) {
            TEKO_LOG_W(kTag, "Malformed response dropped");
            continue;
        }
        if(response.type == type && response.id == id) {
            if(type == TlsCryptoRequestTypeGetCertificate) {
                std::memcpy(message.get_certificate.certificate->bytes, response.payload, response.length);
                message.get_certificate.certificate->length = response.length;
            } else {
                std::memcpy(message.sign_message.signature->bytes, response.payload, response.length);
                message.sign_message.signature->length = response.length;
            }
            *message.status = response.status > TlsCryptoStatusErrorInternal ? TlsCryptoStatusErrorInternal
                                                                             : TlsCryptoStatus(response.status);
            if(*message.status != TlsCryptoStatusOk) {
                TEKO_LOG_E(kTag, "%s (%hu) failed with error: %d", request_name(type), id, int(response.status));
            } else {
                TEKO_LOG_D(kTag, "%s OK", request_name(type));
            }
            return;
        }
    }
}

TlsCryptoStatus send_api_message(TlsCrypto* crypto, TlsCryptoApiMessage* message) {
    TlsCryptoStatus status = TlsCryptoStatusErrorTimeout;
    message->status = &status;
    message->lock = api_lock_alloc_locked();
    // Callers take turns: the service's own waits are bounded, so a queued caller is served in time.
    teko_check(teko_message_queue_put(crypto->api_queue, message, TekoWaitForever) == TekoStatusOk);
    api_lock_wait_unlock_and_free(message->lock);
    return status;
}

} // namespace

extern "C" {

int32_t tls_crypto_srv(void*) {
    auto* crypto = new TlsCrypto{};
    crypto->api_queue = teko_message_queue_alloc(1, sizeof(TlsCryptoApiMessage));
    crypto->response_queue = teko_message_queue_alloc(1, sizeof(ResponseFrame));
    auto* intercom = static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM));
    crypto->channel = intercom_channel_open(intercom, IntercomChannelIdTlsCrypto, on_receive, crypto);
    teko_record_create(RECORD_TLS_CRYPTO, crypto);
    for(;;) {
        TlsCryptoApiMessage message;
        teko_check(teko_message_queue_get(crypto->api_queue, &message, TekoWaitForever) == TekoStatusOk);
        serve(crypto, message);
        api_lock_unlock(message.lock);
    }
}

TlsCryptoStatus tls_crypto_get_certificate(TlsCrypto* crypto, TlsCryptoKeyId key_id,
                                           TlsCryptoCertificate* certificate) {
    teko_check(crypto != nullptr && certificate != nullptr && unsigned(key_id) <= TlsCryptoKeyIdDevice);
    TlsCryptoApiMessage message = {};
    message.type = TlsCryptoApiMessageTypeGetCertificate;
    message.get_certificate.key_id = key_id;
    message.get_certificate.certificate = certificate;
    return send_api_message(crypto, &message);
}

TlsCryptoStatus tls_crypto_sign(TlsCrypto* crypto, TlsCryptoKeyId key_id, const uint8_t* message_bytes, size_t length,
                                TlsCryptoSignature* signature) {
    teko_check(crypto != nullptr && message_bytes != nullptr && signature != nullptr &&
               unsigned(key_id) <= TlsCryptoKeyIdDevice && length >= 1 && length <= TLS_CRYPTO_MESSAGE_MAX);
    TlsCryptoApiMessage message = {};
    message.type = TlsCryptoApiMessageTypeSignMessage;
    message.sign_message.key_id = key_id;
    message.sign_message.data = message_bytes;
    message.sign_message.data_len = length;
    message.sign_message.signature = signature;
    return send_api_message(crypto, &message);
}

} // extern "C"
