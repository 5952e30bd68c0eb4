// Themes read from the card, their order and the picker's list of them.

#include <theme_picker_model.h>
#include <vorn_theme.h>

#include <storage_board.h>

#include <core/record.h>

#include <fstream>
#include <sstream>

namespace {

// Puts theme files on the card through the host's file system and reads them back the same way.
// Paths given here are relative to the card, while the bg_path inside a theme.json is the full
// path starting with /ext.
class VornThemeRead : public board_test::StorageBoard {
  protected:
    void write(const std::string& relative, const std::string& text) {
        const std::filesystem::path path = host_path(2, relative);
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before anything reads it.
        std::ofstream(path) << text;
    }
    std::string read(const std::string& relative) {
        std::ifstream in(host_path(2, relative));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void theme(const std::string& name, const std::string& json) {
        write("apps_assets/vorn/themes/" + name + "/theme.json", json);
    }
};

// One folder name and what reading it should give. The order and type are compared only when
// readable is true; in the other rows they are just fillers.
struct ReadCase {
    const char* name;
    bool readable;
    uint32_t order;
    VornThemeFileType type;
};

TEST_F(VornThemeRead, FoldersThatReadAsThemesAndThoseThatDoNot) {
    attach();
    write("apps_assets/vorn/themes/ocean/bg.png", "png");
    write("apps_assets/vorn/themes/ocean/bg.anim", "anim");
    theme("ocean", R"({"order": 5, "bg_path": "/ext/apps_assets/vorn/themes/ocean/bg.png"})");
    // The background may lie in another theme's folder. This one has no order key, and its .anim
    // file makes it an animation, where ocean's .png makes an image.
    theme("unordered", R"({"bg_path": "/ext/apps_assets/vorn/themes/ocean/bg.anim"})");
    theme("text_order", R"({"order": "first", "bg_path": "/ext/apps_assets/vorn/themes/ocean/bg.png"})");
    theme("gif", R"({"order": 1, "bg_path": "/ext/apps_assets/vorn/themes/ocean/bg.gif"})");
    theme("gone", R"({"order": 1, "bg_path": "/ext/apps_assets/vorn/themes/ocean/missing.png"})");
    theme("no_path", R"({"order": 1})");
    theme("not_json", "order: 1");
    std::filesystem::create_directories(host_path(2, "apps_assets/vorn/themes/empty"));
    // Names that step out of the themes folder would reach these.
    write("apps_assets/vorn/theme.json", R"({"bg_path": "/ext/apps_assets/vorn/themes/ocean/bg.png"})");
    // A complete theme with an existing background, so a refusal of "ocean/x" comes from the name
    // and not from a missing file.
    write("apps_assets/vorn/themes/ocean/x/theme.json", R"({"bg_path": "/ext/apps_assets/vorn/themes/ocean/bg.png"})");
    // Taken before the boot, to be compared with the file after the reads. This theme lacks the
    // order key, so a default written back would show.
    const std::string unordered_before = read("apps_assets/vorn/themes/unordered/theme.json");
    publish_storage_ = true;
    boot([&](Storage*) {
        // The test writes no folder for "vorn", yet expects it to read as an animation of order 0.
        // A missing order and one that is text both give VORN_THEME_ORDER_UNSET and do not make
        // the theme unreadable.
        const ReadCase cases[] = {
            {"vorn", true, 0, VornThemeFileTypeAnim},
            {"ocean", true, 5, VornThemeFileTypeImage},
            {"unordered", true, VORN_THEME_ORDER_UNSET, VornThemeFileTypeAnim},
            {"text_order", true, VORN_THEME_ORDER_UNSET, VornThemeFileTypeImage},
            {"gif", false, 0, VornThemeFileTypeImage},
            {"gone", false, 0, VornThemeFileTypeImage},
            {"no_path", false, 0, VornThemeFileTypeImage},
            {"not_json", false, 0, VornThemeFileTypeImage},
            {"empty", false, 0, VornThemeFileTypeImage},
            {"absent", false, 0, VornThemeFileTypeImage},
            {"..", false, 0, VornThemeFileTypeImage},
            {".", false, 0, VornThemeFileTypeImage},
            {"ocean/x", false, 0, VornThemeFileTypeImage},
            {"", false, 0, VornThemeFileTypeImage},
        };
        for(const ReadCase& c : cases) {
            SCOPED_TRACE(c.name);
            // A new theme for each case, so the empty name expected after a refusal cannot be
            // confused with one left by an earlier read.
            VornTheme* theme = vorn_theme_alloc();
            EXPECT_EQ(vorn_theme_read(theme, c.name), c.readable);
            if(c.readable) {
                VornThemeInfo info;
                vorn_theme_get_info(theme, &info);
                EXPECT_STREQ(info.name, c.name);
                EXPECT_EQ(info.order, c.order);
                EXPECT_EQ(info.bg_type, c.type);
                EXPECT_EQ(vorn_theme_is_default(theme), std::string(c.name) == "vorn");
            } else {
                // A refused theme never takes the name it was asked for.
                EXPECT_STREQ(vorn_theme_get_name(theme), "");
            }
            vorn_theme_free(theme);
        }
    });
    // Reading leaves the theme's own file as it was: no keys filled in.
    EXPECT_EQ(read("apps_assets/vorn/themes/unordered/theme.json"), unordered_before);
}

// Large orders compare by value: a subtraction would wrap and put 4,000,000,000 before 0.
TEST_F(VornThemeRead, ListInOrderThenNameWithTheFirstOfEqualNamesFound) {
    attach();
    write("apps_assets/vorn/bg.anim", "anim");
    // The orders are text because they are pasted unquoted into the JSON as numbers. 4000000000
    // fits in uint32_t but not in int32_t, and b stands before a so that the tie at 7 must be
    // settled by name.
    const std::pair<const char*, const char*> themes[] = {
        {"late", "4000000000"}, {"b", "7"}, {"a", "7"}, {"early", "0"}};
    for(const auto& [name, order] : themes) {
        theme(name, std::string(R"({"order": )") + order + R"(, "bg_path": "/ext/apps_assets/vorn/bg.anim"})");
    }
    publish_storage_ = true;
    boot([&](Storage*) {
        ThemePickerModel* model = theme_picker_model_alloc();
        VornTheme* theme = vorn_theme_alloc_default();
        // The default theme goes in first and "vorn" is read and added again below, which gives
        // the list its two equal names.
        theme_picker_model_add_item(model, theme);
        // One theme object is read again for each name, and what it holds at that moment is added.
        // With the default that makes six items.
        for(const char* name : {"late", "b", "a", "early", "vorn"}) {
            ASSERT_TRUE(vorn_theme_read(theme, name)) << name;
            theme_picker_model_add_item(model, theme);
        }
        // The list holds copies: the theme it was given may change or go.
        vorn_theme_free(theme);
        theme_picker_model_sort(model);
        std::vector<std::string> names;
        for(size_t i = 0; i < theme_picker_model_get_item_count(model); i++) {
            names.emplace_back(vorn_theme_get_name(theme_picker_model_get_item(model, i)));
        }
        // early and both vorn entries have order 0, so the name puts early first; a and b tie at 7
        // and follow by name; late comes last with the largest order.
        EXPECT_EQ(names, (std::vector<std::string>{"early", "vorn", "vorn", "a", "b", "late"}));
        // The two vorn entries sit at 1 and 2, and the search gives the lower index.
        EXPECT_EQ(theme_picker_model_get_item_index_by_name(model, "vorn"), 1);
        EXPECT_EQ(theme_picker_model_get_item_index_by_name(model, "late"), 5);
        // The search minds upper and lower case, and -1 means not found.
        EXPECT_EQ(theme_picker_model_get_item_index_by_name(model, "Late"), -1);
        // Only the sign of the comparison counts. It is checked both ways round for early and
        // late, and must be 0 for the two vorn entries, which agree in order and name.
        EXPECT_LT(vorn_theme_cmp(theme_picker_model_get_item(model, 0), theme_picker_model_get_item(model, 5)), 0);
        EXPECT_GT(vorn_theme_cmp(theme_picker_model_get_item(model, 5), theme_picker_model_get_item(model, 0)), 0);
        EXPECT_EQ(vorn_theme_cmp(theme_picker_model_get_item(model, 1), theme_picker_model_get_item(model, 2)), 0);
        theme_picker_model_free(model);
    });
}

} // namespace
