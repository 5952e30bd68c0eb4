// The message screen: its text on both displays with the info icons, until a Short Back.

#include <app_board.h>
#include <golden.h>

#include <message_app.h>

namespace {

// Starts the message app with and without an argument, compares both displays with stored images
// and then ends the app, once by a short Back and once by signal 0.
const board_test::AppRow kMessage = {"Message", "message", message_app, 2048};

class MessageApp : public board_test::AppBoard {};

TEST_F(MessageApp, ShowsItsTextUntilAShortBack) {
    run_app(kMessage, "Hello", [&] {
        EXPECT_TRUE(golden::matches("message_hello_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("message_hello_back", frame(GuiDisplayIdBack)));
        // A long Back and a short Ok come first, to show that neither ends the app before the
        // short Back does.
        key(InputKeyBack, InputTypeLong);
        key(InputKeyOk, InputTypeShort);
        EXPECT_FALSE(app_ended());
        press(InputKeyBack);
        EXPECT_TRUE(wait_for_end());
    });
}

TEST_F(MessageApp, WithoutAnArgumentItSaysHelloThere) {
    run_app(kMessage, nullptr, [&] {
        EXPECT_TRUE(golden::matches("message_default_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("message_default_back", frame(GuiDisplayIdBack)));
        EXPECT_TRUE(signal(0)) << "the loop's own handler";
        EXPECT_TRUE(wait_for_end());
    });
}

} // namespace
