// The layer's text helpers: request heads, query variables, URL decoding, path checks, glob match, the
// formatter's %M and %m, JSON getters and the deadline test.

#include <gtest/gtest.h>

#include <mg_http.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

namespace {

// An absent string (null buf) and a present but empty one both come back as "", so a check through
// this helper cannot tell them apart. A test that cares about absence has to look at the pointer
// itself.
std::string str(struct mg_str s) {
    return s.buf == nullptr ? std::string() : std::string(s.buf, s.len);
}

TEST(NetHttpParse, HeadsSplitIntoRequestLineHeadersAndBody) {
    // The declared body is 5 bytes, but 10 follow the blank line. "EXTRA" stands for bytes already
    // received beyond this message, and they must stay out of both body and message.
    const std::string text =
        "POST /api/x?a=1&b=2 HTTP/1.1\r\nHost:  dev \r\nContent-Length: 5\r\nX-E:\r\n\r\nhelloEXTRA";
    mg_http_message hm;
    int head = mg_http_parse(text.data(), text.size(), &hm);
    // The result is the length of the head including its blank line, which is also the offset
    // where the body starts.
    ASSERT_EQ(head, int(text.find("hello")));
    EXPECT_EQ(str(hm.method), "POST");
    EXPECT_EQ(str(hm.uri), "/api/x");
    EXPECT_EQ(str(hm.query), "a=1&b=2");
    EXPECT_EQ(str(hm.proto), "HTTP/1.1");
    // The lookup ignores case and the value arrives without its surrounding blanks: "  dev " reads
    // as "dev". The result is dereferenced at once, so a header that was not found would crash
    // here instead of failing the check.
    EXPECT_EQ(str(*mg_http_get_header(&hm, "host")), "dev");
    EXPECT_EQ(str(*mg_http_get_header(&hm, "x-e")), "");
    EXPECT_EQ(mg_http_get_header(&hm, "Cookie"), nullptr);
    EXPECT_EQ(str(hm.body), "hello");
    EXPECT_EQ(str(hm.message), text.substr(0, text.size() - 5));
    // Three headers fill slots 0 to 2. Since hm is declared without an initialiser, slot 3 is
    // empty only if the parser clears it.
    EXPECT_EQ(hm.headers[3].name.len, 0u) << "free slots stay empty";
}

TEST(NetHttpParse, ResultsForIncompleteBadAndOversizedHeads) {
    std::string thirty, thirty_one;
    for(int i = 0; i < 30; i++) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely on a chain of "+".
        thirty += 'H';
        thirty += std::to_string(i);
        thirty += ": v\r\n";
    }
    // The limit is tested from both sides: H0 to H29 are 30 headers and parse, while H30 makes 31
    // and gives the separate too-many result.
    thirty_one = thirty + "H30: v\r\n";
    // A result of 0 means the blank line has not arrived yet, so more input may complete the head.
    // Lengths count every byte consumed: the 14 characters of "GET / HTTP/1.1" plus two CRLFs make
    // 18, bare newlines make 16, and a CRLF before the request line raises 18 to 20. The control
    // character case is split into two literals because "\x01b" would be read as the single escape
    // 0x1b.
    struct Case {
        std::string text;
        int result; // >0: the head's length
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n", 0},
        {"GET / HTTP/1.1\r\n\r\n", 18},
        {"GET / HTTP/1.1\n\n", 16},
        {"\r\nGET / HTTP/1.0\r\n\r\n", 20},
        {"GET / HTTP/1.1\r\n" + thirty + "\r\n", int(18 + thirty.size())},
        {"GET / HTTP/1.1\r\n" + thirty_one + "\r\n", MG_HTTP_PARSE_TOO_MANY_HEADERS},
        {"GET /\r\n\r\n", MG_HTTP_PARSE_BAD},
        {"GET / FTP/1.0\r\n\r\n", MG_HTTP_PARSE_BAD},
        {"GET / HTTP/2.0x\r\n\r\n", MG_HTTP_PARSE_BAD},
        {"G(T / HTTP/1.1\r\n\r\n", MG_HTTP_PARSE_BAD},
        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", MG_HTTP_PARSE_BAD},
        {"GET / HTTP/1.1\r\nBad Name: v\r\n\r\n", MG_HTTP_PARSE_BAD},
        {"GET / HTTP/1.1\r\nX: a\x01"
         "b\r\n\r\n",
         MG_HTTP_PARSE_BAD},
        {"GET /a b HTTP/1.1\r\n\r\n", MG_HTTP_PARSE_BAD},
        {"HTTP/1.1 404 Not Found\r\n\r\n", 26},
    };
    for(const auto& c : cases) {
        mg_http_message hm;
        EXPECT_EQ(mg_http_parse(c.text.data(), c.text.size(), &hm), c.result) << c.text;
    }
}

// 0 covers a missing header, and -1 a value that is not plain digits, does not fit, or conflicts
// with a second header. Repeating the same value is accepted.
TEST(NetHttpParse, ContentLengthAndStatus) {
    struct Case {
        const char* headers;
        long long length;
    } cases[] = {
        {"", 0},
        {"Content-Length: 12\r\n", 12},
        {"content-length: 007\r\n", 7},
        {"Content-Length: -1\r\n", -1},
        {"Content-Length: 1e3\r\n", -1},
        {"Content-Length: \r\n", -1},
        {"Content-Length: 99999999999999999999\r\n", -1},
        {"Content-Length: 4\r\nContent-Length: 4\r\n", 4},
        {"Content-Length: 4\r\nContent-Length: 5\r\n", -1},
    };
    for(const auto& c : cases) {
        // The case's headers bring their own CRLF, so the empty case leaves just the request line
        // and the blank line.
        std::string text = std::string("PUT / HTTP/1.1\r\n") + c.headers + "\r\n";
        mg_http_message hm;
        // A head with an unusable length still parses, so a caller has to check the length
        // separately before relying on the body.
        ASSERT_GT(mg_http_parse(text.data(), text.size(), &hm), 0) << c.headers;
        EXPECT_EQ(mg_http_content_length(&hm), c.length) << c.headers;
    }
    std::string reply = "HTTP/1.1 206 Partial Content\r\n\r\n";
    mg_http_message hm;
    mg_http_parse(reply.data(), reply.size(), &hm);
    EXPECT_EQ(mg_http_status(&hm), 206);
}

// The result is the decoded length, -1 when the name is missing, or -2 when the value is malformed
// or does not fit. The size includes the terminating NUL: with 8 bytes "1234567" fits and returns
// 7, while "12345678" needs 9 and returns -2. Names match in full but without regard to case, so
// "A" answers for "a" and "ab" does not.
TEST(NetHttpText, QueryVariablesDecodeIntoTheCallersBuffer) {
    struct Case {
        const char* query;
        const char* name;
        size_t size;
        int result;
        const char* value;
    } cases[] = {
        {"a=1&x-api-token=ab%20c+d", "x-api-token", 33, 6, "ab c d"},
        {"A=1", "a", 8, 1, "1"},
        {"a=&b=2", "a", 8, 0, ""},
        {"a", "a", 8, 0, ""},
        {"ab=1", "a", 8, -1, ""},
        {"a=%zz", "a", 8, -2, ""},
        {"a=12345678", "a", 8, -2, ""},
        {"a=1234567", "a", 8, 7, "1234567"},
        {"", "a", 8, -1, ""},
    };
    for(const auto& c : cases) {
        struct mg_str q = mg_str(c.query);
        // The buffer starts with text in it so that the failing cases prove it is emptied, not
        // left as it was.
        char dst[64] = "junk";
        EXPECT_EQ(mg_http_get_var(&q, c.name, dst, c.size), c.result) << c.query;
        EXPECT_STREQ(dst, c.value) << c.query;
    }
}

// A plus sign becomes a space when form is 1 and stays as it is when form is 0. "%00x" decodes to
// two bytes, a NUL and "x", so the result is 2 while the C string looks empty; a caller who needs
// the true length must use the result.
TEST(NetHttpText, UrlDecodingRefusesMalformedEscapesAndOverflow) {
    struct Case {
        const char* src;
        size_t size;
        int form;
        int result;
        const char* out;
    } cases[] = {
        {"/api/%2e%2e/x", 128, 0, 9, "/api/../x"},
        {"a+b%2B", 16, 0, 4, "a+b+"},
        {"a+b", 16, 1, 3, "a b"},
        {"%4", 16, 0, -1, ""},
        {"%g1", 16, 0, -1, ""},
        {"abcd", 5, 0, 4, "abcd"},
        {"abcde", 5, 0, -1, ""},
        {"", 4, 0, 0, ""},
        {"%00x", 8, 0, 2, ""},
    };
    for(const auto& c : cases) {
        // Left uninitialised, so the string check also needs the decoder to terminate the output
        // when it returns -1. No case may give a size above these 128 bytes.
        char dst[128];
        EXPECT_EQ(mg_url_decode(c.src, std::strlen(c.src), dst, c.size, c.form), c.result) << c.src;
        EXPECT_STREQ(dst, c.out) << c.src;
    }
}

// ".." counts when it is a whole component, with slash or backslash as the separator, so "a..b"
// and "..c" pass. Decoding can produce such components, as "%2e%2e" does in the decoder's test.
TEST(NetHttpText, PathChecksRefuseParentComponentsOnly) {
    struct Case {
        std::string path;
        bool sane;
    } cases[] = {
        {"/ext/a/b.txt", true}, {"/ext/a..b/..c", true}, {"..", false},      {"/ext/../bkp", false},
        {"/ext/..", false},     {"a\\..\\b", false},     {"/ext/./x", true}, {std::string("/a\0b", 4), false},
    };
    // The length is passed explicitly; otherwise the path with an embedded NUL would end at "/a"
    // and the refusal would go untested.
    for(const auto& c : cases) EXPECT_EQ(mg_path_is_sane(mg_str_n(c.path.data(), c.path.size())), c.sane) << c.path;
}

TEST(NetHttpText, GlobMatchAndCaptures) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"gzip, deflate, br", "*gzip*", true},
        {"deflate", "*gzip*", false},
        {"/api/version", "*/version", true},
        {"/api/versions", "*/version", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"", "*", true},
        {"", "?", false},
        {"a/b/c", "a#c", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*c", false},
    };
    for(const auto& c : cases) EXPECT_EQ(mg_match(mg_str(c.text), mg_str(c.pattern), nullptr), c.match) << c.text;
    // Two wildcards fill two entries, and the next one must come back with length 0 to mark the
    // end. The array is uninitialised, so that mark has to be written by the match and needs room
    // of its own.
    struct mg_str caps[4];
    ASSERT_TRUE(mg_match(mg_str("/api/status/ws"), mg_str("/api/*/?s"), caps));
    EXPECT_EQ(str(caps[0]), "status");
    EXPECT_EQ(str(caps[1]), "w");
    EXPECT_EQ(caps[2].len, 0u);
}

TEST(NetHttpText, StringCompares) {
    EXPECT_EQ(mg_strcmp(mg_str("abc"), mg_str("abc")), 0);
    // When one string is a prefix of the other, the shorter sorts first.
    EXPECT_LT(mg_strcmp(mg_str("ab"), mg_str("abc")), 0);
    EXPECT_GT(mg_strcmp(mg_str("abd"), mg_str("abc")), 0);
    EXPECT_NE(mg_strcmp(mg_str("ABC"), mg_str("abc")), 0);
    EXPECT_EQ(mg_strcasecmp(mg_str("ABC"), mg_str("abc")), 0);
    EXPECT_LT(mg_strcasecmp(mg_str("AB"), mg_str("abc")), 0);
}

// The argument list comes by pointer, so what is read here is also consumed for the formatter,
// which goes on with the argument after the pair. The types and order must match what the caller
// passed after the printer. Both values are read in separate statements because the evaluation
// order of function arguments is unspecified.
size_t print_pair(mg_pfn_t out, void* param, va_list* args) {
    int a = va_arg(*args, int);
    const char* b = va_arg(*args, const char*);
    return mg_xprintf(out, param, "%d:%s", a, b);
}

TEST(NetHttpText, FormatterMatchesTheCLibraryAndAddsPrinters) {
    char ours[256], theirs[256];
    // Each case through both formatters.
#define SAME(...)                                                                                                      \
    do {                                                                                                               \
        size_t n = mg_snprintf(ours, sizeof(ours), __VA_ARGS__);                                                       \
        int m = std::snprintf(theirs, sizeof(theirs), __VA_ARGS__);                                                    \
        EXPECT_STREQ(ours, theirs);                                                                                    \
        EXPECT_EQ(n, size_t(m));                                                                                       \
    } while(0)
    SAME("%d %i %u %x %X %o", -42, 7, 4000000000u, 255, 255, 8);
    SAME("[%5d|%-5d|%05d|%+d|% d]", 42, 42, 42, 42, 42);
    SAME("%ld %lu %lld %llu %zu %zd", -1L, 2UL, -3LL, 4ULL, size_t(5), ssize_t(-6));
    // The length modifiers cut the value down: 300 prints as 44, 70000 as 4464 and 511 as ff.
    SAME("%hhu %hd %hhx", 300, 70000, 511);
    SAME("%.*s|%-6s|%6.2s|%c|%%", 3, "abcdef", "ab", "xyz", 'q');
    SAME("%g %.3f %e %10.4g", 0.1, 2.0 / 3, 12345.678, 1e-7);
    // Width and precision come from the argument list ahead of the value, giving "     1|2
    // |005".
    SAME("%*d|%-*d|%.*d", 6, 1, 4, 2, 3, 5);
    SAME("%#x %#o", 255, 8);
#undef SAME
    // As with snprintf, the result is the full length of 6 even though just three characters and
    // the NUL fit.
    EXPECT_EQ(mg_snprintf(ours, 4, "%s", "abcdef"), 6u);
    EXPECT_STREQ(ours, "abc");
    // %M writes the printer's output as it is and %m puts quotes around it. The closing %s gets
    // "end" only if both printers took exactly their two arguments.
    mg_snprintf(ours, sizeof(ours), "{%M,%m,%s}", print_pair, 7, "x", print_pair, 8, "y", "end");
    EXPECT_STREQ(ours, "{7:x,\"8:y\",end}");
    // The escaping printer takes a length and then a pointer. Length 0 means up to the NUL, while
    // the 2 further down stops after "ab".
    mg_snprintf(ours, sizeof(ours), "{\"error\":\"%M\"}", mg_print_esc, 0, "a\"b\\c\n\x01");
    EXPECT_STREQ(ours, "{\"error\":\"a\\\"b\\\\c\\n\\u0001\"}");
    mg_snprintf(ours, sizeof(ours), "%m", mg_print_esc, 2, "abc");
    EXPECT_STREQ(ours, "\"ab\"");
    char* heap = mg_mprintf("%s-%d", "long", 99);
    EXPECT_STREQ(heap, "long-99");
    std::free(heap);
}

TEST(NetHttpJson, GettersFollowPaths) {
    const char* doc = R"( {"enable": true, "send":"all", "n": -12.5e1, "big": 1e300,
        "a": {"b": [10, {"c": "x\"y\u00e9\ud83d\ude00\n"}, [1, 2]], "b2": null},
        "esc\"key": 1, "empty": {}, "list": []} )";
    struct mg_str json = mg_str(doc);
    bool flag = false;
    EXPECT_TRUE(mg_json_get_bool(json, "$.enable", &flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(mg_json_get_bool(json, "$.send", &flag));
    double num = 0;
    EXPECT_TRUE(mg_json_get_num(json, "$.n", &num));
    EXPECT_EQ(num, -125.0);
    EXPECT_TRUE(mg_json_get_num(json, "$.a.b[0]", &num));
    EXPECT_EQ(num, 10.0);
    EXPECT_EQ(mg_json_get_long(json, "$.a.b[2][1]", -1), 2);
    EXPECT_EQ(mg_json_get_long(json, "$.big", -1), -1) << "out of a long's range";
    // A value of the wrong type gives the default, just as an out-of-range one does, so the caller
    // cannot tell these cases from a stored -1.
    EXPECT_EQ(mg_json_get_long(json, "$.send", -1), -1);
    // The decoded string is allocated for the caller, who frees it. A value that is not a string
    // gives null, as "$.n" shows.
    char* s = mg_json_get_str(json, "$.a.b[1].c");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "x\"y\xc3\xa9\xf0\x9f\x98\x80\n");
    std::free(s);
    s = mg_json_get_str(json, "$.send");
    EXPECT_STREQ(s, "all");
    std::free(s);
    EXPECT_EQ(mg_json_get_str(json, "$.n"), nullptr);
    // The token is the raw text of the value, inner spaces included. A JSON null is therefore
    // found, as the text "null", and differs from a missing member.
    EXPECT_EQ(str(mg_json_get_tok(json, "$.a.b[2]")), "[1, 2]");
    EXPECT_EQ(str(mg_json_get_tok(json, "$.a.b2")), "null");
    // Well-formed paths that lead nowhere, such as index 3 of a three-element array or a member
    // name applied to an array, are not found. A path without the leading "$" is invalid.
    struct Missing {
        const char* path;
        int result;
    } missing[] = {
        {"$.nope", MG_JSON_NOT_FOUND},    {"$.a.b[3]", MG_JSON_NOT_FOUND},  {"$.a.b.c", MG_JSON_NOT_FOUND},
        {"$.empty.x", MG_JSON_NOT_FOUND}, {"$.list[0]", MG_JSON_NOT_FOUND}, {"$.a.b[x]", MG_JSON_NOT_FOUND},
        {"enable", MG_JSON_INVALID},
    };
    for(const auto& m : missing) EXPECT_EQ(mg_json_get(json, m.path, nullptr), m.result) << m.path;
    // Broken documents are refused, not read past their end.
    const char* broken[] = {"{\"a\":",         "{\"a\" 1}",  "{\"a\":tru}", "[1,]",
                            "{\"a\":\"\\q\"}", "{\"a\":\"x", "{\"a\":-}"};
    for(const char* b : broken) EXPECT_LT(mg_json_get(mg_str(b), "$.a", nullptr), 0) << b;
    // None of the 200 brackets is closed, so the depth limit has to trigger before the missing end
    // is noticed.
    std::string deep(200, '[');
    EXPECT_EQ(mg_json_get(mg_str(deep.c_str()), "$", nullptr), MG_JSON_TOO_DEEP);
}

// Every member or element as "key=value" pieces, in order; "!" where the walk stopped early.
std::string walk(const char* text) {
    const struct mg_str json = mg_str(text);
    std::string out;
    struct mg_str key = {};
    struct mg_str value = {};
    size_t offset = 0;
    // The offset returned by one call is the input of the next, starting from 0. A result of 0
    // ends the loop for a finished walk and for a refused text alike. The guard stops a walk that
    // fails to advance, which would otherwise never end.
    for(int guard = 0; (offset = mg_json_next(json, offset, &key, &value)) != 0; guard++) {
        if(guard > 100) return out + "!";
        // Piece by piece: GCC 12 at -O3 takes the one-expression form for an overlapping copy.
        if(!out.empty()) out += ' ';
        // Array elements have no key, so they appear as bare values. Keys keep their quotes, as in
        // "a"=1 with the quotes around a.
        if(key.buf) {
            out += str(key);
            out += '=';
        }
        out += str(value);
    }
    return out;
}

// "[1,]" and "[1 2]" give nothing at all, not a first piece "1": a fault later in the text must be
// noticed before the first element is handed out.
TEST(NetHttpJson, TheWalkOverMembersAndElements) {
    struct Case {
        const char* json;
        const char* seen;
    } cases[] = {
        {"[1, \"two\" ,{\"a\":[3]}, [] ,null]", "1 \"two\" {\"a\":[3]} [] null"},
        {" {\"a\" : 1, \"b\":{\"c\":2} }", ""},
        {"{\"a\" : 1, \"b\":{\"c\":2}}", "\"a\"=1 \"b\"={\"c\":2}"},
        {"[]", ""},
        {"{}", ""},
        {"[ ]", ""},
        {"[1,]", ""},
        {"[1 2]", ""},
        {"[1", ""},
        {"{\"a\" 1}", ""},
        {"{1:2}", ""},
        {"\"text\"", ""},
        {"5", ""},
        {"", ""},
    };
    for(const Case& c : cases) EXPECT_EQ(walk(c.json), c.seen) << c.json;
}

TEST(NetHttpText, DeadlinesRepeatAndSurviveClockWraps) {
    // The stamp carries over from one check to the next, so their order matters. Expiry includes
    // the deadline itself: 3999 is too early and 4000 is due. The next deadline is counted from
    // the old one, 4000 + 3000, which keeps a slightly late poll from shifting the rhythm.
    uint64_t stamp = 1000 + 3000;
    EXPECT_FALSE(mg_timer_expired(&stamp, 3000, 3999));
    EXPECT_TRUE(mg_timer_expired(&stamp, 3000, 4000));
    EXPECT_EQ(stamp, 7000u);
    // Adding one period to 7000 gives 10000, still behind 20000, so the deadline restarts at 20000
    // + 3000 instead of firing repeatedly to catch up.
    EXPECT_TRUE(mg_timer_expired(&stamp, 3000, 20000)) << "far behind: one period from now";
    EXPECT_EQ(stamp, 23000u);
    EXPECT_FALSE(mg_timer_expired(&stamp, 3000, 5)) << "the clock wrapped: restart from now";
    EXPECT_EQ(stamp, 3005u);
    // A zero stamp means not started: the first call sets it to 50 + 100 and reports nothing due.
    uint64_t zero = 0;
    EXPECT_FALSE(mg_timer_expired(&zero, 100, 50));
    EXPECT_EQ(zero, 150u);
}

TEST(NetHttpText, Sha1AndBase64) {
    unsigned char digest[20];
    mg_sha1("abc", 3, digest);
    char text[64];
    mg_base64_encode(digest, sizeof(digest), text, sizeof(text));
    EXPECT_STREQ(text, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
    // A million bytes are exactly 15625 blocks of 64, so the padding needs a block of its own. The
    // empty input further down is padding alone.
    std::string million(1000000, 'a');
    mg_sha1(million.data(), million.size(), digest);
    mg_base64_encode(digest, sizeof(digest), text, sizeof(text));
    EXPECT_STREQ(text, "NKqXPNTE2qT2Husr260nMWU0AW8=");
    mg_sha1("", 0, digest);
    mg_base64_encode(digest, sizeof(digest), text, sizeof(text));
    EXPECT_STREQ(text, "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
    // 20 bytes encode to 28 characters, so the buffer needs 29 with the NUL.
    EXPECT_EQ(mg_base64_encode(digest, 20, text, 28), 0u) << "no room for the NUL";
}

// The extension ignores case and is looked for in the last path component, so the dot in "v1.2"
// does not count. In a custom list a star entry answers for any extension.
TEST(NetHttpText, MimeTypesByExtensionWithCustomListsFirst) {
    EXPECT_EQ(str(mg_http_mime_type("/www/index.html", nullptr)), "text/html; charset=utf-8");
    EXPECT_EQ(str(mg_http_mime_type("/www/app.JS", nullptr)), "text/javascript; charset=utf-8");
    EXPECT_EQ(str(mg_http_mime_type("/www/v1.2/readme", nullptr)), "application/octet-stream");
    EXPECT_EQ(str(mg_http_mime_type("/x.bin", "bin=application/x-thing,txt=text/x")), "application/x-thing");
    EXPECT_EQ(str(mg_http_mime_type("/x.png", "*=application/octet-stream")), "application/octet-stream");
}

} // namespace

// A port of 0 reports a URL without a usable port: 99999 exceeds 16 bits, "h:" names none, and ftp
// has no known default. The colon in "user:pw@" must not be taken for a port separator, so that
// URL gets the https default. The fragment is dropped, since it is never sent to a server.
TEST(NetHttpText, UrlPathsAndPortsAsARequestSendsThem) {
    struct Case {
        const char* url;
        const char* uri;
        uint16_t port;
    } cases[] = {
        {"http://h", "/", 80},
        {"http://h/a/b?c=1#frag", "/a/b?c=1", 80},
        {"https://h:8443/x", "/x", 8443},
        {"https://user:pw@h/x", "/x", 443},
        {"http://h?q=1", "?q=1", 80},
        {"http://h:99999/", "/", 0},
        {"http://h:/", "/", 0},
        {"ftp://h/", "/", 0},
        {"mqtts://h", "/", 8883},
    };
    for(const Case& c : cases) {
        // The checks print just the values they compare, so the trace is what names the failing
        // URL.
        SCOPED_TRACE(c.url);
        struct mg_str uri = mg_url_uri(c.url);
        EXPECT_EQ(std::string(uri.buf, uri.len), c.uri);
        EXPECT_EQ(mg_url_port(c.url), c.port);
    }
}
