// What a client sends that the web server's rules read before any route: the API version header, the
// credential and the request path for the access decision, and an upload's target path. Lines of the input:
// version, credential, path, upload target; the first byte picks the method and the caller's interface.

#include "web_server_i.h"

#include <core/check.h>
#include <core/log.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialised = false;
    if(!initialised) {
        teko_log_init();
        teko_log_set_level(TekoLogLevelNone);
        initialised = true;
    }
    // The first byte is needed for pick, so an empty input has nothing to test.
    if(size == 0) return 0;
    const uint8_t pick = data[0];
    std::vector<std::string> lines(4);
    size_t line = 0;
    // Lines that are missing stay empty, and everything after the fourth newline is ignored.
    // "A1\nk\n/p\n/ext/a" gives pick 0x41, version "1", credential "k", path "/p" and target
    // "/ext/a".
    for(size_t i = 1; i < size && line < lines.size(); i++) {
        if(data[i] == '\n') {
            line++;
        } else {
            lines[line].push_back(char(data[i]));
        }
    }
    const std::string& version = lines[0];
    const std::string& credential = lines[1];
    const std::string& path = lines[2];
    const std::string& target = lines[3];

    const HttpApiVersionVerdict verdict =
        http_api_version_verdict(version.data(), version.size(), mg_str_n(path.data(), path.size()));
    teko_check(verdict == HttpApiVersionPass || verdict == HttpApiVersionBadRequest ||
               verdict == HttpApiVersionIncompatible);

    static const HttpMethod kMethods[] = {HttpMethodGet,     HttpMethodPost,    HttpMethodPut,       HttpMethodDelete,
                                          HttpMethodOptions, HttpMethodUnknown, HttpMethodWebSocket, HttpMethodPatch};
    ApiRootCtx ctx = {};
    // The mode shares its upper bits with the flags below. A pick of 0x62 gives mode 12 % 3 = 0,
    // method index 2 (PUT), a safe path and a caller on USB that is not JS.
    ctx.access_mode = ApiAccessMode((pick >> 3) % 3);
    ctx.access_key = teko_string_alloc();
    api_access_key_digest("4321", ctx.access_key);
    HttpApiAccessFacts facts = {};
    facts.path_safe = (pick & 0x40) != 0;
    // Cut at the first null byte, since facts.path has no length beside it. The copy must outlive
    // the decision because facts only points into it.
    const std::string decided_path(path.c_str());
    facts.path = decided_path.c_str();
    facts.method = kMethods[pick & 7];
    facts.is_js = (pick & 0x80) != 0;
    facts.on_usb = (pick & 0x20) != 0;
    facts.remote_address = 0x0501000A;
    facts.credential = credential.c_str();
    facts.credential_length = credential.size();
    const HttpApiAccessStatusEx access = http_api_access_decide(&ctx, &facts);
    // These two rules hold in every access mode and for any credential: an unsafe path is denied
    // even for OPTIONS, and OPTIONS on a safe path is granted.
    if(!facts.path_safe) teko_check(access.status == HttpApiAccessStatusDenied);
    if(facts.path_safe && facts.method == HttpMethodOptions) teko_check(access.status == HttpApiAccessStatusGranted);
    teko_check(strlen(access.token) <= HTTP_API_CREDENTIAL_LENGTH);
    teko_string_free(ctx.access_key);

    const std::string upload(target.c_str());
    // A refusal is always acceptable; only an accepted path has to prove itself. Two dots are
    // barred anywhere, so even "/ext/a..b" must be refused.
    if(http_upload_path_is_allowed(upload.c_str())) {
        teko_check(upload.find("..") == std::string::npos);
        teko_check(upload.rfind("/ext/", 0) == 0);
        teko_check(upload.find("/./") == std::string::npos);
    }

    // The input lines are used again as log fields, nulls included. The status runs from -100 to
    // 155, so negative and short numbers are formatted too. The text isn't compared; the call only
    // has to get through.
    HttpApiAccessLogFacts log = {};
    log.method = mg_str_n(version.data(), version.size());
    log.uri = mg_str_n(path.data(), path.size());
    log.query = mg_str_n(credential.data(), credential.size());
    log.status = int(pick) - 100;
    TekoString* out = teko_string_alloc();
    http_api_format_access_line(int(pick & 3), &log, out);
    teko_string_free(out);
    return 0;
}
