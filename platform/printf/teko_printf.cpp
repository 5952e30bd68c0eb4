/*
 * Formats printf-style text by walking the format string once and pushing each byte to a callback.
 * format() parses a conversion, fetches its argument and hands it to a layout routine; all of them
 * write through one Sink, whose count becomes the return value. Integers are turned into digits in
 * a small local buffer. Floating-point values are expanded exactly with big-integer arithmetic,
 * rounded once in decimal, and only then laid out. The buffer variants use the same path with a
 * callback that drops what does not fit, so the count still covers the complete output.
 */
#include "teko_printf.h"

#include <cstdint>
#include <cstring>

namespace {

enum : unsigned {
    FlagLeft = 1u << 0,
    FlagPlus = 1u << 1,
    FlagSpace = 1u << 2,
    FlagAlternate = 1u << 3,
    FlagZero = 1u << 4,
    FlagUpper = 1u << 5,
};

// Counts each byte handed to the callback, whether or not the callback keeps it. The full length
// returned by teko_printf_vsnprintf depends on this.
class Sink {
  public:
    Sink(TekoPrintfOutput output, void* context) : output_(output), context_(context) {}

    void put(char c) {
        output_(c, context_);
        count_++;
    }
    void put(const char* text, size_t length) {
        for(size_t i = 0; i < length; i++) put(text[i]);
    }
    void repeat(char c, int times) {
        for(int i = 0; i < times; i++) put(c);
    }
    size_t count() const { return count_; }

  private:
    TekoPrintfOutput output_;
    void* context_;
    size_t count_ = 0;
};

struct Conversion {
    unsigned flags = 0;
    int width = 0;
    // -1 means that no precision was given, which differs from 0: "%.0d" prints nothing for a
    // zero, "%d" prints "0".
    int precision = -1;
};

// Lays out [sign/prefix][zeros][body] inside the field width.
void emit_field(Sink& sink, const Conversion& conv, const char* prefix, size_t prefix_length, int zeros,
                const char* body, size_t body_length, bool zero_pad_allowed) {
    long total = long(prefix_length) + zeros + long(body_length);
    long pad = conv.width > total ? conv.width - total : 0;
    // At most one of the three places gets the padding, since `pad` is cleared once used. For -42
    // with "%05d", total is 3 and pad is 2: the spaces are skipped, then come "-", "00" and "42".
    // With "%-5d" both earlier steps are skipped and the spaces come last.
    if(!(conv.flags & FlagLeft) && !((conv.flags & FlagZero) && zero_pad_allowed)) {
        sink.repeat(' ', int(pad));
        pad = 0;
    }
    sink.put(prefix, prefix_length);
    if(!(conv.flags & FlagLeft)) {
        sink.repeat('0', int(pad));
        pad = 0;
    }
    sink.repeat('0', zeros);
    sink.put(body, body_length);
    sink.repeat(' ', int(pad));
}

void format_integer(Sink& sink, Conversion conv, uintmax_t value, bool negative, unsigned base) {
    // Filled from the end, since the digits come out lowest first. The longest case, a 64-bit
    // value in octal, takes 22 of the 26 places.
    char digits[sizeof(uintmax_t) * 3 + 2];
    size_t length = 0;
    const char* alphabet = (conv.flags & FlagUpper) ? "0123456789ABCDEF" : "0123456789abcdef";
    while(value) {
        digits[sizeof(digits) - 1 - length++] = alphabet[value % base];
        value /= base;
    }
    bool had_digits = length > 0;
    // Without an explicit precision a zero still prints one digit.
    if(!had_digits && conv.precision != 0) digits[sizeof(digits) - 1 - length++] = '0';

    // Two places are enough: a sign appears only in base 10 and "0x" only in base 16. format()
    // passes `negative` as true for signed decimal conversions only.
    char prefix[2];
    size_t prefix_length = 0;
    if(negative) {
        prefix[prefix_length++] = '-';
    } else if(base == 10 && (conv.flags & FlagPlus)) {
        prefix[prefix_length++] = '+';
    } else if(base == 10 && (conv.flags & FlagSpace)) {
        prefix[prefix_length++] = ' ';
    }
    // Precision is a minimum number of digits: "%.5d" of 42 has length 2 and gets 3 zeros,
    // "00042".
    int zeros = conv.precision > int(length) ? conv.precision - int(length) : 0;
    if(conv.flags & FlagAlternate) {
        // A zero gets no "0x", so "%#x" of 0 prints "0".
        if(base == 16 && had_digits) {
            prefix[prefix_length++] = '0';
            // For octal the mark is a leading zero, added only if the precision or the digits do
            // not supply one. "%#o" of 8 gives "010", of 0 just "0"; "%#.0o" of 0 has no digits
            // and gets its "0" here.
            prefix[prefix_length++] = (conv.flags & FlagUpper) ? 'X' : 'x';
        } else if(base == 8 && zeros == 0 && (length == 0 || digits[sizeof(digits) - length] != '0')) {
            zeros = 1;
        }
    }
    // An explicit precision turns zero padding off: "%05.3d" of 7 gives two spaces and "007".
    emit_field(sink, conv, prefix, prefix_length, zeros, digits + sizeof(digits) - length, length, conv.precision < 0);
}

// Exact decimal expansion of a finite, non-negative double: the integer part as text, then fraction digits on
// demand from a fixed-point numerator over 2^(32 * kFracLimbs).
class Decimal {
  public:
    explicit Decimal(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        int exponent = int((bits >> 52) & 0x7FF);
        uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
        // Exponent field 0 marks zero and the denormals. They have no implied top bit but share
        // the scale of field 1.
        if(exponent == 0) {
            exponent = 1;
        } else {
            mantissa |= uint64_t(1) << 52;
        }
        // 1075 is the bias of 1023 plus the 52 mantissa bits. For 2.5 the field is 1024, so the
        // exponent is -51 and the mantissa 5 * 2^50.
        exponent -= 1075; // value = mantissa * 2^exponent

        uint32_t integer[kIntLimbs] = {};
        if(exponent >= 0) {
            // From here up the value is a whole number, and the fraction limbs stay zero.
            set_shifted(integer, kIntLimbs, mantissa, exponent);
        } else if(exponent > -64) {
            // Splits the mantissa at the binary point. For 2.5 the shift by 51 leaves 2, and the
            // remainder 2^50 is placed at bit 1037 + 50 = 1087, the top bit of the fraction, which
            // stands for one half. The branch condition keeps the shift below 64, as the language
            // requires.
            set_shifted(integer, kIntLimbs, mantissa >> -exponent, 0);
            uint64_t fraction = mantissa & ((uint64_t(1) << -exponent) - 1);
            set_shifted(frac_, kFracLimbs, fraction, kFracLimbs * 32 + exponent);
        } else {
            // The mantissa has 53 bits, so with an exponent of -64 or less there is no integer
            // part. The smallest exponent, -1074, still leaves a shift of 14, so no bit is lost.
            set_shifted(frac_, kFracLimbs, mantissa, kFracLimbs * 32 + exponent);
        }
        int_length_ = to_text(integer);
        while(low_ < kFracLimbs && frac_[low_] == 0) low_++;
    }

    // Position (power of ten) of the leading digit; 0 for a value below 1 means "0." and leading zeros follow.
    int int_length() const { return int_length_; }
    const char* int_digits() const { return int_text_ + sizeof(int_text_) - int_length_; }

    // Multiplies the fraction by ten in place; what overflows the top limb is the next digit. One
    // half is 0x80000000 in the top limb: times ten it gives a carry of 5 and leaves zero. Each
    // call uses up a digit, so the order of calls matters.
    int next_fraction_digit() {
        // Multiplying by ten never fills a limb below the lowest non-zero one.
        uint32_t carry = 0;
        for(int i = low_; i < kFracLimbs; i++) {
            uint64_t product = uint64_t(frac_[i]) * 10 + carry;
            frac_[i] = uint32_t(product);
            carry = uint32_t(product >> 32);
        }
        return int(carry);
    }
    // Moves `low_` up past limbs that have become zero, which also shortens later multiplications.
    // The value of the fraction does not change.
    bool fraction_zero() {
        while(low_ < kFracLimbs && frac_[low_] == 0) low_++;
        return low_ == kFracLimbs;
    }

  private:
    static constexpr int kIntLimbs = 34; // 2^1088 > DBL_MAX
    static constexpr int kFracLimbs = 34; // 2^-1088 < smallest denormal

    static void set_shifted(uint32_t* limbs, int count, uint64_t value, int shift) {
        // 128 bits are needed because 53 mantissa bits shifted by up to 31 exceed 64. Limbs are
        // stored lowest first.
        unsigned __int128 wide = value;
        int limb = shift / 32;
        wide <<= shift % 32;
        for(int i = limb; i < count && wide; i++) {
            limbs[i] = uint32_t(wide);
            wide >>= 32;
        }
    }

    // Divides the integer by 10^9 again and again, which destroys it, and writes nine digits per
    // pass from the end of int_text_ backwards. A value below 1 gives length 0, not "0".
    int to_text(uint32_t* integer) {
        int length = 0;
        int top = kIntLimbs;
        while(top > 0 && integer[top - 1] == 0) top--;
        while(top > 0) {
            uint64_t remainder = 0;
            for(int i = top - 1; i >= 0; i--) {
                // The remainder is below 10^9, so the joined value fits in 64 bits and the
                // quotient in 32.
                uint64_t current = (remainder << 32) | integer[i];
                integer[i] = uint32_t(current / 1000000000u);
                remainder = current % 1000000000u;
            }
            while(top > 0 && integer[top - 1] == 0) top--;
            // While higher limbs remain, all nine digits are written, zeros included; the last
            // group stops at its leading digit. 1000000005 gives "000000005" first and then "1".
            for(int d = 0; d < 9 && (top > 0 || remainder); d++) {
                int_text_[sizeof(int_text_) - 1 - length++] = char('0' + remainder % 10);
                remainder /= 10;
            }
        }
        return length;
    }

    uint32_t frac_[kFracLimbs] = {};
    int low_ = 0; // lowest limb of the fraction that may be non-zero
    // The largest double has 309 integer digits.
    char int_text_[320];
    int int_length_ = 0;
};

// Significant digits of a value, rounded half to even at a chosen place.
struct Digits {
    // Enough for any double, whose exact expansion has at most 767 significant digits. The array
    // lives on the stack, so a floating-point conversion needs well over 1 KB there.
    static constexpr int kCapacity = 1200;
    char text[kCapacity];
    int count = 0; // digits stored (trailing zeros beyond them are implied)
    int exponent = 0; // power of ten of text[0]
    bool zero = true;

    // Rounds so that the last kept digit has the power of ten `last_place` (fixed notation), or keeps `significant`
    // digits when `significant` > 0 (scientific notation).
    void generate(double value, int last_place, int significant) {
        Decimal decimal(value);
        count = 0;
        zero = true;
        int position; // power of ten of the next digit produced
        int int_length = decimal.int_length();
        const char* int_digits = decimal.int_digits();
        int index = 0;
        auto next = [&]() -> int {
            if(index < int_length) return int_digits[index++] - '0';
            return decimal.next_fraction_digit();
        };
        // Tells whether everything not yet produced is zero, without using up a digit. The
        // rounding tests need this to tell an exact half from slightly more.
        auto rest_zero = [&]() {
            for(int i = index; i < int_length; i++)
                if(int_digits[i] != '0') return false;
            return decimal.fraction_zero();
        };

        position = int_length > 0 ? int_length - 1 : -1;
        int first = next();
        if(int_length == 0) {
            // Skip leading fraction zeros; a zero value stops as soon as the fraction is empty.
            while(first == 0 && !decimal.fraction_zero() && position > -1100) {
                // `position` follows each digit drawn: for 0.05 the first digit is 0 at place -1,
                // the next is 5 at place -2.
                first = next();
                position--;
            }
        }
        if(first == 0 && rest_zero()) {
            exponent = 0;
            return;
        }
        exponent = position;
        // The number of digits to keep. In fixed notation it follows from the places: 123.4 with
        // two decimals has exponent 2 and last_place -2, so 5.
        int wanted = significant > 0 ? significant : exponent - last_place + 1;
        int round_digit;
        if(wanted <= 0) {
            // Every kept digit lies before the leading one: the result is zero or one unit of the last place.
            round_digit = wanted == 0 ? first : 0;
            // "%.0f" of 0.5 has wanted 0 and first digit 5 with nothing after it: an exact half
            // goes to the even 0. For 0.6 the digit is 6 and the result is 1. For 0.05 wanted is
            // -1, the digit counts as 0 and the result is zero.
            bool sticky = !rest_zero();
            bool up = round_digit > 5 || (round_digit == 5 && sticky);
            if(up) {
                text[0] = '1';
                count = 1;
                exponent = last_place;
                zero = false;
            }
            return;
        }
        zero = false;
        text[count++] = char('0' + first);
        while(count < wanted && count < kCapacity) {
            if(rest_zero()) break; // the remaining digits are all zero
            text[count++] = char('0' + next());
        }
        // The expansion ended before the wanted place, so there is nothing to round; at() supplies
        // the missing zeros.
        if(count < wanted) return; // exact
        round_digit = rest_zero() ? 0 : next();
        bool sticky = !rest_zero();
        bool odd = (text[count - 1] - '0') & 1;
        // An exact half goes to the even digit: "%.0f" gives 2 for 2.5 and 4 for 3.5. The digits
        // are exact, so 2.675 with two decimals gives 2.67, because the stored double lies just
        // below the half.
        if(round_digit > 5 || (round_digit == 5 && (sticky || odd))) {
            int i = count - 1;
            while(i >= 0 && text[i] == '9') text[i--] = '0';
            if(i >= 0) {
                text[i]++;
            } else {
                // 99.9 -> 100: one more leading digit.
                std::memmove(text + 1, text, size_t(count));
                text[0] = '1';
                exponent++;
                // Fixed notation keeps the last place, so one digit more is now stored. Scientific
                // notation keeps the number of digits and only the exponent grows.
                if(significant == 0) count++;
            }
        }
        while(count > 1 && text[count - 1] == '0') count--;
    }

    // Gives '0' for any place outside the stored digits, so callers may ask for leading zeros,
    // implied trailing zeros or a value that rounded to zero.
    char at(int power) const {
        int i = exponent - power;
        return (!zero && i >= 0 && i < count) ? text[i] : '0';
    }
};

void emit_float_field(Sink& sink, const Conversion& conv, bool negative, const Digits& digits, bool scientific,
                      int precision, bool strip_zeros) {
    char prefix[1];
    size_t prefix_length = 0;
    if(negative) {
        prefix[prefix_length++] = '-';
    } else if(conv.flags & FlagPlus) {
        prefix[prefix_length++] = '+';
    } else if(conv.flags & FlagSpace) {
        prefix[prefix_length++] = ' ';
    }

    // The body is produced twice: once to measure, once to write. Nothing is buffered.
    int int_first = scientific ? 0 : (digits.zero || digits.exponent < 0 ? 0 : digits.exponent);
    // The place of the digit before the point: the units in fixed notation, the leading digit in
    // scientific.
    int lead = scientific ? digits.exponent : 0;
    int fraction_digits = precision;
    if(strip_zeros) {
        while(fraction_digits > 0 && digits.at(lead - fraction_digits) == '0') fraction_digits--;
    }
    // '#' keeps the point even when no digit follows it.
    bool point = fraction_digits > 0 || (conv.flags & FlagAlternate);
    int exp_value = digits.zero ? 0 : digits.exponent;
    char exp_text[8];
    size_t exp_length = 0;
    if(scientific) {
        exp_text[exp_length++] = (conv.flags & FlagUpper) ? 'E' : 'e';
        exp_text[exp_length++] = exp_value < 0 ? '-' : '+';
        int magnitude = exp_value < 0 ? -exp_value : exp_value;
        char reversed[4];
        int n = 0;
        do {
            reversed[n++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while(magnitude);
        // The exponent has at least two digits, as in "1e+06". A double needs three at most, which
        // the buffers hold.
        if(n < 2) reversed[n++] = '0';
        while(n) exp_text[exp_length++] = reversed[--n];
    }
    // This sum must match what is written below; a difference would misalign the field.
    long body = (scientific ? 1 : int_first + 1) + (point ? 1 : 0) + fraction_digits + long(exp_length);
    long total = long(prefix_length) + body;
    long pad = conv.width > total ? conv.width - total : 0;
    if(!(conv.flags & FlagLeft) && !(conv.flags & FlagZero)) {
        sink.repeat(' ', int(pad));
        pad = 0;
    }
    sink.put(prefix, prefix_length);
    if(!(conv.flags & FlagLeft)) {
        sink.repeat('0', int(pad));
        pad = 0;
    }
    if(scientific) {
        sink.put(digits.at(lead));
    } else {
        for(int p = int_first; p >= 0; p--) sink.put(digits.at(p));
    }
    if(point) sink.put('.');
    for(int i = 1; i <= fraction_digits; i++) sink.put(digits.at(lead - i));
    sink.put(exp_text, exp_length);
    sink.repeat(' ', int(pad));
}

void format_float(Sink& sink, Conversion conv, double value, char conversion) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // The sign is taken from the bit, not from a comparison, so negative zero prints "-0.000000".
    bool negative = bits >> 63;
    if(negative) value = -value;
    if(conversion == 'F' || conversion == 'E' || conversion == 'G') conv.flags |= FlagUpper;

    // Only NaN differs from itself, and only infinity exceeds the largest double. Both must leave
    // here because Decimal takes finite values only. They are padded with spaces even under the
    // '0' flag.
    if(value != value || value > 1.7976931348623157e308) {
        const char* text =
            value != value ? ((conv.flags & FlagUpper) ? "NAN" : "nan") : ((conv.flags & FlagUpper) ? "INF" : "inf");
        char prefix[1];
        size_t prefix_length = 0;
        if(negative) {
            prefix[prefix_length++] = '-';
        } else if(conv.flags & FlagPlus) {
            prefix[prefix_length++] = '+';
        } else if(conv.flags & FlagSpace) {
            prefix[prefix_length++] = ' ';
        }
        emit_field(sink, conv, prefix, prefix_length, 0, text, 3, false);
        return;
    }

    int precision = conv.precision < 0 ? 6 : conv.precision;
    Digits digits;
    switch(conversion) {
    case 'f':
    case 'F':
        digits.generate(value, -precision, 0);
        emit_float_field(sink, conv, negative, digits, false, precision, false);
        break;
    case 'e':
    case 'E':
        // One digit stands before the point, so there is one significant digit more than the
        // precision.
        digits.generate(value, 0, precision + 1);
        emit_float_field(sink, conv, negative, digits, true, precision, false);
        break;
    default: {
        int significant = precision == 0 ? 1 : precision;
        digits.generate(value, 0, significant);
        // The exponent is read after rounding, because rounding can change the notation: 999999.5
        // with "%g" rounds to 1000000, whose exponent 6 is no longer below 6, so it prints as
        // "1e+06".
        int exponent = digits.zero ? 0 : digits.exponent;
        bool strip = !(conv.flags & FlagAlternate);
        if(exponent < significant && exponent >= -4) {
            // Turns significant digits into decimals: 0.0001 has exponent -4, so 6 - 1 + 4 = 9
            // decimals, and stripping the zeros leaves "0.0001".
            emit_float_field(sink, conv, negative, digits, false, significant - 1 - exponent, strip);
        } else {
            emit_float_field(sink, conv, negative, digits, true, significant - 1, strip);
        }
        break;
    }
    }
}

enum class Length { None, Char, Short, Long, LongLong, Max, Size, Ptrdiff, LongDouble };

int format(Sink& sink, const char* format, va_list arguments) {
    va_list args;
    // Works on a copy, so the caller's list is not advanced. Both exits below the loop's start
    // must end the copy.
    va_copy(args, arguments);
    const char* p = format;
    while(*p) {
        if(*p != '%') {
            sink.put(*p++);
            continue;
        }
        p++;
        Conversion conv;
        // Takes flags in any order and repeated. A leading 0 is consumed here as a flag, so "%05d"
        // has width 5.
        for(;; p++) {
            if(*p == '-') {
                conv.flags |= FlagLeft;
            } else if(*p == '+') {
                conv.flags |= FlagPlus;
            } else if(*p == ' ') {
                conv.flags |= FlagSpace;
            } else if(*p == '#') {
                conv.flags |= FlagAlternate;
            } else if(*p == '0') {
                conv.flags |= FlagZero;
            } else {
                break;
            }
        }
        if(*p == '*') {
            conv.width = va_arg(args, int);
            // A negative width argument means left alignment. INT32_MIN has no positive
            // counterpart and becomes 0.
            if(conv.width < 0) {
                conv.flags |= FlagLeft;
                conv.width = conv.width == INT32_MIN ? 0 : -conv.width;
            }
            p++;
        } else {
            while(*p >= '0' && *p <= '9') conv.width = conv.width * 10 + (*p++ - '0');
        }
        if(*p == '.') {
            p++;
            conv.precision = 0;
            if(*p == '*') {
                conv.precision = va_arg(args, int);
                // A negative precision argument counts as none given.
                if(conv.precision < 0) conv.precision = -1;
                p++;
            } else {
                while(*p >= '0' && *p <= '9') conv.precision = conv.precision * 10 + (*p++ - '0');
            }
        }
        Length length = Length::None;
        switch(*p) {
        case 'h':
            length = p[1] == 'h' ? Length::Char : Length::Short;
            p += p[1] == 'h' ? 2 : 1;
            break;
        case 'l':
            length = p[1] == 'l' ? Length::LongLong : Length::Long;
            p += p[1] == 'l' ? 2 : 1;
            break;
        case 'j':
            length = Length::Max;
            p++;
            break;
        case 'z':
            length = Length::Size;
            p++;
            break;
        case 't':
            length = Length::Ptrdiff;
            p++;
            break;
        case 'L':
            length = Length::LongDouble;
            p++;
            break;
        default:
            break;
        }

        char conversion = *p;
        if(!conversion) break;
        p++;
        switch(conversion) {
        case 'd':
        case 'i': {
            intmax_t value;
            switch(length) {
            case Length::Char:
                // Arguments narrower than int arrive as int, so they are fetched as int and cut
                // down afterwards: 300 with "%hhd" prints 44.
                value = (signed char)va_arg(args, int);
                break;
            case Length::Short:
                value = (short)va_arg(args, int);
                break;
            case Length::Long:
                value = va_arg(args, long);
                break;
            case Length::LongLong:
                value = va_arg(args, long long);
                break;
            case Length::Max:
                value = va_arg(args, intmax_t);
                break;
            case Length::Size:
                value = va_arg(args, ptrdiff_t);
                break; // signed counterpart of size_t
            case Length::Ptrdiff:
                value = va_arg(args, ptrdiff_t);
                break;
            default:
                value = va_arg(args, int);
                break;
            }
            // Negating in unsigned arithmetic also works for the smallest value, whose magnitude
            // does not fit in intmax_t.
            uintmax_t magnitude = value < 0 ? uintmax_t(0) - uintmax_t(value) : uintmax_t(value);
            format_integer(sink, conv, magnitude, value < 0, 10);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            uintmax_t value;
            switch(length) {
            case Length::Char:
                value = (unsigned char)va_arg(args, unsigned);
                break;
            case Length::Short:
                value = (unsigned short)va_arg(args, unsigned);
                break;
            case Length::Long:
                value = va_arg(args, unsigned long);
                break;
            case Length::LongLong:
                value = va_arg(args, unsigned long long);
                break;
            case Length::Max:
                value = va_arg(args, uintmax_t);
                break;
            case Length::Size:
                value = va_arg(args, size_t);
                break;
            case Length::Ptrdiff:
                value = uintmax_t(va_arg(args, ptrdiff_t));
                break;
            default:
                value = va_arg(args, unsigned);
                break;
            }
            if(conversion == 'X') conv.flags |= FlagUpper;
            unsigned base = conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16;
            // Signs apply to signed conversions only, so "%+u" prints no plus.
            conv.flags &= ~(FlagPlus | FlagSpace);
            format_integer(sink, conv, value, false, base);
            break;
        }
        case 'p': {
            void* pointer = va_arg(args, void*);
            if(!pointer) {
                emit_field(sink, conv, "", 0, 0, "(nil)", 5, false);
            } else {
                // '#' is forced for the "0x", and the '0' flag is dropped, so a pointer is padded
                // with spaces.
                conv.flags = (conv.flags & (FlagLeft | FlagPlus | FlagSpace)) | FlagAlternate;
                format_integer(sink, conv, uintptr_t(pointer), false, 16);
            }
            break;
        }
        case 'c': {
            char c = char(va_arg(args, int));
            emit_field(sink, conv, "", 0, 0, &c, 1, false);
            break;
        }
        case 's': {
            const char* text = va_arg(args, const char*);
            // A null string prints "(null)" only if the precision leaves room for all six
            // characters; otherwise it prints nothing.
            if(!text) text = (conv.precision < 0 || conv.precision >= 6) ? "(null)" : "";
            // With a precision, no byte past that limit is read, so the text needs no terminator
            // within it.
            size_t size = conv.precision < 0 ? std::strlen(text) : strnlen(text, size_t(conv.precision));
            emit_field(sink, conv, "", 0, 0, text, size, false);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            // A long double must be fetched as its own type to keep the argument list in step. It
            // is then narrowed to double, so extra digits are lost.
            double value = length == Length::LongDouble ? double(va_arg(args, long double)) : va_arg(args, double);
            format_float(sink, conv, value, conversion);
            break;
        }
        case '%':
            sink.put('%');
            break;
        default:
            // An unknown conversion stops the run, but the bytes sent before it have already
            // reached the callback.
            va_end(args);
            return -1;
        }
    }
    va_end(args);
    return sink.count() > size_t(INT32_MAX) ? -1 : int(sink.count());
}

struct BufferTarget {
    char* buffer;
    size_t size;
    size_t written;
};

void buffer_output(char c, void* context) {
    auto* target = static_cast<BufferTarget*>(context);
    // Keeps one place free for the terminator: with size 4, "hello" stores "hel" while the Sink
    // still counts 5. With size 0 nothing is stored.
    if(target->written + 1 < target->size) target->buffer[target->written++] = c;
}

} // namespace

extern "C" int teko_printf_vfctprintf(TekoPrintfOutput output, void* context, const char* fmt, va_list arguments) {
    Sink sink(output, context);
    return format(sink, fmt, arguments);
}

extern "C" int teko_printf_fctprintf(TekoPrintfOutput output, void* context, const char* fmt, ...) {
    va_list arguments;
    va_start(arguments, fmt);
    int result = teko_printf_vfctprintf(output, context, fmt, arguments);
    va_end(arguments);
    return result;
}

extern "C" int teko_printf_vsnprintf(char* buffer, size_t size, const char* fmt, va_list arguments) {
    BufferTarget target{buffer, size, 0};
    Sink sink(buffer_output, &target);
    int result = format(sink, fmt, arguments);
    // Also runs after a failed conversion, so a buffer of non-zero size ends up terminated. With
    // size 0 the buffer is not touched and may be null.
    if(size) buffer[target.written] = '\0';
    return result;
}

extern "C" int teko_printf_snprintf(char* buffer, size_t size, const char* fmt, ...) {
    va_list arguments;
    va_start(arguments, fmt);
    int result = teko_printf_vsnprintf(buffer, size, fmt, arguments);
    va_end(arguments);
    return result;
}
