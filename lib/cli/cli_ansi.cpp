#include "cli/cli.h"

#include <core/check.h>

typedef enum {
    CliAnsiParserStateInitial = 0,
    CliAnsiParserStateEscape = 1,
    CliAnsiParserStateEscapeBrace = 2,
    CliAnsiParserStateEscapeBraceOne = 3,
    CliAnsiParserStateEscapeBraceOneSemicolon = 4,
    CliAnsiParserStateEscapeBraceOneSemicolonModifiers = 5,
} CliAnsiParserState;

struct CliAnsiParser {
    CliAnsiParserState state;
    CliModKey modifiers;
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

CliAnsiParserResult done(CliAnsiParser* parser, CliModKey modifiers, CliKey key) {
    parser->state = CliAnsiParserStateInitial;
    parser->modifiers = CliModKeyNo;
    return {true, {modifiers, key}};
}

CliAnsiParserResult wait(CliAnsiParser* parser, CliAnsiParserState state) {
    parser->state = state;
    return {false, {CliModKeyNo, CliKeyUnrecognized}};
}

} // namespace

extern "C" {

CliAnsiParser* cli_ansi_parser_alloc(void) {
    return new CliAnsiParser{CliAnsiParserStateInitial, CliModKeyNo};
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
        return done(parser, CliModKeyAlt, byte);
    case CliAnsiParserStateEscapeBrace:
        if(c == '1') return wait(parser, CliAnsiParserStateEscapeBraceOne);
        return done(parser, CliModKeyNo, mnemonic(c));
    case CliAnsiParserStateEscapeBraceOne:
        if(c == ';') return wait(parser, CliAnsiParserStateEscapeBraceOneSemicolon);
        return done(parser, CliModKeyNo, CliKeyUnrecognized);
    case CliAnsiParserStateEscapeBraceOneSemicolon:
        // xterm's digit less one is the bit set; a byte that is no digit keeps only bits that name a
        // modifier.
        parser->modifiers = CliModKey((uint8_t(c) - uint8_t('0')) & (CliModKeyAlt | CliModKeyCtrl | CliModKeyMeta));
        return wait(parser, CliAnsiParserStateEscapeBraceOneSemicolonModifiers);
    case CliAnsiParserStateEscapeBraceOneSemicolonModifiers:
        return done(parser, parser->modifiers, mnemonic(c));
    }
    teko_crash("bad parser state");
}

CliAnsiParserResult cli_ansi_parser_feed_timeout(CliAnsiParser* parser) {
    teko_check(parser);
    const bool lone_escape = parser->state == CliAnsiParserStateEscape;
    parser->state = CliAnsiParserStateInitial;
    parser->modifiers = CliModKeyNo;
    if(lone_escape) return {true, {CliModKeyNo, CliKeyEsc}};
    return {false, {CliModKeyNo, CliKeyUnrecognized}};
}

} // extern "C"
