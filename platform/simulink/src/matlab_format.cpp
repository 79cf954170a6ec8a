// MATLAB's number display (format short) and its sprintf, as the host's disp, fprintf and
// error use them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "mathost.h"
#include "simhost/matlab_functions.h"
#include "text_arrays.h"

namespace simhost {
namespace {

// A text already as wide as the field is returned whole; padding never cuts it.
std::string pad_left(std::string s, std::size_t width) {
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

std::string pad(std::string s, int width, bool left_justify) {
    if (width <= 0 || s.size() >= static_cast<std::size_t>(width)) return s;
    if (left_justify) return s + std::string(width - s.size(), ' ');
    return pad_left(std::move(s), static_cast<std::size_t>(width));
}

// Formats twice: the first snprintf only measures, the second writes into a buffer with room for
// the terminating zero, so no length limit applies. The argument types must match the spec
// exactly, since nothing checks them here. An empty or failed result gives an empty string.
template <class... Args>
std::string c_format(const std::string& spec, Args... args) {
    int n = std::snprintf(nullptr, 0, spec.c_str(), args...);
    if (n <= 0) return {};
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    std::snprintf(buf.data(), buf.size(), spec.c_str(), args...);
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

// ---- the data of sprintf: every element of every argument, in order -----------------------

class DataCursor {
public:
    // Flattens the arguments into items and drops the empty ones, so each stored item has at least
    // one element. The take functions and advance rely on this: while has_data() is true, pos_ is
    // a valid index into the current item.
    explicit DataCursor(std::span<const mxArray* const> args) {
        for (const mxArray* a : args) {
            Item item;
            if (mxIsChar(a)) {
                item.is_text = true;
                item.text = detail::char_bytes(a);
                if (item.text.empty()) continue;
            } else if (mxIsNumeric(a) || mxIsLogical(a)) {
                item.values = detail::numeric_values(a);
                if (item.values.empty()) continue;
            } else {
                throw mathost::MatlabError("MATLAB:sprintf:InvalidInputType",
                                           std::string("Function is not defined for '") + mxGetClassName(a) + "' inputs.");
            }
            items_.push_back(std::move(item));
        }
        any_ = !items_.empty();
    }

    bool any() const { return any_; }  // were there data at all
    bool has_data() const { return item_ < items_.size(); }
    bool next_is_text() const { return has_data() && items_[item_].is_text; }

    // Call only while has_data() is true. A text argument yields its next byte as a number, so
    // "%d" with the text "AB" prints 6566.
    double take_number() {
        Item& it = items_[item_];
        double v = it.is_text ? static_cast<unsigned char>(it.text[pos_]) : it.values[pos_];
        advance(1);
        return v;
    }

    // Takes what earlier conversions left of the argument: with "%c%s" and "hello", the first
    // takes 'h' and this returns "ello". At least one character is consumed, which keeps
    // matlab_sprintf moving forward.
    std::string take_text() {  // the rest of the current text argument
        Item& it = items_[item_];
        std::string s = it.text.substr(pos_);
        advance(s.size());
        return s;
    }

private:
    struct Item {
        bool is_text = false;
        std::string text;
        std::vector<double> values;
        std::size_t size() const { return is_text ? text.size() : values.size(); }
    };

    // Moves on to the next item as soon as the current one is used up, so has_data() needs to
    // compare only item_.
    void advance(std::size_t n) {
        pos_ += n;
        if (pos_ >= items_[item_].size()) {
            ++item_;
            pos_ = 0;
        }
    }

    std::vector<Item> items_;
    std::size_t item_ = 0;
    std::size_t pos_ = 0;
    bool any_ = false;
};

// ---- the format ---------------------------------------------------------------------------

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The format with its escape sequences replaced (\n, \t, \\, \xHH, \ooo, ...).
std::string process_escapes(std::string_view f) {
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (f[i] != '\\' || i + 1 == f.size()) {
            out += f[i];
            continue;
        }
        char c = f[++i];
        switch (c) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case '\\': out += '\\'; break;
            case 'x': {
                // Takes at most two hex digits: \x41 gives 'A' (4 * 16 + 1 = 65), and in \x414 the
                // last 4 stays ordinary text. Without a digit the two characters are kept.
                int value = 0, digits = 0;
                while (digits < 2 && i + 1 < f.size() && hex_value(f[i + 1]) >= 0) value = value * 16 + hex_value(f[++i]), ++digits;
                if (digits == 0) out += "\\x";
                else out += static_cast<char>(value);
                break;
            }
            default:
                if (c >= '0' && c <= '7') {
                    // The first digit is already in c, so up to two more follow: \101 gives 1 * 64
                    // + 0 * 8 + 1 = 65, 'A'. Three digits can reach 511, hence the mask to one
                    // byte.
                    int value = c - '0', digits = 1;
                    while (digits < 3 && i + 1 < f.size() && f[i + 1] >= '0' && f[i + 1] <= '7') value = value * 8 + (f[++i] - '0'), ++digits;
                    out += static_cast<char>(value & 0xFF);
                } else {
                    out += '\\';
                    out += c;
                }
        }
    }
    return out;
}

// One parsed conversion. A star flag means that the number comes from the data at output time, so
// the optional beside it stays empty. The length letters of the format are not kept, because
// format_number picks the length that fits the type it passes.
struct Conversion {
    std::string flags;
    std::optional<int> width;  // from the format
    bool width_star = false;
    std::optional<int> precision;
    bool precision_star = false;
    char type = 0;
};

struct Token {
    std::string literal;  // when !conversion
    std::optional<Conversion> conversion;
};

// Splits the (escape-processed) format into literal text and conversions. A '%' that does
// not start a valid conversion is literal text.
std::vector<Token> parse_format(const std::string& f) {
    std::vector<Token> tokens;
    std::string literal;
    // Closes the running literal before a conversion is added, which keeps the tokens in format
    // order. Empty literals are not stored.
    auto flush = [&] {
        if (!literal.empty()) tokens.push_back(Token{literal, std::nullopt});
        literal.clear();
    };
    for (std::size_t i = 0; i < f.size();) {
        if (f[i] != '%') {
            literal += f[i++];
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == '%') {
            literal += '%';
            i += 2;
            continue;
        }
        // j scans ahead while i stays at the '%', so a failed scan can still copy the whole
        // stretch as literal text.
        std::size_t j = i + 1;
        Conversion c;
        while (j < f.size() && std::string_view("-+ 0#").find(f[j]) != std::string_view::npos) c.flags += f[j++];
        auto read_number = [&](std::optional<int>& into, bool& star) {
            if (j < f.size() && f[j] == '*') {
                star = true;
                ++j;
                return;
            }
            long value = 0;
            bool any = false;
            while (j < f.size() && f[j] >= '0' && f[j] <= '9') {
                // The cap at 100000 in each round keeps a long run of digits from overflowing, and
                // bounds the padding a format can ask for.
                value = std::min<long>(value * 10 + (f[j++] - '0'), 100000);
                any = true;
            }
            if (any) into = static_cast<int>(value);
        };
        read_number(c.width, c.width_star);
        if (j < f.size() && f[j] == '.') {
            ++j;
            read_number(c.precision, c.precision_star);
            // A dot without digits means precision 0, as in C: "%.f" prints 3.7 as "4".
            if (!c.precision && !c.precision_star) c.precision = 0;
        }
        while (j < f.size() && (f[j] == 'l' || f[j] == 'h' || f[j] == 'L')) ++j;
        if (j < f.size() && std::string_view("diouxXfFeEgGcs").find(f[j]) != std::string_view::npos) {
            c.type = f[j];
            flush();
            tokens.push_back(Token{{}, c});
            i = j + 1;
        } else {
            // For "%5y" this appends "%5" and goes on at 'y', which then becomes literal too. j is
            // at least i + 1, so the loop always advances.
            literal.append(f, i, j - i);  // not a conversion: shown as it stands
            i = j;
        }
    }
    flush();
    return tokens;
}

// Builds the spec for snprintf: flags "-", width 8, precision 3, length "ll" and type 'd' give
// "%-8.3lld". Width 0 is left out because a written 0 would be read as the zero-padding flag.
std::string spec_of(const Conversion& c, int width, std::optional<int> precision, const std::string& length, char type) {
    std::string spec = "%" + c.flags;
    if (width > 0) spec += std::to_string(width);
    if (precision) spec += "." + std::to_string(*precision);
    return spec + length + type;
}

std::string non_finite_text(double v, const Conversion& c) {
    std::string s = std::isnan(v) ? "NaN" : (v > 0 ? "Inf" : "-Inf");
    if (!std::isnan(v) && v > 0 && c.flags.find('+') != std::string::npos) s = "+Inf";
    return s;
}

bool is_whole(double v) { return std::isfinite(v) && v == std::trunc(v); }

// Codes 0 to 255 become one byte, 65 giving 'A'; a code outside that range, such as 300, shows as
// '?'.
std::string char_of_code(double v) {
    return std::string(1, v >= 0 && v <= 255 ? static_cast<char>(static_cast<unsigned char>(v)) : '?');
}

// A break from the switch means that the value does not suit the conversion type and goes to the
// exponent form at the end; the suitable cases return directly. Infinities and NaN are handled
// first, as padded words, so precision does not affect them.
std::string format_number(const Conversion& c, int width, std::optional<int> precision, double v) {
    const bool left = c.flags.find('-') != std::string::npos;
    if (!std::isfinite(v)) return pad(non_finite_text(v, c), width, left);
    switch (c.type) {
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': {
            const bool unsigned_type = c.type != 'd' && c.type != 'i';
            if (!is_whole(v) || (unsigned_type && v < 0)) break;  // MATLAB shows these with %e
            // The limit lies just below 2^63, about 9.223e18, so the casts to 64-bit integers are
            // in range. Larger whole values are printed by "%.0f": %d with 1e19 gives
            // 10000000000000000000.
            if (std::fabs(v) < 9.2e18) {
                if (unsigned_type)
                    return c_format(spec_of(c, width, precision, "ll", c.type), static_cast<unsigned long long>(v));
                return c_format(spec_of(c, width, precision, "ll", 'd'), static_cast<long long>(v));
            }
            return c_format(spec_of(c, width, std::optional<int>(0), "", 'f'), v);
        }
        case 'c':
            if (!is_whole(v)) break;
            return pad(char_of_code(v), width, left);
        case 's':
            if (!is_whole(v)) break;
            return pad(char_of_code(v), width, left);
        default:  // f F e E g G
            return c_format(spec_of(c, width, precision, "", c.type), v);
    }
    // Keeps the flags, width and precision of the conversion and changes only the type: 2.5 with
    // %d prints as 2.500000e+00.
    return c_format(spec_of(c, width, precision, "", 'e'), v);
}

}  // namespace

std::string format_short(double x) {
    if (std::isnan(x)) return "   NaN";
    if (std::isinf(x)) return x > 0 ? "   Inf" : "  -Inf";
    const double a = std::fabs(x);
    if (x == std::trunc(x) && a < 1e9) {
        // Whole numbers below 1e9 show without decimals, in a field of 6 below 1000 and of
        // 12 from there on; -0 shows as 0.
        long long v = static_cast<long long>(x);
        // 5 becomes "     5", six characters wide, while 1000 is set in twelve.
        return pad_left(std::to_string(v), a < 1000 ? 6 : 12);
    }
    if (x != std::trunc(x) && a >= 0.001 && a < 1000) {
        std::string fixed = c_format("%.4f", x);
        // A value just below 1000 may round up to 1000.0000: that one takes the exponent form.
        if (std::fabs(std::strtod(fixed.c_str(), nullptr)) < 1000) return pad_left(fixed, 10);
    }
    // Takes whatever the branches above did not return: whole numbers from 1e9 up, fractions below
    // 0.001 and fractions that reach 1000. So 1000.5 shows as "   1.0005e+03".
    return pad_left(c_format("%.4e", x), 13);
}

std::string matlab_sprintf(std::string_view format, std::span<const mxArray* const> args) {
    const std::vector<Token> tokens = parse_format(process_escapes(format));
    DataCursor data(args);
    std::string out;

    // A format without conversions could not consume data, so the loop below would never end if
    // there were any. It is shown once here and its data are ignored.
    bool has_conversions = false;
    for (const auto& t : tokens) has_conversions = has_conversions || t.conversion.has_value();
    if (!has_conversions) {
        for (const auto& t : tokens) out += t.literal;
        return out;
    }

    // The format is applied again and again while data remain; output stops at the first
    // conversion that finds no data left. Without any data, the format is shown once with
    // every conversion empty.
    const bool no_data = !data.any();
    // Each pass over a format with conversions either takes at least one element or returns, so
    // the loop ends. "%d, %d\n" with 1, 2, 3 gives "1, 2" and a line break, then "3, ", where the
    // fourth conversion finds nothing and stops the output.
    do {
        for (const auto& t : tokens) {
            if (!t.conversion) {
                out += t.literal;
                continue;
            }
            const Conversion& c = *t.conversion;
            if (no_data) continue;
            int width = c.width.value_or(0);
            std::optional<int> precision = c.precision;
            bool left = c.flags.find('-') != std::string::npos;
            // Starred numbers are taken before the value, width first and then precision: "%*d"
            // with 5 and 42 prints 42 in a field of five.
            if (c.width_star) {
                if (!data.has_data()) return out;
                double w = data.take_number();
                // Limits the value before the cast, since converting an out-of-range double to int
                // is undefined. A negative width means left justification in a field of its
                // absolute size.
                width = std::isfinite(w) ? static_cast<int>(std::max(-100000.0, std::min(100000.0, w))) : 0;
                if (width < 0) left = true, width = -width;
            }
            if (c.precision_star) {
                if (!data.has_data()) return out;
                double p = data.take_number();
                precision = std::isfinite(p) && p >= 0 ? static_cast<int>(std::min(100000.0, p)) : 0;
            }
            if (!data.has_data()) return out;
            // Works on a copy because the token is used again in the next pass, where a starred
            // width may have another sign.
            Conversion effective = c;
            if (left && effective.flags.find('-') == std::string::npos) effective.flags += '-';
            // %s takes the whole rest of a text argument, and the precision cuts it: "%.3s" with
            // "hello" gives "hel". For a numeric argument, %s falls through to format_number and
            // takes one element.
            if (c.type == 's' && data.next_is_text()) {
                std::string s = data.take_text();
                if (precision && static_cast<std::size_t>(*precision) < s.size()) s.resize(static_cast<std::size_t>(*precision));
                out += pad(std::move(s), width, left);
            } else if (c.type == 'c' && data.next_is_text()) {
                out += pad(std::string(1, static_cast<char>(data.take_number())), width, left);
            } else {
                out += format_number(effective, width, precision, data.take_number());
            }
        }
    } while (data.has_data());
    return out;
}

}  // namespace simhost
