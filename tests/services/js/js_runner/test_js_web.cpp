// localStorage (its file, its faults, its quota, cuts of the card while it writes) and the web classes URL,
// Headers, Request and Response.
#include "js_runner_board.h"
#include "js_web_i.h"

#include <log_capture.h>
#include <sim_emmc.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs small scripts in the JS runner on the simulated board and compares the console text, and
// for localStorage the file left on the card, with what is expected. run() starts a new context
// each time, so what one script leaves for the next goes through the card. read() and write() work
// on the host's view of that card, which lets a test plant a damaged file before a run and look at
// the bytes after it. In the expected texts the arguments of one console.log are joined by an
// underscore and end in a newline. The board has to be attached before the first script runs.
class JsWebTest : public js_runner_board::JsRunnerBoard {
  protected:
    // The suffix goes after ".json", so ".new" names the sibling of a save and ".unread" or
    // ".unread1" a file kept aside.
    std::string store_path(const std::string& suffix = "") {
        return host_path(2, "apps_data/jsrunner/app.test.localstorage.json" + suffix);
    }
    // A file that does not exist reads as an empty string, the same as an empty file. The cut test
    // relies on this, because the ".new" sibling is often absent.
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The temporary stream is closed at the end of its statement, so the whole text is in the file
    // before the next run starts.
    void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that does not parse fails the test and shows its text. It is EXPECT and not ASSERT
    // because ASSERT can only be used in a function that returns nothing.
    std::map<std::string, std::string> stored() {
        std::string text = read(store_path());
        std::map<std::string, std::string> dict;
        EXPECT_TRUE(js_local_storage_parse(text.data(), text.size(), &dict)) << text;
        return dict;
    }
    /** Runs `code` as /ext/js/t.js in a new context and returns its console. */
    std::string run(const std::string& code) {
        file("t.js", code);
        console.clear();
        // JsRunnerErrorNone does not mean that the script ended well: an uncaught exception still
        // gives it and shows only in the log, as the last script of the kept-aside test does.
        with_context([&](JsRunnerContextHandle* context) { EXPECT_EQ(run_file(context, "t.js"), JsRunnerErrorNone); });
        return console;
    }
};

TEST_F(JsWebTest, LocalStorageItemsKeysAndArgumentErrors) {
    attach();
    EXPECT_EQ(run("console.log(localStorage.length)"), "0\n");
    // A fresh app's first access leaves a file with no items.
    EXPECT_TRUE(stored().empty());
    // Keys are listed sorted, not in order of insertion: 'b' is set first, yet key(0.9), cut to
    // index 0, gives 'a' and key('1') gives 'b'. Indexes below 0, at the length or beyond 32 bits
    // give null. An exception thrown by a value's own toString comes out unchanged, and a NUL in a
    // value is refused.
    EXPECT_EQ(run(R"(
        localStorage.setItem('b', 1);
        localStorage.setItem('a', 'x');
        console.log(localStorage.getItem('b'), typeof localStorage.getItem('b'), localStorage.getItem('none'));
        console.log(localStorage.key(-1), localStorage.key(1.5e10), localStorage.key(localStorage.length),
                    localStorage.key(0.9), localStorage.key('1'));
        console.log(localStorage.removeItem('none'), localStorage.length);
        for (const [call, args] of [['getItem', []], ['setItem', ['k']], ['key', []]]) {
            try { localStorage[call](...args); } catch (e) { console.log(e.name, e.message); }
        }
        try { localStorage.getItem.call({}, 'a'); } catch (e) { console.log(e.name, e.message); }
        try { localStorage.setItem(Symbol('s'), 'v'); } catch (e) { console.log(e.name, e.message); }
        try { localStorage.setItem('k', { toString() { throw new RangeError('own'); } }); } catch (e) {
            console.log(e.name, e.message);
        }
        try { localStorage.setItem('k', 'a\0b'); } catch (e) { console.log(e.name, e.message); }
    )"),
              "1_string_null\nnull_null_null_a_b\nundefined_2\n"
              "TypeError_At least 1 arguments required\nTypeError_At least 2 arguments required\n"
              "TypeError_At least 1 arguments required\nTypeError_Invalid \"this\" value\n"
              "TypeError_Argument is not a string\nRangeError_own\nTypeError_Argument holds a NUL character\n");
    // None of the failed setItem calls left a 'k', and the number 1 was saved as the string "1".
    EXPECT_EQ(stored(), (std::map<std::string, std::string>{{"a", "x"}, {"b", "1"}}));
    // The next run of the app reads them back; clear empties the file.
    EXPECT_EQ(run("console.log(localStorage.getItem('a'), localStorage.length); localStorage.clear();"
                  "console.log(localStorage.length)"),
              "x_2\n0\n");
    EXPECT_TRUE(stored().empty());
}

TEST_F(JsWebTest, LocalStorageFilesItCannotReadAreKeptAside) {
    attach();
    sim_test::LogCapture log;
    const std::string other_version = R"({"format_version": 2, "data": {"a": "from v2"}})";
    write(store_path(), other_version);
    // The file is whole JSON, but its format_version is 2, so the app starts with no items instead
    // of reading "from v2".
    EXPECT_EQ(run("console.log(localStorage.length); localStorage.setItem('n', '1')"), "0\n");
    // The aside holds the old text byte for byte, so nothing is lost when the new file takes its
    // place.
    EXPECT_EQ(read(store_path(".unread")), other_version);
    EXPECT_EQ(stored(), (std::map<std::string, std::string>{{"n", "1"}}));
    // A second damaged file goes to the next aside name; the first aside stays.
    write(store_path(), "{\"format_version\": 1, \"da");
    EXPECT_EQ(run("console.log(localStorage.getItem('n'))"), "null\n");
    EXPECT_EQ(read(store_path(".unread")), other_version);
    EXPECT_EQ(read(store_path(".unread1")), "{\"format_version\": 1, \"da");
    // The script only called getItem, yet a fresh file with no items already stands where the
    // damaged one was.
    EXPECT_TRUE(stored().empty());
    // Members that are not strings are skipped.
    write(store_path(), R"({"format_version": 1, "data": {"num": 5, "text": "t", "obj": {}}})");
    // Of the three members only "text" counts: the number and the object are passed over without
    // making the whole file unreadable.
    EXPECT_EQ(run("console.log(localStorage.length, localStorage.getItem('text'))"), "1_t\n");
    // Without room for another aside the file is left alone and changes are not saved.
    for(int i = 2; i < 10; i++) write(store_path(".unread" + std::to_string(i)), "x");
    // The earlier steps took ".unread" and ".unread1" and the loop took 2 to 9, so all ten aside
    // names are in use.
    write(store_path(), "broken");
    // setItem throws because the save fails, but the value stays in memory and getItem still gives
    // 'v'. The closing clear() is left uncaught on purpose, so that its error reaches the log.
    EXPECT_EQ(run("try { localStorage.setItem('k', 'v'); } catch (e) { console.log(e.message); }"
                  "console.log(localStorage.getItem('k')); localStorage.clear()"),
              "Local storage database cannot be saved\nv\n");
    EXPECT_EQ(read(store_path()), "broken");
    EXPECT_EQ(log.lines('E').back(), "JsRunner: Error running script: Error: Local storage database cannot be saved");
}

TEST_F(JsWebTest, LocalStorageTakesTheWholeSiblingOfASaveCutWhileTheFileWasRewritten) {
    attach();
    // The text stops inside the value, so it cannot be parsed. A count of 4 must not be taken from
    // it.
    write(store_path(), "{\"format_version\": 1, \"data\": {\"count\": \"4");
    write(store_path(".new"), R"({"format_version": 1, "data": {"count": "5"}})");
    EXPECT_EQ(run("console.log(localStorage.getItem('count'))"), "5\n");
    // The item is back in the main file, and the checks below show that the sibling was used up
    // and that the cut file was not put aside.
    EXPECT_EQ(stored(), (std::map<std::string, std::string>{{"count", "5"}}));
    EXPECT_FALSE(fs::exists(store_path(".new")));
    EXPECT_FALSE(fs::exists(store_path(".unread")));
}

TEST_F(JsWebTest, LocalStorageQuotaRefusesGrowthOnly) {
    attach();
    const std::string half = std::to_string(JS_LOCAL_STORAGE_QUOTA / 2);
    // Keys count as well as values. With h as half the quota, 'a' plus h - 1 characters takes h.
    // For 'b' the two extra characters would make 2h + 2, which is refused, while big alone gives
    // exactly 2h and fits. Then even 'c' with an empty value is one too many. Shrinking 'a' to
    // 'small' is allowed at a full quota and makes the room for 'c'.
    EXPECT_EQ(run("const big = 'x'.repeat(" + half +
                  " - 1);"
                  "localStorage.setItem('a', big);"
                  "try { localStorage.setItem('b', big + 'yy'); } catch (e) { console.log(e.name, e.message); }"
                  "localStorage.setItem('b', big);"
                  "try { localStorage.setItem('c', ''); } catch (e) { console.log(e.name); }"
                  "localStorage.setItem('a', 'small'); localStorage.setItem('c', 'fits');"
                  "console.log(localStorage.length)"),
              "QuotaExceededError_The quota of local storage is exceeded\nQuotaExceededError\n3\n");
    EXPECT_EQ(stored()["c"], "fits");
}

// Each round reads the count with a working card, then counts once more with the card cut at its nth transfer
// from the start of the run (the card is then gone until the next start); the next round's read must find the
// count of before or after that press, and the file as the app left it must parse or have its whole sibling.
TEST_F(JsWebTest, LocalStorageCutAtEveryCardTransferKeepsTheLastOrTheNewCount) {
    // The first round finds no item and starts from '0'. parseInt stops at the first character
    // that is no digit, so a stored '5 presses presses...' reads as 5.
    const std::string count = "const n = parseInt(localStorage.getItem('count') || '0');";
    int last = 0;
    bool reached_end = false;
    std::map<std::string, int> outcomes;
    for(uint32_t nth = 1; !reached_end; nth++) {
        SCOPED_TRACE(nth);
        // Only the first round passes true. Later rounds need the card as the round before left
        // it, since the count they read is compared with `last`.
        attach(nth == 1);
        file("read.js", count + "console.log(n)");
        file("press.js", count + "localStorage.setItem('count', String(n + 1) + ' presses'.repeat(20))");
        with_context([&](JsRunnerContextHandle* context) {
            console.clear();
            ASSERT_EQ(run_file(context, "read.js"), JsRunnerErrorNone);
            ASSERT_FALSE(console.empty()) << events.back();
            int now = std::stoi(console);
            // If the last round read 4 and its press was cut, this one may read 4 (the save was
            // lost) or 5 (it was complete), but nothing else.
            EXPECT_TRUE(now == last || now == last + 1) << last << " then " << now;
            // The first round has no press before it, so it is not counted as an outcome.
            if(nth > 1) outcomes[now == last ? "old" : "new"]++;
            last = now;
            EXPECT_FALSE(fs::exists(store_path(".unread")));
            // The fault is set by the absolute number of a transfer, so the count so far is added
            // to nth.
            const uint32_t start = sim_emmc_transfer_count();
            sim_emmc_fail_transfer(start + nth, SimEmmcCrc);
            // A cut before the program is read refuses the run itself.
            run_file(context, "press.js");
            // The loop ends when a press needs fewer than nth transfers. With start 100 and nth 7,
            // a press that stops at 106 never reached transfer 107 and so ran without a cut.
            reached_end = sim_emmc_transfer_count() < start + nth;
        });
        // Takes back a fault that did not fire, so that it cannot hit the start of the next round.
        sim_emmc_fail_transfer(0, SimEmmcOk);
        std::map<std::string, std::string> dict;
        std::string text = read(store_path()), sibling = read(store_path(".new"));
        EXPECT_TRUE(js_local_storage_parse(text.data(), text.size(), &dict) ||
                    js_local_storage_parse(sibling.data(), sibling.size(), &dict));
    }
    // Both results must have occurred, or the cuts would not have covered the save from before to
    // after its decisive point.
    EXPECT_GT(outcomes["old"], 0);
    EXPECT_GT(outcomes["new"], 0);
}

TEST_F(JsWebTest, UrlParts) {
    attach();
    // Scheme and host come back in lower case, while path, query and fragment stay as given. The
    // parts are getters on URL.prototype, so calling one on a plain object is refused by its
    // "this" check.
    EXPECT_EQ(run(R"(
        const u = new URL('HTTP://Example.com:8080/a/b?q=1#frag');
        console.log(u.href, u.origin, u.protocol, u.host, u.hostname, u.port, u.pathname, u.search, u.hash,
                    String(u), u instanceof URL);
        for (const bad of [() => new URL('no url'), () => new URL(), () => URL('http://a/'),
                           () => Object.getOwnPropertyDescriptor(URL.prototype, 'href').get.call({})]) {
            try { bad(); } catch (e) { console.log(e.name, e.message); }
        }
    )"),
              "http://example.com:8080/a/b?q=1#frag_http://example.com:8080_http:_example.com:8080_example.com_"
              "8080_/a/b_?q=1_#frag_http://example.com:8080/a/b?q=1#frag_true\n"
              "TypeError_Invalid URL\nTypeError_At least 1 arguments required\n"
              "TypeError_Class constructor cannot be invoked without 'new'\nTypeError_Invalid \"this\" value\n");
}

TEST_F(JsWebTest, HeadersListIteratorsAndErrors) {
    attach();
    // The object given to the constructor adds no entries here. Names match without regard to
    // case: setting 'content-TYPE' replaces the value of 'Content-Type', takes over the new
    // spelling and keeps its place before 'X-N'. The iterator's last result prints as
    // {"done":true} because JSON.stringify leaves out an undefined value. There is no append, so
    // reading it gives undefined and no exception.
    EXPECT_EQ(run(R"(
        const h = new Headers({ a: '1' });
        console.log([...h.keys()].length, h.get('a'));
        h.set('Content-Type', 'text/plain');
        h.set('X-N', 5);
        h.set('content-TYPE', 'json');
        console.log(h.get('CONTENT-type'), h.has('x-n'), h.has('other'), h.get('other'));
        console.log(JSON.stringify([...h.entries()]), [...h.keys()].join(), [...h.values()].join());
        const it = h.values();
        console.log(it[Symbol.iterator]() === it, JSON.stringify(it.next()), JSON.stringify([it.next(), it.next()]));
        const seen = [];
        h.forEach(function (value, key, self) { seen.push(key + '=' + value + ':' + (self === h) + this.tag); },
                  { tag: '!' });
        console.log(seen.join());
        for (const bad of [() => h.get(), () => h.set('a'), () => h.forEach(), () => h.forEach(1),
                           () => h.forEach(() => { throw new RangeError('stop'); }), () => Headers(),
                           () => Headers.prototype.get.call({}, 'a'), () => h.append]) {
            try { const r = bad(); console.log('no throw', r); } catch (e) { console.log(e.name, e.message); }
        }
    )"),
              "0_null\njson_true_false_null\n"
              "[[\"content-TYPE\",\"json\"],[\"X-N\",\"5\"]]_content-TYPE,X-N_json,5\n"
              "true_{\"done\":false,\"value\":\"json\"}_[{\"done\":false,\"value\":\"5\"},{\"done\":true}]\n"
              "content-TYPE=json:true!,X-N=5:true!\n"
              "TypeError_At least 1 arguments required\nTypeError_At least 2 arguments required\n"
              "TypeError_At least 1 arguments required\nTypeError_Function argument required\nRangeError_stop\n"
              "TypeError_Class constructor cannot be invoked without 'new'\nTypeError_Invalid \"this\" value\n"
              "no throw_undefined\n");
}

TEST_F(JsWebTest, RequestCopiesOptionsAndResponseOnlyConstructs) {
    attach();
    // An option that is given is copied even when undefined, so 'body' is in r, while the missing
    // 'dispatcher' is not. Headers are shared by reference and the method keeps its case. A
    // Request made from another takes its url and headers, and the new options override the
    // method. null options count as none, but 5 is refused.
    EXPECT_EQ(run(R"(
        const h = new Headers();
        const r = new Request('http://a/', { method: 'post', headers: h, body: undefined });
        console.log(r.url, r.method, r.headers === h, 'body' in r, r.body, 'dispatcher' in r, r instanceof Request);
        const copy = new Request(r, { method: 'PUT', dispatcher: { connect: { useDeviceKey: true } } });
        console.log(copy.url, copy.method, copy.headers === h, copy.dispatcher.connect.useDeviceKey);
        console.log(Object.keys(new Request('x')).join(), new Request('u', null).url);
        for (const bad of [() => new Request(1), () => new Request(), () => new Request('u', 5), () => Request('u'),
                           () => Response()]) {
            try { bad(); } catch (e) { console.log(e.name, e.message); }
        }
        const res = new Response();
        console.log(res instanceof Response, Object.keys(res).length);
    )"),
              "http://a/_post_true_true_undefined_false_true\nhttp://a/_PUT_true_true\nurl_u\n"
              "TypeError_Invalid URL\nTypeError_At least 1 arguments required\nTypeError_Invalid parameter\n"
              "TypeError_Class constructor cannot be invoked without 'new'\n"
              "TypeError_Class constructor cannot be invoked without 'new'\ntrue_0\n");
}

} // namespace
