/*
 * Checks a URL parser that rewrites its input into a normal form and exposes the pieces as slices
 * of that text. Fixed tables cover the split into parts, percent-encoding and refusals; a random
 * run then checks general properties on generated input. The tests use one Url object for many
 * parses, so each parse has to replace the parts of the one before. Slices point into the object's
 * own text and are read before it is parsed again.
 */
#include <toolbox/url.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

// Copies by length, since a slice ends inside a longer text. A null pointer means the part is
// absent, which is not the same as present but empty.
std::string part(const Url* url, UrlPartId id) {
    const StringSlice* slice = url_get_part(url, id);
    return slice->first_char ? std::string(slice->first_char, slice->length) : std::string("<absent>");
}

// Gives each test its own parser object, freed even if an assertion ends the test early.
class UrlTest : public testing::Test {
  protected:
    Url* url = url_alloc();
    ~UrlTest() override { url_free(url); }
};

TEST_F(UrlTest, NormalisesAndSplitsIntoParts) {
    struct Case {
        const char* source;
        std::map<UrlPartId, std::string> parts; // parts not named are absent
    } cases[] = {
        {"HTTP://Example.COM:8080/a b/C?q=1#top",
         {{UrlPartIdHref, "http://example.com:8080/a%20b/C?q=1#top"},
          {UrlPartIdRequest, "http://example.com:8080/a%20b/C?q=1"},
          {UrlPartIdOrigin, "http://example.com:8080"},
          {UrlPartIdProtocol, "http:"},
          {UrlPartIdHost, "example.com:8080"},
          {UrlPartIdHostname, "example.com"},
          {UrlPartIdPort, "8080"},
          {UrlPartIdPathname, "/a%20b/C"},
          {UrlPartIdSearch, "?q=1"},
          {UrlPartIdHash, "#top"}}},
        {"https://host",
         {{UrlPartIdHref, "https://host/"},
          {UrlPartIdRequest, "https://host/"},
          {UrlPartIdOrigin, "https://host"},
          {UrlPartIdProtocol, "https:"},
          {UrlPartIdHost, "host"},
          {UrlPartIdHostname, "host"},
          {UrlPartIdPathname, "/"}}},
        {"http://h?x#y",
         {{UrlPartIdHref, "http://h/?x#y"},
          {UrlPartIdRequest, "http://h/?x"},
          {UrlPartIdOrigin, "http://h"},
          {UrlPartIdProtocol, "http:"},
          {UrlPartIdHost, "h"},
          {UrlPartIdHostname, "h"},
          {UrlPartIdPathname, "/"},
          {UrlPartIdSearch, "?x"},
          {UrlPartIdHash, "#y"}}},
        {"ws://h:0081#",
         {{UrlPartIdHref, "ws://h:0081/#"},
          {UrlPartIdRequest, "ws://h:0081/"},
          {UrlPartIdOrigin, "ws://h:0081"},
          {UrlPartIdProtocol, "ws:"},
          {UrlPartIdHost, "h:0081"},
          {UrlPartIdHostname, "h"},
          {UrlPartIdPort, "0081"},
          {UrlPartIdPathname, "/"},
          {UrlPartIdHash, "#"}}},
        {"http://h/p?",
         {{UrlPartIdHref, "http://h/p?"},
          {UrlPartIdRequest, "http://h/p?"},
          {UrlPartIdOrigin, "http://h"},
          {UrlPartIdProtocol, "http:"},
          {UrlPartIdHost, "h"},
          {UrlPartIdHostname, "h"},
          {UrlPartIdPathname, "/p"},
          {UrlPartIdSearch, "?"}}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ASSERT_TRUE(url_parse(url, c.source));
        // Goes through the whole id range and not just the listed parts, so a part that should be
        // absent is noticed as well.
        for(int id = 0; id < UrlPartIdMax; id++) {
            const auto found = c.parts.find(UrlPartId(id));
            EXPECT_EQ(part(url, UrlPartId(id)), found == c.parts.end() ? "<absent>" : found->second) << "part " << id;
        }
        EXPECT_EQ(std::string(teko_string_get_cstr(url->source)), c.parts.at(UrlPartIdHref));
    }
}

// Reserved characters and percent signs pass unchanged, even in "%zz", where no valid escape
// follows. Other bytes are encoded one by one, so the two UTF-8 bytes of é become %C3%A9. The
// first "#" starts the hash, and a "?" behind it is plain text.
TEST_F(UrlTest, PercentEncodesOnlyWhatMustBe) {
    struct Case {
        const char* source;
        const char* href;
    } cases[] = {
        {"http://h/-._~:/?#[]!$&'()*+,;=%@", "http://h/-._~:/?#[]!$&'()*+,;=%@"},
        {"http://h/\"<>\\^`{|}", "http://h/%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"http://h/\x01\x1f\x7f", "http://h/%01%1F%7F"},
        {"http://h/caf\xc3\xa9", "http://h/caf%C3%A9"},
        {"http://h/%2F%zz", "http://h/%2F%zz"},
        {"http://h/a?b c#d e", "http://h/a?b%20c#d%20e"},
        {"http://h/a#b?c", "http://h/a#b?c"},
        {"http://h/a:b@c", "http://h/a:b@c"},
        {"http://h.b-c_d.9/", "http://h.b-c_d.9/"},
        {"ab://h", "ab://h/"},
        {"a://h", "a://h/"},
        {"http://h:65535", "http://h:65535/"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ASSERT_TRUE(url_parse(url, c.source));
        EXPECT_EQ(part(url, UrlPartIdHref), c.href);
    }
}

// Covers ports that are empty, not numeric or above 65535, user names, schemes with anything but
// letters, missing hosts, and hosts with brackets, blanks or non-ASCII bytes.
TEST_F(UrlTest, RefusesMalformedUrlsAndClearsTheParts) {
    const char* const cases[] = {
        "http://h:65536",
        "http://h:123456",
        "http://user@h/",
        "http://user:pw@h/",
        "h2p://h",
        "web+s://h",
        "a.b://h",
        "x-y://h",
        "://h",
        "//h/p",
        "http:///p",
        "http://",
        "http:",
        "http:h/p",
        "mailto:someone",
        "http://h:/p",
        "http://h:",
        "http://h:8o",
        "http://[::1]/",
        "http://h st/",
        "http://h\xc3\xa9/",
        "",
    };
    // Sets the parts first; otherwise the absent parts after the first refusal would prove
    // nothing.
    ASSERT_TRUE(url_parse(url, "http://before/"));
    for(const char* source : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(source)));
        EXPECT_FALSE(url_parse(url, source));
        for(int id = 0; id < UrlPartIdMax; id++) EXPECT_EQ(part(url, UrlPartId(id)), "<absent>") << "part " << id;
    }
}

TEST_F(UrlTest, NormalisedTextParsesToItselfAndPartsStayInside) {
    // A scheme and host drawn from near-valid forms, then a tail of URL fragments and awkward bytes.
    const char* const heads[] = {
        "http://h",  "HTTPS://Host.Example", "ws://a-b_c.d:0", "x://h:65535", "ftp://h:99999", "h1://h", "http:/h",
        "http://u@h"};
    const char* const pieces[] = {"/",   "?",        "#",  ":", "//", "h",    "8080", " ",   "%",   "@",
                                  "a=b", "\xc3\xa9", "..", "[", "]",  "\x01", "\"",   "-_~", "\x7f"};
    // The fixed seed makes a failure repeatable, and the C++ standard defines the output of
    // mt19937. Taking remainders instead of using a distribution keeps the choices independent of
    // the library.
    std::mt19937 random(11);
    Url* again = url_alloc();
    size_t parsed = 0;
    for(int round = 0; round < 5000; round++) {
        std::string source = heads[random() % std::size(heads)];
        for(int n = (int)(random() % 8); n > 0; n--) source += pieces[random() % std::size(pieces)];
        // Refusals are simply skipped, as this test judges only what was accepted.
        if(!url_parse(url, source.c_str())) continue;
        parsed++;
        SCOPED_TRACE(testing::PrintToString(source));
        // This pointer is used until the end of the round, so the second parse goes into a
        // separate object and leaves it untouched.
        const char* text = teko_string_get_cstr(url->source);
        const size_t size = teko_string_size(url->source);
        EXPECT_EQ(part(url, UrlPartIdHref), std::string(text, size));
        for(int id = 0; id < UrlPartIdMax; id++) {
            const StringSlice* slice = url_get_part(url, UrlPartId(id));
            if(!slice->first_char) continue;
            EXPECT_GE(slice->first_char, text) << "part " << id;
            // Equality is allowed, because a slice that reaches the end of the text stops one past
            // its last character.
            EXPECT_LE(slice->first_char + slice->length, text + size) << "part " << id;
        }
        // Parsing normalised text must change nothing. If "%" were encoded as "%25", for example,
        // the text would grow with each pass.
        ASSERT_TRUE(url_parse(again, text));
        EXPECT_EQ(std::string(teko_string_get_cstr(again->source)), std::string(text, size));
    }
    url_free(again);
    EXPECT_GT(parsed, 500u); // the generator must exercise the success path
}

// The Max value lies one past the last valid id, so it is the nearest bad index; it must abort,
// not read beyond the parts.
TEST_F(UrlTest, PartIdOutOfRangeIsFatal) {
    EXPECT_DEATH(url_get_part(url, UrlPartIdMax), "");
}

} // namespace
