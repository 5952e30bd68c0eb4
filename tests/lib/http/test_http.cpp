// The header block parser, the list's lookups, method names and the status line.
#include <http/http_headers.h>
#include <http/http_method.h>
#include <http/http_response.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies keys and values into owned strings, so one comparison covers count, order, key spelling
// and duplicates.
Entries entries(const HttpHeaders* headers) {
    Entries out;
    for(size_t i = 0; i < http_headers_get_count(headers); i++) {
        const HttpHeader* header = http_headers_get_by_index(headers, i);
        out.emplace_back(teko_string_get_cstr(header->key), teko_string_get_cstr(header->value));
    }
    return out;
}

TEST(HttpHeaders, ParseBlocks) {
    struct Case {
        const char* name;
        // A std::string passed with its size can carry a NUL. The two NUL cases give their
        // lengths, 9 and 8 bytes, because a string built from the bare literal would end at the
        // NUL.
        std::string block;
        bool ok;
        Entries expected;
    };
    const Case cases[] = {
        {"plain", "A: 1\r\nB-c: two\r\n\r\n", true, {{"A", "1"}, {"B-c", "two"}}},
        {"spaces around the value go, inner ones stay", "K: \t a  b \t\r\n", true, {{"K", "a  b"}}},
        {"no space after the colon", "K:v\r\n", true, {{"K", "v"}}},
        {"empty value", "K:\r\nL: \r\n", true, {{"K", ""}, {"L", ""}}},
        {"duplicates kept in order", "K: 1\r\nk: 2\r\n", true, {{"K", "1"}, {"k", "2"}}},
        {"empty line ends the block", "A: 1\r\n\r\nB: 2\r\n", true, {{"A", "1"}}},
        {"last line without CR LF is dropped", "A: 1\r\nB: 2", true, {{"A", "1"}}},
        {"control bytes belong to the value", "A: x\x01y\r\n", true, {{"A", "x\x01y"}}},
        {"a bare CR inside a value ends it", "A: xy\rB", false, {}},
        {"empty data", "", true, {}},
        {"line beginning with a colon", ": v\r\n", false, {}},
        {"bare LF after the value", "A: 1\nB: 2\r\n", false, {}},
        {"bare LF after trailing blanks", "A: 1 \nB: 2\r\n", false, {}},
        {"bare LF before a value", "A:\n", false, {}},
        {"NUL inside a value", std::string("A: x \0y\r\n", 9), false, {}},
        {"NUL inside a key", std::string("A\0B: 1\r\n", 8), false, {}},
        {"space inside a key", "A B: 1\r\n", false, {}},
        {"CR inside a key", "A\r: 1\r\n", false, {}},
        {"fault after good lines keeps them", "A: 1\r\nB C: 2\r\n", false, {{"A", "1"}}},
    };
    // One list serves every case, so each parse has to drop what the case before it left: "plain"
    // leaves A and B-c, and the next case expects K alone.
    HttpHeaders* headers = http_headers_alloc();
    for(const Case& c : cases) {
        EXPECT_EQ(http_headers_parse(headers, c.block.data(), c.block.size()), c.ok) << c.name;
        // The entries are compared after a refused block too. A refusal does not empty the list:
        // the last case returns false and still holds the A line read before the fault.
        EXPECT_EQ(entries(headers), c.expected) << c.name;
    }
    http_headers_free(headers);
}

TEST(HttpHeaders, GetAndSetTakeTheLastMatchIgnoringCase) {
    HttpHeaders* headers = http_headers_alloc();
    std::string block = "Set-Cookie: a\r\nHost: h\r\nset-cookie: b\r\n\r\n";
    ASSERT_TRUE(http_headers_parse(headers, block.data(), block.size()));
    // Both cookie lines match without regard to case, and the later one, "b", is returned.
    EXPECT_STREQ(teko_string_get_cstr(http_headers_get(headers, "SET-COOKIE")->value), "b");
    // "Cookie" is only the tail of a stored key, so the lookup has to compare whole keys.
    EXPECT_EQ(http_headers_get(headers, "Cookie"), nullptr);
    // Setting an existing key rewrites the last match in its place and takes over the new
    // spelling. The third entry becomes SET-cookie, while the first keeps its key and "a". A key
    // with no match, such as New, goes to the end.
    http_headers_set(headers, "SET-cookie", "c");
    http_headers_set(headers, "New", "n");
    EXPECT_EQ(entries(headers), (Entries{{"Set-Cookie", "a"}, {"Host", "h"}, {"SET-cookie", "c"}, {"New", "n"}}));
    // Growth past the first block of entries keeps every entry where it was.
    for(int i = 0; i < 20; i++) {
        // Appended, not concatenated: GCC 12 at -O3 takes "K" + string for an overlapping copy.
        std::string key = "K";
        key += std::to_string(i);
        http_headers_set(headers, key.c_str(), std::to_string(i).c_str());
    }
    // Three parsed entries, New and twenty K keys make 24, so index 23 is K19 with the value "19".
    ASSERT_EQ(http_headers_get_count(headers), 24u);
    EXPECT_STREQ(teko_string_get_cstr(http_headers_get_by_index(headers, 23)->value), "19");
    EXPECT_STREQ(teko_string_get_cstr(http_headers_get(headers, "host")->value), "h");
    http_headers_free(headers);
}

TEST(HttpMethod, ValidityAndNormalForms) {
    for(const char* valid : {"GET", "patch", "M2"}) EXPECT_TRUE(http_method_is_valid(valid)) << valid;
    for(const char* invalid : {"", "GE T", "GET\r\n", "X-Y"}) EXPECT_FALSE(http_method_is_valid(invalid)) << invalid;
    // Known names are recognised in any letter case and written in capitals. Others stay as they
    // came: "patch" is not raised to capitals, and "gets" is not taken for "get".
    const std::pair<const char*, const char*> cases[] = {
        {"get", "GET"},     {"oPtIoNs", "OPTIONS"}, {"Delete", "DELETE"}, {"head", "HEAD"},
        {"patch", "patch"}, {"PATCH", "PATCH"},     {"gets", "gets"},
    };
    for(const auto& [in, out] : cases) {
        std::string text = in;
        // The change is made in place, so it needs a writable copy of the literal.
        http_method_normalize(text.data());
        EXPECT_EQ(text, out) << in;
    }
}

TEST(HttpResponse, StatusLines) {
    struct Case {
        std::string data;
        bool ok;
        // The status is compared on failure as well. It stays 0 when the fault comes before the
        // number is accepted, as in "2x0" or the cut-off "20", and is 200 when the fault comes
        // after it, as in "200-OK".
        uint32_t status;
        const char* text;
        const char* headers;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nA: 1\r\n\r\n", true, 200, "OK", "A: 1\r\n\r\n"},
        {"HTTP/1.0 404 Not Found\r\n", true, 404, "Not Found", ""},
        {"HTTP/1.1 204 \r\nA: 1\r\n", true, 204, "", "A: 1\r\n"},
        // An empty reason without its space still keeps the headers that follow.
        {"HTTP/1.1 204\r\nA: 1\r\n\r\n", true, 204, "", "A: 1\r\n\r\n"},
        {"HTTP/1.1 200 OK", false, 200, "", ""},
        {"HTTP/1.1 200 OK\r", false, 200, "", ""},
        {"HTTP/1.1 200 OK\rX\n", false, 200, "", ""},
        {"HTTP/11 200 OK\r\n", false, 0, "", ""},
        {"HTTP/1.1 2x0 OK\r\n", false, 0, "", ""},
        {"HTTP/1.1  200 OK\r\n", false, 0, "", ""},
        {"HTTP/1.1 200-OK\r\n", false, 200, "", ""},
        {"http/1.1 200 OK\r\n", false, 0, "", ""},
        {"HTTP/1.1 20", false, 0, "", ""},
    };
    for(const Case& c : cases) {
        HttpResponse response;
        // Cases that fail early still compare every field with 0 or empty text, so the response
        // needs defined contents before the parse.
        http_response_init(&response);
        EXPECT_EQ(http_response_parse(&response, c.data.data(), c.data.size()), c.ok) << c.data;
        EXPECT_EQ(response.status, c.status) << c.data;
        // The reason and the header block are a pointer with a length, so the strings are built
        // from both and no terminator is relied on.
        EXPECT_EQ(std::string(response.status_text.first_char, response.status_text.length), c.text) << c.data;
        EXPECT_EQ(std::string(response.headers.first_char, response.headers.length), c.headers) << c.data;
    }
}

} // namespace
