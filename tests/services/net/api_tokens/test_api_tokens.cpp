// The token store on the card model: minting, validation, revocation, the file and its flush in virtual time.

#include <api_tokens.h>

#include <log_capture.h>
#include <storage_board.h>

#include <toolbox/sha256_calc.h>

#include <core/kernel.h>
#include <teko_hal_random.h>

#include <gtest/gtest.h>

#include <sim_emmc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copies of what the mint callback shows, so that a test can use the plain token after the call
// has returned.
struct Minted {
    std::string token, short_id, display_id, owner;
    ApiApiTokensEntryType type;
};

// Mints a token that is expected to succeed. The callback has no captures, so the result is filled
// through the context pointer.
Minted mint(ApiTokens* tokens, const char* owner) {
    Minted minted;
    EXPECT_TRUE(api_tokens_mint(
        tokens, owner,
        [](const ApiTokensEntry* entry, void* context) {
            auto* out = static_cast<Minted*>(context);
            out->type = entry->type;
            // The plain token is taken here because the listed entries are of the hashed type and
            // the file holds only the digest.
            out->token = entry->full_token;
            out->short_id = entry->short_id;
            out->display_id = entry->display_id;
            out->owner = entry->owner;
        },
        &minted));
    return minted;
}

// Gives each entry as "short_id owner" in the order of the store, and checks on the way that none
// is listed as a full token.
std::vector<std::string> listed(ApiTokens* tokens) {
    std::vector<std::string> out;
    api_tokens_list(
        tokens,
        [](const ApiTokensEntry* entry, void* context) {
            EXPECT_EQ(entry->type, ApiApiTokensEntryTypeHashed);
            static_cast<std::vector<std::string>*>(context)->push_back(std::string(entry->short_id) + " " +
                                                                       entry->owner);
        },
        &out);
    return out;
}

// The digest as hex text, in the form the file keeps under "token_hash". It serves to find a
// minted token in the file and to write files for tokens of the test's choice.
std::string digest(const std::string& text) {
    TekoString* hex = teko_string_alloc();
    sha256_string_calc_buffer(reinterpret_cast<const uint8_t*>(text.data()), text.size(), hex);
    std::string out = teko_string_get_cstr(hex);
    teko_string_free(hex);
    return out;
}

// Runs the token service on the simulated card and reaches its file from the host side as well, so
// that a test can read what was saved or put a file there before the start.
class ApiTokensStore : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        StorageBoard::SetUp();
        publish_storage_ = true;
        attach();
    }

    // Tokens come from the hardware generator, which the system starts before any service.
    void run(const std::function<void()>& body) {
        // The generator is ready before the body can mint.
        boot([&](Storage*) {
            teko_hal_random_init();
            body();
        });
    }

    std::string file_path() const { return host_path(2, "apps_data/tokens/access.json"); }

    // Reads the file anew at each call, past the service. A file that does not exist gives an
    // empty string.
    std::string stored() const {
        std::ifstream in(file_path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void store(const std::string& text) {
        // A fresh card may not have the folder yet, and opening the stream would not create it.
        std::filesystem::create_directories(std::filesystem::path(file_path()).parent_path());
        std::ofstream(file_path(), std::ios::binary) << text;
    }

    // Builds one token object. `drop` names a key to leave out and `created_at` may be given a bad
    // stamp, for files that must be refused. Nothing is escaped, so the values must not contain
    // quotes or backslashes.
    static std::string element(const std::string& short_id, const std::string& hash, const char* drop = nullptr,
                               const char* created_at = "1000") {
        // The display id's literal is split after the ellipsis bytes, as the hex escape would
        // otherwise swallow the letters "abcdef".
        const std::vector<std::pair<std::string, std::string>> keys = {
            {"short_id", short_id},
            {"display_id", short_id + "\xE2\x80\xA6"
                                      "abcdef"},
            {"owner", "owner"},
            {"token_hash", hash},
            {"created_at", created_at},
            {"last_used_at", "0"},
        };
        std::string out = "{";
        for(const auto& [key, value] : keys) {
            if(drop && key == drop) continue;
            // Looks at the text so far instead of an index, so no stray comma appears even if the
            // first key is dropped.
            if(out.size() > 1) out += ",";
            out += "\"" + key + "\":\"" + value + "\"";
        }
        return out + "}";
    }
};

TEST_F(ApiTokensStore, MintedTokenIsShownOnceAndKeptAsItsDigest) {
    run([&] {
        ApiTokens* tokens = api_tokens_alloc();
        const Minted first = mint(tokens, "laptop");
        EXPECT_EQ(first.type, ApiApiTokensEntryTypeFull);
        ASSERT_EQ(first.token.size(), API_TOKENS_TOKEN_LENGTH);
        EXPECT_TRUE(std::all_of(first.token.begin(), first.token.end(), [](char c) { return isalnum(c); }))
            << first.token;
        // For a token of 32 characters the short id is the first 8. The display id is those 8, an
        // ellipsis of 3 bytes and the last 6 characters, which makes 17 bytes.
        EXPECT_EQ(first.short_id, first.token.substr(0, 8));
        EXPECT_EQ(first.display_id, first.token.substr(0, 8) + "\xE2\x80\xA6" + first.token.substr(26));
        EXPECT_EQ(first.display_id.size(), API_TOKENS_DISPLAY_ID_LENGTH);
        EXPECT_EQ(first.owner, "laptop");

        // Written at once after a mint: the digest, never the plain token.
        const std::string file = stored();
        EXPECT_EQ(file.find(first.token), std::string::npos);
        // The tab after the colon is how cJSON prints formatted objects, so the searched text
        // needs it.
        EXPECT_NE(file.find("\"token_hash\":\t\"" + digest(first.token) + "\""), std::string::npos) << file;
        EXPECT_NE(file.find("\"owner\":\t\"laptop\""), std::string::npos) << file;
        // A stamp of 0 stands for a token that has not been used yet.
        EXPECT_NE(file.find("\"last_used_at\":\t\"0\""), std::string::npos) << file;

        const Minted second = mint(tokens, "phone");
        EXPECT_NE(second.token, first.token);
        EXPECT_EQ(listed(tokens), (std::vector<std::string>{first.short_id + " laptop", second.short_id + " phone"}));

        EXPECT_TRUE(api_tokens_validate_and_record_usage(tokens, second.token.c_str()));
        // One character too many, then one too few: only the whole token is accepted.
        EXPECT_FALSE(api_tokens_validate_and_record_usage(tokens, (second.token + "x").c_str()));
        EXPECT_FALSE(api_tokens_validate_and_record_usage(tokens, second.token.substr(0, 31).c_str()));
        EXPECT_FALSE(api_tokens_validate_and_record_usage(tokens, digest(second.token).c_str()))
            << "the stored digest is no credential";
        EXPECT_FALSE(api_tokens_validate_and_record_usage(tokens, ""));
        api_tokens_free(tokens);
    });
}

TEST_F(ApiTokensStore, UseRevocationAndResetReachTheFileWithinTheFlushPeriod) {
    run([&] {
        ApiTokens* tokens = api_tokens_alloc();
        const Minted kept = mint(tokens, "kept");
        const Minted gone = mint(tokens, "gone");
        // The reference for the comparison below: minting saves at once, so both tokens are in it
        // already.
        const std::string after_mint = stored();
        EXPECT_TRUE(api_tokens_validate_and_record_usage(tokens, kept.token.c_str()));
        EXPECT_TRUE(api_tokens_revoke(tokens, gone.short_id.c_str()));
        // The entry is gone from memory right after the first call, so a second revocation finds
        // nothing and the token is refused, even though the file still lists it.
        EXPECT_FALSE(api_tokens_revoke(tokens, gone.short_id.c_str()));
        EXPECT_FALSE(api_tokens_validate_and_record_usage(tokens, gone.token.c_str()));
        EXPECT_EQ(stored(), after_mint) << "the file follows at the next flush";

        // Waits a little longer than one period of virtual time, so that a flush has surely come.
        teko_delay_ms(API_TOKENS_FLUSH_PERIOD_MS + 100);
        const std::string flushed = stored();
        EXPECT_EQ(flushed.find(gone.short_id), std::string::npos) << flushed;
        EXPECT_NE(flushed.find(kept.short_id), std::string::npos) << flushed;
        // The revoked entry has left the file, so a remaining "0" could only belong to the used
        // token.
        EXPECT_EQ(flushed.find("\"last_used_at\":\t\"0\""), std::string::npos) << "the use is stamped: " << flushed;

        // Empties the list at once; the file follows with the next flush, as after a revocation.
        api_tokens_reset_all(tokens);
        EXPECT_TRUE(listed(tokens).empty());
        teko_delay_ms(API_TOKENS_FLUSH_PERIOD_MS + 100);
        EXPECT_EQ(stored().find(kept.short_id), std::string::npos) << stored();
        api_tokens_free(tokens);

        // What the file holds is what the next start knows.
        tokens = api_tokens_alloc();
        EXPECT_TRUE(listed(tokens).empty());
        const Minted again = mint(tokens, "again");
        api_tokens_free(tokens);
        tokens = api_tokens_alloc();
        // The new store knows this token only from the file, and the digest there is enough to
        // accept the plain token.
        EXPECT_EQ(listed(tokens), std::vector<std::string>{again.short_id + " again"});
        EXPECT_TRUE(api_tokens_validate_and_record_usage(tokens, again.token.c_str()));
        api_tokens_free(tokens);
    });
}

// A full store with the longest owners, each byte escaped in full, still makes a file the next start reads.
TEST_F(ApiTokensStore, AFullStoreStillFitsItsFile) {
    run([&] {
        ApiTokens* tokens = api_tokens_alloc();
        const std::string longest(API_TOKENS_OWNER_MAX_LENGTH, '\x01');
        const auto refuse = [](const ApiTokensEntry*, void*) { ADD_FAILURE() << "called for a refused mint"; };
        // One character over the longest owner, then an empty one: both are refused before the
        // callback could show a token.
        EXPECT_FALSE(api_tokens_mint(tokens, (longest + "x").c_str(), refuse, nullptr));
        EXPECT_FALSE(api_tokens_mint(tokens, "", refuse, nullptr));
        for(unsigned i = 0; i < API_TOKENS_MAX_ENTRIES; i++) mint(tokens, longest.c_str());
        // The store is full; a further mint fails instead of pushing out an older entry.
        EXPECT_FALSE(api_tokens_mint(tokens, "one more", refuse, nullptr));
        api_tokens_free(tokens);
        // A file above the limit would be refused whole at the next start, and every token with
        // it.
        EXPECT_LE(stored().size(), API_TOKENS_FILE_LIMIT);
        tokens = api_tokens_alloc();
        EXPECT_EQ(listed(tokens).size(), API_TOKENS_MAX_ENTRIES);
        api_tokens_free(tokens);
    });
}

TEST_F(ApiTokensStore, RevokingASharedShortIdRemovesTheEarlierEntry) {
    // Two tokens with the same first 8 characters and so the same short id, but different digests.
    // Minted tokens are random, so the pair has to come from a prepared file.
    const std::string first = std::string(8, 'A') + std::string(24, '1');
    const std::string second = std::string(8, 'A') + std::string(24, '2');
    store("{\"tokens\":[" + element("AAAAAAAA", digest(first)) + "," + element("AAAAAAAA", digest(second)) + "]}");
    run([&] {
        ApiTokens* tokens = api_tokens_alloc();
        EXPECT_EQ(listed(tokens).size(), 2u);
        // Removes one entry for each call, the first match in file order, so the second token
        // stays valid.
        EXPECT_TRUE(api_tokens_revoke(tokens, "AAAAAAAA"));
        EXPECT_FALSE(api_tokens_validate_and_record_usage(tokens, first.c_str()));
        EXPECT_TRUE(api_tokens_validate_and_record_usage(tokens, second.c_str()));
        api_tokens_free(tokens);
    });
}

// The line that closes every failed load. It is a macro and not a constant so that it can be
// joined to the literals before it.
#define kFailed "Tokens: Failed to load from '/ext/apps_data/tokens/access.json'"

TEST_F(ApiTokensStore, ABadFileIsRejectedWhole) {
    const std::string token = std::string(32, 'k');
    const std::string good = element("kkkkkkkk", digest(token));
    // A file and the error log it must cause; no errors means that its token must be accepted.
    struct Case {
        const char* name;
        std::string file;
        const char* errors; // the error lines, one a line; empty: the file is taken
    };
    // Spaces after the document leave the JSON valid, so between this text and the next one only
    // the length decides: one byte over the limit here, exactly the limit there.
    std::string oversized = "{\"tokens\":[" + good + "]}";
    oversized += std::string(API_TOKENS_FILE_LIMIT + 1 - oversized.size(), ' ');
    std::string at_limit = "{\"tokens\":[" + good + "]}";
    at_limit += std::string(API_TOKENS_FILE_LIMIT - at_limit.size(), ' ');
    // In the cases with two elements the first is good and the fault sits in the second, so a
    // reader that kept what it had read so far would wrongly accept the token.
    const Case cases[] = {
        {"good", "{\"tokens\":[" + good + "]}", ""},
        {"exactly at the limit", at_limit, ""},
        {"one byte over the limit", oversized, kFailed},
        {"not JSON", "{\"tokens\":[",
         "Tokens: Incorrect data in '/ext/apps_data/tokens/access.json': 'tokens' "
         "must be an array\n" kFailed},
        {"tokens not an array", "{\"tokens\":{}}",
         "Tokens: Incorrect data in '/ext/apps_data/tokens/access.json': 'tokens' must be an array\n" kFailed},
        {"second element without owner", "{\"tokens\":[" + good + "," + element("bbbbbbbb", "x", "owner") + "]}",
         "Tokens: Incorrect data in '/ext/apps_data/tokens/access.json': 'tokens[1].owner' must be a string\n" kFailed},
        {"stamp not a number", "{\"tokens\":[" + good + "," + element("bbbbbbbb", "x", nullptr, "12ab") + "]}",
         "Tokens: Incorrect data in '/ext/apps_data/tokens/access.json': 'tokens[1].created_at' must be a string "
         "with a number\n" kFailed},
        {"missing", "", kFailed},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left; with an empty text no file is written, which makes
        // the case "missing".
        std::filesystem::remove(file_path());
        if(!c.file.empty()) store(c.file);
        sim_test::LogCapture log;
        run([&] {
            ApiTokens* tokens = api_tokens_alloc();
            // The token must be valid exactly when the case expects no error line.
            EXPECT_EQ(api_tokens_validate_and_record_usage(tokens, token.c_str()), *c.errors == '\0');
            api_tokens_free(tokens);
        });
        std::string errors;
        // Joins the lines with a newline between them and none at the end, the form the cases use.
        for(const std::string& line : log.lines('E')) errors += (errors.empty() ? "" : "\n") + line;
        EXPECT_EQ(errors, c.errors);
    }
}

// A power cut just before each card write of a token's save in turn, in a process of its own that ends there as
// the device would: at the next start every token minted before is there, and the file holds a whole document.
TEST_F(ApiTokensStore, APowerCutAtAnyWriteOfASaveKeepsEveryEarlierToken) {
    Minted first;
    run([&] {
        ApiTokens* tokens = api_tokens_alloc();
        first = mint(tokens, "first");
        api_tokens_free(tokens);
    });
    // The child's exit code tells how it ended: 0 at the cut, this value after a complete save, 1
    // if run() came back without either.
    constexpr int kReachedTheEnd = 3;
    // Static, because the write hook is a lambda without captures and can reach only such a
    // variable.
    static uint32_t cut_at = 0;
    bool reached_end = false;
    // Moves the cut one write further each round until a save gets through uncut; the 100 only
    // keeps the loop from running on for ever.
    for(uint32_t nth = 1; nth < 100 && !reached_end; nth++) {
        SCOPED_TRACE(nth);
        // fork() copies output that is still buffered, so it is written out first.
        fflush(stdout);
        const pid_t child = fork();
        if(child == 0) {
            // The child must see the card as it stands, with the first token on it.
            attach(false);
            run([&] {
                ApiTokens* tokens = api_tokens_alloc();
                // Counted from here, after the store has loaded, so that the first cut falls on
                // the first write that follows.
                cut_at = sim_emmc_write_count() + nth;
                sim_emmc_set_write_hook([](uint32_t write) {
                    // _exit() runs no destructors and flushes nothing, so nothing is tidied up
                    // after the cut.
                    if(write == cut_at) _exit(0);
                });
                mint(tokens, "second");
                // Brings any write still waiting before the end, so that code 3 means a finished
                // save.
                api_tokens_flush(tokens);
                _exit(kReachedTheEnd);
            });
            _exit(1);
        }
        int status = -1;
        waitpid(child, &status, 0);
        // A child killed by a signal was neither cut nor finished, and its round would prove
        // nothing.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        reached_end = WEXITSTATUS(status) == kReachedTheEnd;
        // The parent takes up the card as the child left it and starts the service again, as after
        // power returns.
        attach(false);
        sim_test::LogCapture log;
        run([&] {
            ApiTokens* tokens = api_tokens_alloc();
            EXPECT_TRUE(api_tokens_validate_and_record_usage(tokens, first.token.c_str()));
            api_tokens_free(tokens);
        });
        // Finding the first token is not enough; the load must also have gone through without a
        // failure in the log.
        EXPECT_EQ(log.text().find("Failed to load"), std::string::npos) << log.text();
        // No ".new" file may be left beside the token file once the service has started again.
        EXPECT_FALSE(std::filesystem::exists(file_path() + ".new"));
    }
    // Without this the test could pass on reaching the bound of the loop, with later writes of the
    // save left untried.
    EXPECT_TRUE(reached_end);
}

} // namespace
