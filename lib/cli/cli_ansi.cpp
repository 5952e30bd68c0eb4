#include "cli/cli.h"

#include <core/check.h>

typedef enum {
    CliAnsiParserStateInitial = 0,
    CliAnsiParserStateEscape = 1,
    CliAnsiParserStateEscapeBrace = 2,
    CliAnsiParserStateEscapeBraceOne = 3,
    CliAnsiParserStateEscapeBraceOneSemicolon = 4,
    CliAnsiParserStateEscapeBraceOneSemicolonModifiers = 5,
    CliAnsiParserStateEscapeO = 6,
    CliAnsiParserStateEscapeBraceNumber = 7,
} CliAnsiParserState;

struct CliAnsiParser {
    CliAnsiParserState state;
    CliModKey modifiers;
    uint8_t number; // of "ESC [ number ~"
    bool number_done; // a ';' came: the rest up to the final byte is the modifier
};

namespace {

CliKey mnemonic(char c) {
    switch(c) {
    case 'A':
        return CliKeyUp;
    case 'B':
        return CliKeyDown;
    case 'C':
        return CliKeyRight;
    case 'D':
        return CliKeyLeft;
    case 'F':
        return CliKeyEnd;
    case 'H':
        return CliKeyHome;
    default:
        return CliKeyUnrecognized;
    }
}

// The editing keys of the VT220 keypad as terminals and tmux send them: "ESC [ 1 ~" and "ESC [ 7 ~" Home,
// "ESC [ 4 ~" and "ESC [ 8 ~" End, "ESC [ 3 ~" Delete.
CliKey tilde_key(uint8_t number) {
    switch(number) {
    case 1:
    case 7:
        return CliKeyHome;
    case 4:
    case 8:
        return CliKeyEnd;
    case 3:
        return CliKeyDelete;
    default:
        return CliKeyUnrecognized;
    }
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// xterm's digit less one is the bit set; a byte that is no digit keeps only bits that name a modifier.
CliModKey modifier_of(char c) {
    return CliModKey((uint8_t(c) - uint8_t('0')) & (CliModKeyAlt | CliModKeyCtrl | CliModKeyMeta));
}

CliAnsiParserResult done(CliAnsiParser* parser, CliModKey modifiers, CliKey key) {
    parser->state = CliAnsiParserStateInitial;
    parser->modifiers = CliModKeyNo;
    parser->number = 0;
    parser->number_done = false;
    return {true, {modifiers, key}};
}

CliAnsiParserResult wait(CliAnsiParser* parser, CliAnsiParserState state) {
    parser->state = state;
    return {false, {CliModKeyNo, CliKeyUnrecognized}};
}

} // namespace

extern "C" {

CliAnsiParser* cli_ansi_parser_alloc(void) {
    return new CliAnsiParser{CliAnsiParserStateInitial, CliModKeyNo, 0, false};
}

void cli_ansi_parser_free(CliAnsiParser* parser) {
    teko_check(parser);
    delete parser;
}

CliAnsiParserResult cli_ansi_parser_feed(CliAnsiParser* parser, char c) {
    teko_check(parser);
    const CliKey byte = CliKey(static_cast<unsigned char>(c));
    switch(parser->state) {
    case CliAnsiParserStateInitial:
        if(byte == CliKeyEsc) return wait(parser, CliAnsiParserStateEscape);
        return done(parser, CliModKeyNo, byte);
    case CliAnsiParserStateEscape:
        if(byte == CliKeyEsc) return done(parser, CliModKeyNo, CliKeyEsc);
        if(c == '[') return wait(parser, CliAnsiParserStateEscapeBrace);
        // "ESC O H" and "ESC O F": Home and End in the keypad's application mode.
        if(c == 'O') return wait(parser, CliAnsiParserStateEscapeO);
        return done(parser, CliModKeyAlt, byte);
    case CliAnsiParserStateEscapeO:
        return done(parser, CliModKeyNo, mnemonic(c));
    case CliAnsiParserStateEscapeBrace:
        if(c == '1') return wait(parser, CliAnsiParserStateEscapeBraceOne);
        if(is_digit(c)) {
            parser->number = uint8_t(c - '0');
            return wait(parser, CliAnsiParserStateEscapeBraceNumber);
        }
        return done(parser, CliModKeyNo, mnemonic(c));
    case CliAnsiParserStateEscapeBraceOne:
        if(c == ';') return wait(parser, CliAnsiParserStateEscapeBraceOneSemicolon);
        if(c == '~') return done(parser, CliModKeyNo, CliKeyHome);
        if(is_digit(c)) {
            parser->number = uint8_t(10 + c - '0');
            return wait(parser, CliAnsiParserStateEscapeBraceNumber);
        }
        return done(parser, CliModKeyNo, CliKeyUnrecognized);
    case CliAnsiParserStateEscapeBraceOneSemicolon:
        parser->modifiers = modifier_of(c);
        return wait(parser, CliAnsiParserStateEscapeBraceOneSemicolonModifiers);
    case CliAnsiParserStateEscapeBraceOneSemicolonModifiers:
        return done(parser, parser->modifiers, mnemonic(c));
    case CliAnsiParserStateEscapeBraceNumber:
        // The whole sequence is taken up to its final byte, so that none of it lands in the line.
        if(c == '~') return done(parser, parser->modifiers, tilde_key(parser->number));
        if(c == ';' && !parser->number_done) {
            parser->number_done = true;
            return wait(parser, CliAnsiParserStateEscapeBraceNumber);
        }
        if(is_digit(c)) {
            if(parser->number_done) {
                parser->modifiers = modifier_of(c);
            } else if(parser->number < 100) {
                parser->number = uint8_t(parser->number * 10 + (c - '0'));
            }
            return wait(parser, CliAnsiParserStateEscapeBraceNumber);
        }
        return done(parser, CliModKeyNo, CliKeyUnrecognized);
    }
    teko_crash("bad parser state");
}

CliAnsiParserResult cli_ansi_parser_feed_timeout(CliAnsiParser* parser) {
    teko_check(parser);
    const CliAnsiParserState state = parser->state;
    parser->state = CliAnsiParserStateInitial;
    parser->modifiers = CliModKeyNo;
    parser->number = 0;
    parser->number_done = false;
    if(state == CliAnsiParserStateEscape) return {true, {CliModKeyNo, CliKeyEsc}};
    // Alt+Shift+O alone: no keypad key followed.
    if(state == CliAnsiParserStateEscapeO) return {true, {CliModKeyAlt, CliKey('O')}};
    return {false, {CliModKeyNo, CliKeyUnrecognized}};
}

} // extern "C"
