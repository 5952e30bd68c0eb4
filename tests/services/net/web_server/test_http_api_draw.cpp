// The body of a drawing read into canvas elements: every refusal with its exact text, and what each element
// type carries when it is accepted. Image sizes come from a table of the test's own.

#include "http_api/http_api_draw.h"

#include <core_test.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct CoreEnvironment : ::testing::Environment {
    void SetUp() override { sim_test::init_core_once(); }
};
const auto* core_environment = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

bool image_info(void*, const char* path, uint32_t* width, uint32_t* height) {
    if(strcmp(path, "/ext/apps_assets/shared/images/logo.png") == 0) {
        *width = 10;
        *height = 10;
        return true;
    }
    if(strcmp(path, "/ext/user_assets/app/wide.png") == 0) {
        *width = 100;
        *height = 10;
        return true;
    }
    return false;
}

const HttpDrawEnv kEnv = {image_info, nullptr, {72, 160}, {16, 80}};

struct Parsed {
    bool ok = false;
    std::string error;
    HttpDrawRequest request;
};

// Owns the request it holds.
struct Parse {
    explicit Parse(const std::string& body) {
        http_draw_request_init(&request);
        TekoString* text = teko_string_alloc();
        ok = http_draw_parse(mg_str_n(body.data(), body.size()), &kEnv, &request, text);
        error = teko_string_get_cstr(text);
        teko_string_free(text);
    }
    ~Parse() { http_draw_request_clear(&request); }
    const CanvasElement& element(size_t i) const { return request.elements.items[i]; }

    bool ok = false;
    std::string error;
    HttpDrawRequest request;
};

std::string body(const std::string& elements, const std::string& extra = "") {
    return "{\"application_name\":\"app\"" + extra + ",\"elements\":[" + elements + "]}";
}

std::string text_element(const std::string& more = "") {
    return "{\"id\":\"t\",\"type\":\"text\",\"text\":\"Hi\",\"font\":\"normal\"" + more + "}";
}

std::string many(size_t count) {
    std::string elements;
    for(size_t i = 0; i < count; i++) {
        if(i) elements += ',';
        elements += text_element(",\"x\":" + std::to_string(i % 70));
    }
    return body(elements);
}

TEST(HttpApiDraw, RefusalsAndTheirTexts) {
    const std::string xpm_big = "! XPM2\\n73 1 1 1\\na c #FFF\\n" + std::string(73, 'a');
    struct Case {
        const char* name;
        std::string body;
        const char* error;
    } cases[] = {
        {"no owner", "{\"elements\":[" + text_element() + "]}", "Missing application_name"},
        {"owner not a string", "{\"application_name\":5,\"elements\":[]}", "Missing application_name"},
        {"not JSON", "application_name", "Missing application_name"},
        {"priority 0", body(text_element(), ",\"priority\":0"), "Priority must be >= 1"},
        {"priority 0.9 truncates to 0", body(text_element(), ",\"priority\":0.9"), "Priority must be >= 1"},
        {"priority 101", body(text_element(), ",\"priority\":101"), "Priority must be <= 100"},
        {"priority far beyond its type", body(text_element(), ",\"priority\":1e300"), "Priority must be <= 100"},
        {"priority not a number", body(text_element(), ",\"priority\":\"5\""), "Priority must be a number"},
        {"colour of six digits", body(text_element(), ",\"led_notification_color\":\"#FF0000\""),
         "Invalid LED notification color"},
        {"no elements", "{\"application_name\":\"a\"}", "Missing or invalid elements array"},
        {"elements not an array", "{\"application_name\":\"a\",\"elements\":{}}", "Missing or invalid elements array"},
        {"empty elements", body(""), "Elements array is empty"},
        {"101 elements", many(101), "Elements number limit exceeded"},
        {"no id", body("{\"type\":\"text\"}"), "elements[0].id is required"},
        {"no type, counted from 0", body(text_element() + ",{\"id\":\"b\"}"), "elements[1].type is required"},
        {"unknown type", body("{\"id\":\"a\",\"type\":\"circle\"}"),
         "elements[0].type value is invalid; must be one of: \"text\", \"image\", \"animation\", \"rectangle\", "
         "\"countdown\", \"xpmbitmap\""},
        {"display", body(text_element(",\"display\":\"side\"")),
         "elements[0].display value is invalid; must be one of: \"front\", \"back\""},
        {"align", body(text_element(",\"align\":\"middle\"")),
         "elements[0].align value is invalid; must be one of: \"top_left\", \"top_mid\", \"top_right\", "
         "\"bottom_left\", \"bottom_mid\", \"bottom_right\", \"mid_left\", \"mid_right\", \"center\""},
        {"x beyond 16 bits", body(text_element(",\"x\":32768")), "elements[0].x value is invalid"},
        {"y below 16 bits", body(text_element(",\"y\":-32769")), "elements[0].y value is invalid"},
        {"negative z_index", body(text_element(",\"z_index\":-1")),
         "elements[0].z_index value is invalid; must be >= 0"},
        {"z_index beyond its type", body(text_element(",\"z_index\":3000000000")),
         "elements[0].z_index value is invalid"},
        {"timeout beyond 32 bits", body(text_element(",\"timeout\":4294967296")),
         "elements[0].timeout value is invalid"},
        {"timeout and display_until", body(text_element(",\"timeout\":5,\"display_until\":\"1700000000\"")),
         "elements[0].{timeout,display_until}: exactly one of these must be present"},
        {"display_until not decimal", body(text_element(",\"display_until\":\"17e8\"")),
         "elements[0].display_until value is invalid"},
        {"text without font", body("{\"id\":\"a\",\"type\":\"text\",\"text\":\"x\"}"), "elements[0].font is required"},
        {"unknown font", body("{\"id\":\"a\",\"type\":\"text\",\"text\":\"x\",\"font\":\"huge\"}"),
         "elements[0].font value is invalid"},
        {"text colour", body(text_element(",\"color\":\"white\"")),
         "elements[0].color value is invalid; must be in #RRGGBBAA format"},
        {"text width 0", body(text_element(",\"width\":0")), "elements[0].width value is invalid; must be >= 1"},
        {"negative scroll rate", body(text_element(",\"scroll_rate\":-1")),
         "elements[0].scroll_rate value is invalid; must be >= 0"},
        {"image with both files",
         body("{\"id\":\"a\",\"type\":\"image\",\"path\":\"x.png\",\"stock_path\":\"/y.png\"}"),
         "elements[0].{path,stock_path}: exactly one of these must be present"},
        {"image with no file", body("{\"id\":\"a\",\"type\":\"image\"}"),
         "elements[0].{path,stock_path}: exactly one of these must be present"},
        {"image path escaping the folder", body("{\"id\":\"a\",\"type\":\"image\",\"path\":\"../../x.png\"}"),
         "elements[0].path value is invalid; must be clean, without path escape sequences"},
        {"stock path without a slash", body("{\"id\":\"a\",\"type\":\"image\",\"stock_path\":\"logo.png\"}"),
         "elements[0].stock_path value is invalid"},
        {"stock path ending in a slash", body("{\"id\":\"a\",\"type\":\"image\",\"stock_path\":\"x/\"}"),
         "elements[0].stock_path value is invalid"},
        {"image that does not decode", body("{\"id\":\"a\",\"type\":\"image\",\"path\":\"none.png\"}"),
         "elements[0]: failed to decode image /ext/user_assets/app/none.png"},
        {"image wider than the front", body("{\"id\":\"a\",\"type\":\"image\",\"path\":\"wide.png\"}"),
         "elements[0]: image /ext/user_assets/app/wide.png exceeds display dimensions 72x16."},
        {"opacity above 100", body("{\"id\":\"a\",\"type\":\"image\",\"stock_path\":\"/logo.png\",\"opacity\":101}"),
         "elements[0].opacity value is invalid; must be in range [0; 100]"},
        {"opacity below 0", body("{\"id\":\"a\",\"type\":\"image\",\"stock_path\":\"/logo.png\",\"opacity\":-1}"),
         "elements[0].opacity value is invalid; must be in range [0; 100]"},
        {"rectangle without height", body("{\"id\":\"a\",\"type\":\"rectangle\",\"width\":3}"),
         "elements[0].height is required"},
        {"rectangle fill", body("{\"id\":\"a\",\"type\":\"rectangle\",\"width\":3,\"height\":3,\"fill\":\"dots\"}"),
         "elements[0].fill value is invalid; must be one of: \"none\", \"solid\", \"gradient_h\", \"gradient_v\""},
        {"gradient with one colour",
         body("{\"id\":\"a\",\"type\":\"rectangle\",\"width\":3,\"height\":3,\"fill\":\"gradient_v\","
              "\"fill_colors\":[\"#FF0000FF\"]}"),
         "elements[0].fill_colors value is invalid; must have exactly 2 elements with \"gradient_v\" fill value"},
        {"solid with two colours",
         body("{\"id\":\"a\",\"type\":\"rectangle\",\"width\":3,\"height\":3,\"fill\":\"solid\","
              "\"fill_colors\":[\"#FF0000FF\",\"#00FF00FF\"]}"),
         "elements[0].fill_colors value is invalid; must have only one element with \"solid\" fill value"},
        {"second fill colour",
         body("{\"id\":\"a\",\"type\":\"rectangle\",\"width\":3,\"height\":3,\"fill_colors\":[\"#FF0000FF\",\"x\"]}"),
         "elements[0].fill_colors[1] value is invalid; must be in #RRGGBBAA format"},
        {"negative radius", body("{\"id\":\"a\",\"type\":\"rectangle\",\"width\":3,\"height\":3,\"radius\":-2}"),
         "elements[0].radius value is invalid; must be >= 0"},
        {"countdown direction",
         body("{\"id\":\"a\",\"type\":\"countdown\",\"timestamp\":\"1700000000\",\"direction\":\"up\","
              "\"show_hours\":\"always\"}"),
         "elements[0].direction value is invalid; must be one of: \"time_left\", \"time_since\""},
        {"countdown without timestamp",
         body("{\"id\":\"a\",\"type\":\"countdown\",\"direction\":\"time_left\",\"show_hours\":\"always\"}"),
         "elements[0].timestamp is required"},
        {"xpm header", body("{\"id\":\"a\",\"type\":\"xpmbitmap\",\"data\":\"XPM\"}"),
         "elements[0].data value is invalid; must have valid XPM header"},
        {"xpm wider than the front", body("{\"id\":\"a\",\"type\":\"xpmbitmap\",\"data\":\"" + xpm_big + "\"}"),
         "elements[0].data value is invalid; must be no larger than the display (72x16)"},
        {"xpm with 33 colours", body("{\"id\":\"a\",\"type\":\"xpmbitmap\",\"data\":\"! XPM2\\n1 1 33 1\\n\"}"),
         "elements[0].data value is invalid; must have <= 32 colors and <= 4 chars per pixel"},
        {"xpm colour table", body("{\"id\":\"a\",\"type\":\"xpmbitmap\",\"data\":\"! XPM2\\n1 1 1 1\\na q #FFF\\na\"}"),
         "elements[0].data value is invalid; must have valid XPM color table"},
        {"xpm pixels", body("{\"id\":\"a\",\"type\":\"xpmbitmap\",\"data\":\"! XPM2\\n2 1 1 1\\na c #FFF\\nab\"}"),
         "elements[0].data value is invalid; must have valid XPM pixel data"},
    };
    sim_test::LogCapture log; // the XPM decoder logs what it refuses
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parse parse(c.body);
        EXPECT_FALSE(parse.ok);
        EXPECT_EQ(parse.error, c.error);
        EXPECT_EQ(parse.request.elements.size, 0u) << "nothing is kept of a refused drawing";
        EXPECT_EQ(parse.request.application_name, nullptr);
    }
}

TEST(HttpApiDraw, TheRequestAndItsDefaults) {
    Parse limit(many(100));
    ASSERT_TRUE(limit.ok) << limit.error;
    EXPECT_EQ(limit.request.elements.size, 100u);

    Parse parse(body(text_element() + "," + text_element(",\"z_index\":5") + "," + text_element() + "," +
                         text_element(",\"timeout\":-4,\"display_until\":1700000000"),
                     ",\"priority\":70.9,\"led_notification_color\":\"#10203040\""));
    ASSERT_TRUE(parse.ok) << parse.error;
    EXPECT_STREQ(parse.request.application_name, "app");
    EXPECT_EQ(parse.request.priority, 70u);
    ASSERT_TRUE(parse.request.has_led_color);
    EXPECT_EQ(parse.request.led_color.r, 0x10);
    EXPECT_EQ(parse.request.led_color.a, 0x40);
    ASSERT_EQ(parse.request.elements.size, 4u);
    // Elements without z_index take 0, 10, 20; one with its own does not move that sequence.
    EXPECT_EQ(parse.element(0).z_index, 0);
    EXPECT_EQ(parse.element(1).z_index, 5);
    EXPECT_EQ(parse.element(2).z_index, 10);
    EXPECT_EQ(parse.element(3).z_index, 20);
    // A negative timeout is none; a number as display_until is not read.
    EXPECT_EQ(parse.element(3).timeout, 0u);
    EXPECT_EQ(parse.element(3).display_until, 0);
    const CanvasElement& text = parse.element(0);
    EXPECT_EQ(text.type, CanvasElementTypeText);
    EXPECT_EQ(text.display, GuiDisplayIdFront);
    EXPECT_EQ(text.align, AlignDefault);
    EXPECT_STREQ(text.text.text_str, "Hi");
    EXPECT_STREQ(text.text.font_path, "/ext/apps_assets/shared/fonts/vorn_regular_7.font");
    EXPECT_EQ(text.text.color.r, 0xFF);
    EXPECT_EQ(text.text.color.a, 0xFF);

    Parse plain(body(text_element()));
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.request.priority, HTTP_DRAW_DEFAULT_PRIORITY);
    EXPECT_FALSE(plain.request.has_led_color);
}

TEST(HttpApiDraw, EachTypeCarriesItsFields) {
    Parse parse(body(
        "{\"id\":\"i\",\"type\":\"image\",\"stock_path\":\"x/y/logo.png\",\"opacity\":50,\"display\":\"back\","
        "\"align\":\"bottom_right\",\"x\":159,\"y\":79,\"timeout\":12},"
        "{\"id\":\"a\",\"type\":\"animation\",\"path\":\"run.anim\",\"loop\":true,\"await_previous_end\":true},"
        "{\"id\":\"r\",\"type\":\"rectangle\",\"width\":4.7,\"height\":2,\"fill\":\"gradient_h\","
        "\"fill_colors\":[\"#FF000080\",\"#0000FFFF\"],\"border_width\":0,\"radius\":1,\"border_color\":\"#00FF00FF\"},"
        "{\"id\":\"c\",\"type\":\"countdown\",\"timestamp\":\"-5\",\"direction\":\"time_since\","
        "\"show_hours\":\"when_non_zero\",\"display_until\":\"1700000000\"},"
        "{\"id\":\"x\",\"type\":\"xpmbitmap\",\"data\":\"! XPM2\\n2 1 2 1\\na c #FF0000\\nb c None\\nab\","
        "\"display\":\"back\",\"opacity\":100},"
        "{\"id\":\"f\",\"type\":\"xpmbitmap\",\"data\":\"! XPM2\\n1 1 1 1\\na c #0000FF\\na\"}"));
    ASSERT_TRUE(parse.ok) << parse.error;
    ASSERT_EQ(parse.request.elements.size, 6u);

    const CanvasElement& image = parse.element(0);
    EXPECT_EQ(image.type, CanvasElementTypeImage);
    EXPECT_STREQ(teko_string_get_cstr(image.image.file_path), "/ext/apps_assets/shared/images/logo.png");
    EXPECT_EQ(image.image.opacity, 127) << "50 % of 255, rounded down";
    EXPECT_EQ(image.display, GuiDisplayIdBack);
    EXPECT_EQ(image.align, AlignBottomRight);
    EXPECT_EQ(image.x, 159);
    EXPECT_EQ(image.timeout, 12u);

    const CanvasElement& anim = parse.element(1);
    EXPECT_STREQ(teko_string_get_cstr(anim.anim_player.file_path), "/ext/user_assets/app/run.anim");
    EXPECT_STREQ(teko_string_get_cstr(anim.anim_player.section), "default");
    EXPECT_EQ(anim.anim_player.flags, AnimFilePlayFlagLoop | AnimFilePlayFlagFinishCurrent);
    EXPECT_EQ(anim.anim_player.opacity, 255);

    const auto& rect = parse.element(2).rectangle;
    EXPECT_EQ(rect.width, 4);
    EXPECT_EQ(rect.fill, RectangleFillGradientH);
    EXPECT_EQ(rect.fill_color[0].r, 0xFF);
    EXPECT_EQ(rect.fill_color[0].a, 0x80);
    EXPECT_EQ(rect.fill_color[1].b, 0xFF);
    EXPECT_EQ(rect.border_width, 0);
    EXPECT_EQ(rect.radius, 1);
    EXPECT_EQ(rect.border_color.g, 0xFF);

    const CanvasElement& countdown = parse.element(3);
    EXPECT_EQ(countdown.countdown.timestamp, -5);
    EXPECT_EQ(countdown.countdown.direction, CountdownDirectionTimeSince);
    EXPECT_EQ(countdown.countdown.hours, CountdownShowHourWhenNonZero);
    EXPECT_EQ(countdown.display_until, 1700000000);

    // Grey with alpha on the back, blue-green-red-alpha on the front.
    const auto& back = parse.element(4).raw_image;
    EXPECT_EQ(back.format, ImageColorFormatLA88);
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.height, 1);
    ASSERT_EQ(back.data_size, 4u);
    EXPECT_EQ(back.data[1], 255);
    EXPECT_EQ(back.data[3], 0) << "None is transparent";
    const auto& front = parse.element(5).raw_image;
    EXPECT_EQ(front.format, ImageColorFormatBGRA8888);
    ASSERT_EQ(front.data_size, 4u);
    EXPECT_EQ(front.data[0], 0xFF);
    EXPECT_EQ(front.data[2], 0x00);
}

TEST(HttpApiDraw, ResultsOfAFinishedDrawing) {
    struct Case {
        CanvasResult result;
        int status;
        const char* message;
    } cases[] = {
        {CanvasResultOk, 200, nullptr},
        {CanvasResultBadParameters, 400, "Unspecified request error"},
        {CanvasResultLowPriority, 409, "Not drawn due to low priority"},
        {CanvasResultEmptyScreen, 400, "Nothing to display"},
        {CanvasResultTooManyElements, 400, "Elements number limit exceeded"},
    };
    for(const Case& c : cases) {
        const char* message = "unset";
        EXPECT_EQ(http_draw_result_status(c.result, &message), c.status);
        EXPECT_EQ(message ? std::string(message) : "", c.message ? std::string(c.message) : "");
    }
}

} // namespace
