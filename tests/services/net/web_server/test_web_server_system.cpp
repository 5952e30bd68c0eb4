// The web server in the simulator program in real time, reached as a person reaches it: curl and a headless
// browser on the forwarded port of the USB network.

#include "sim_program.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace {

using sim_program::installed;
using sim_program::shell;

class WebServerSystem : public sim_program::Folders {
  protected:
    void SetUp() override {
        Folders::SetUp();
        if(!installed("curl")) GTEST_SKIP() << "curl is not installed (bash scripts/setup.sh installs it)";
        state_ = folder("state");
        ASSERT_TRUE(device_.start(state_)) << "the server did not answer:\n" << tail(device_.stop().output);
    }
    void TearDown() override {
        device_.stop();
        Folders::TearDown();
    }
    static std::string tail(const std::string& text) {
        return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    }

    std::string url(const std::string& path) const { return device_.url(path); }
    static std::string curl(const std::string& arguments) { return sim_program::curl(arguments); }

    // The card's second volume as the simulator keeps it.
    std::string www(const std::string& name) const { return state_ + "/fat/part2/apps_assets/web_server/www/" + name; }
    void put(const std::string& name, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(www(name)).parent_path());
        sim_program::write_file(www(name), content);
    }

    std::string state_;
    sim_program::WebDevice device_;
};

TEST_F(WebServerSystem, CurlScenarios) {
    const std::string version = curl("-i " + url("/api/version"));
    EXPECT_EQ(version.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << version;
    EXPECT_NE(version.find("Access-Control-Allow-Origin: *\r\n"), std::string::npos);
    EXPECT_NE(version.find("Access-Control-Allow-Headers: *\r\n"), std::string::npos);
    EXPECT_NE(version.find("\r\n\r\n{\"api_semver\":\"27.15.0\"}\n"), std::string::npos) << version;

    const std::string preflight = curl("-i -X OPTIONS " + url("/api/access/tokens"));
    EXPECT_EQ(preflight.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << preflight;
    EXPECT_NE(preflight.find("Access-Control-Allow-Methods: GET, POST, DELETE\r\n"), std::string::npos) << preflight;

    const std::string old = curl("-i -H 'X-API-Sem-Ver: 26.0.0' " + url("/api/transport"));
    EXPECT_EQ(old.rfind("HTTP/1.1 405", 0), 0u) << old;
    EXPECT_NE(old.find("{\"error\":\"Incompatible API version\"}"), std::string::npos);

    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' --path-as-is " + url("/api/%2e%2e/x")), "403");

    put("page.html", "<p>plain</p>\n");
    put("page.html.gz", "not really gzip");
    put("only.js.gz", "gz");
    const std::string plain = curl("-i -H 'Accept-Encoding: identity' " + url("/page.html"));
    EXPECT_NE(plain.find("\r\n\r\n<p>plain</p>\n"), std::string::npos) << plain;
    const std::string gzip = curl("-i -H 'Accept-Encoding: gzip' " + url("/page.html"));
    EXPECT_NE(gzip.find("Content-Encoding: gzip\r\n"), std::string::npos) << gzip;
    EXPECT_NE(gzip.find("\r\n\r\nnot really gzip"), std::string::npos);
    // Header names are compared ignoring case.
    std::string lower = plain;
    for(char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
    const size_t etag = lower.find("\r\netag: ");
    ASSERT_NE(etag, std::string::npos) << plain;
    const size_t value = etag + 8;
    const std::string tag = plain.substr(value, plain.find("\r\n", value) - value);
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'Accept-Encoding: identity' -H 'If-None-Match: " + tag + "' " +
                   url("/page.html")),
              "304");
    const std::string range = curl("-i -H 'Accept-Encoding: identity' -H 'Range: bytes=3-7' " + url("/page.html"));
    EXPECT_EQ(range.rfind("HTTP/1.1 206", 0), 0u) << range;
    EXPECT_NE(range.find("\r\n\r\nplain"), std::string::npos) << range;
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'Accept-Encoding: identity' " + url("/only.js")), "406");
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' " + url("/missing.html")), "404");
}

TEST_F(WebServerSystem, TokenFlowOverCurl) {
    const std::string minted = curl("-X POST -d '{\"name\":\"curl\"}' " + url("/api/access/tokens"));
    const size_t at = minted.find("\"token\":\t\"");
    ASSERT_NE(at, std::string::npos) << minted;
    const std::string token = minted.substr(at + 10, 32);
    const std::string listed = curl(url("/api/access/tokens"));
    EXPECT_NE(listed.find(token.substr(0, 8)), std::string::npos) << listed;
    EXPECT_EQ(listed.find(token), std::string::npos) << "listed without the plain token";
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'X-API-Token: " + token + "' " + url("/api/access/tokens")),
              "200");
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'X-API-Token: " + token + "' -X DELETE " +
                   url("/api/access/tokens/" + token.substr(0, 8))),
              "200");
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'X-API-Token: " + token + "' " + url("/api/access/tokens")),
              "403")
        << "over USB a revoked token is refused";
    const std::string file = sim_program::read_file(state_ + "/fat/part2/apps_data/tokens/access.json");
    EXPECT_EQ(file.find(token), std::string::npos) << file;
}

// The line with the local date and time, once the level is set on the command line.
TEST_F(WebServerSystem, AccessLogLineAtLevelThree) {
    sim_program::Output output(device_.started);
    {
        sim_program::TcpTerminal terminal(device_.cli_port);
        ASSERT_GE(terminal.fd, 0);
        ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;
        terminal.type("sysctl websrv_accesslog_level 3\r");
        EXPECT_TRUE(terminal.read_until("Web server access log level set to 3.")) << terminal.seen;
    }
    EXPECT_EQ(curl("-A 'system-test' -H 'X-Request-Id: r-9' " + url("/api/version?q=1")),
              "{\"api_semver\":\"27.15.0\"}\n");
    // The line is logged as the answer goes out: waited for, then read whole.
    EXPECT_TRUE(output.wait_for("\"request-id: r-9\"") && output.wait_for("\n")) << output.seen();
    const std::regex line(
        "\\[HttpApi\\] \\x1b\\[0m10\\.0\\.4\\.21 - - \\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:"
        "\\d\\d\\] \"GET /api/version\\?q=1\" 200 \"system-test\" \"request-id: r-9\"\\r?\\n");
    const std::string& seen = output.seen();
    EXPECT_TRUE(std::regex_search(seen, line)) << seen.substr(seen.size() > 3000 ? seen.size() - 3000 : 0);
}

TEST_F(WebServerSystem, HeadlessBrowserReadsTheVersion) {
    const char* browser = installed("chromium")           ? "chromium"
                          : installed("chromium-browser") ? "chromium-browser"
                                                          : nullptr;
    if(!browser) GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
    put("index.html", "<html><body><p id='v'>pending</p><script>"
                      "fetch('/api/version').then(r => r.json()).then(j => {"
                      "document.getElementById('v').textContent = 'api ' + j.api_semver; });"
                      "</script></body></html>\n");
    const std::string profile = folder("chromium");
    const std::string dom =
        shell(std::string("timeout 60 ") + browser + " --headless --no-sandbox --disable-gpu --no-first-run " +
              "--user-data-dir='" + profile + "' --virtual-time-budget=5000 --dump-dom " + url("/") + " 2>/dev/null");
    EXPECT_NE(dom.find("<p id=\"v\">api 27.15.0</p>"), std::string::npos) << dom;
}

} // namespace
