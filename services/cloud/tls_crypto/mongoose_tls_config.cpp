// The TLS configuration's checks, apart from the set-up that reads files and asks the co-processor.
#include "mongoose_tls.h"

#include <core/check.h>

#include <cstring>

extern "C" {

void tls_config_init(TlsConfig* config) {
    teko_check(config != nullptr);
    std::memset(config, 0, sizeof(*config));
}

TlsConfigValidationStatus tls_config_validate(const TlsConfig* config) {
    teko_check(config != nullptr);
    switch(config->client_cert_info.type) {
    case TlsClientCertTypeNone:
    case TlsClientCertTypeDevice:
        return TlsConfigValidationStatusOk;
    case TlsClientCertTypeCustom: {
        const TlsClientCertPaths& p = config->client_cert_info.paths;
        if(p.certificate == nullptr || p.certificate[0] == '\0') return TlsConfigValidationStatusClientCertNotSpecified;
        if(p.private_key == nullptr || p.private_key[0] == '\0') return TlsConfigValidationStatusPrivateKeyNotSpecified;
        return TlsConfigValidationStatusOk;
    }
    default:
        return TlsConfigValidationStatusInvalidType;
    }
}

} // extern "C"
