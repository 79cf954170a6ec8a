// The host's MATLAB functions of chart sim state: sf("mxDecode", ...) and the two sfprivate
// conversions between a chart's raw state and the host's high-level state.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host_functions.h"
#include "mathost.h"
#include "simhost/matlab_functions.h"
#include "simhost/sim_state.h"
#include "text_arrays.h"

namespace simhost {
namespace {

using Args = std::span<const mxArray* const>;

// Holds the checksum in both the sim_state_info and the high-level state, so no cell may bear this
// name.
constexpr const char* kChecksumField = "chartChecksum";
constexpr std::size_t kMaxDecodedElements = 1u << 16;

[[noreturn]] void raise(const char* identifier, const std::string& message) {
    throw mathost::MatlabError(identifier, message);
}

ArrayPtr made(mxArray* a) {
    if (!a) raise("MATLAB:nomem", "Out of memory.");
    return ArrayPtr(a);
}

// ---- the decoder of encoded struct arrays -------------------------------------------------

class Decoder {
public:
    explicit Decoder(std::string_view text) : s_(text) {}

    // Reads the text once from left to right: header, dimensions, field names, then one braced
    // group of values for each element. 100 S1x1'a','b'{{M[1,2],T"x"}} gives a 1x1 struct whose a
    // is the row vector [1 2] and whose b is the text x. Any deviation raises a MATLAB error, and
    // the partly built struct is freed by its ArrayPtr.
    ArrayPtr run() {
        expect("100 S");
        std::vector<mwSize> dims{number()};
        while (peek() == 'x') {
            ++i_;
            dims.push_back(number());
        }
        if (dims.size() < 2) fail("dimensions need at least two numbers");
        std::size_t count = 1;
        for (mwSize d : dims) {
            // The division avoids overflow in the product. 256x256 gives 65536 and passes; 256x257
            // fails, since 65536 / 257 is 255 and 256 is above it. With a 0 dimension count
            // becomes 0 and the body must be {}.
            if (d != 0 && count > kMaxDecodedElements / d) fail("too many elements");
            count *= d;
        }
        std::vector<std::string> names;
        do {
            std::string name = field_name();
            if (std::find(names.begin(), names.end(), name) != names.end()) fail("the field name '" + name + "' is used twice");
            names.push_back(std::move(name));
        } while (take(','));
        std::vector<const char*> fields;
        for (const auto& n : names) fields.push_back(n.c_str());
        ArrayPtr out = made(mxCreateStructArray(dims.size(), dims.data(), static_cast<int>(fields.size()), fields.data()));
        expect("{");
        for (std::size_t e = 0; e < count; ++e) {
            if (e > 0) expect(",");
            expect("{");
            for (std::size_t f = 0; f < names.size(); ++f) {
                if (f > 0) expect(",");
                mxSetFieldByNumber(out.get(), e, static_cast<int>(f), value().release());
            }
            // One comma before the closing brace is optional. With two fields, {M[1],} and
            // {M[1],,} both leave the second one empty.
            take(',');
            expect("}");
        }
        expect("}");
        if (i_ != s_.size()) fail("text after the end of the struct array");
        return out;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        raise("host:sf:mxDecode",
              "sf mxDecode: malformed encoded struct array at character " + std::to_string(i_ + 1) + ": " + what + ".");
    }
    // At the end of the text this gives a NUL character, which is none of the characters the
    // decoder looks for, so callers need no length check.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool take(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    void expect(std::string_view word) {
        // i_ moves only past characters that were matched, so it does not exceed the size and
        // substr does not throw; at the end it gives a shorter piece, which does not match.
        if (s_.substr(i_, word.size()) != word) fail("expected '" + std::string(word) + "'");
        i_ += word.size();
    }
    mwSize number() {
        // Takes at most 9 digits, so stoul stays within 999999999 and cannot overflow. A tenth
        // digit is left unread and makes the next step fail.
        const std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9' && i_ - start < 9) ++i_;
        if (i_ == start) fail("expected a dimension");
        return static_cast<mwSize>(std::stoul(std::string(s_.substr(start, i_ - start))));
    }
    std::string field_name() {
        expect("'");
        const std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] != '\'') ++i_;
        std::string name(s_.substr(start, i_ - start));
        // A field name follows the MATLAB rule for names: a letter first, then letters, digits or
        // '_', 63 characters at most. The cast is needed because isalpha is undefined for negative
        // values.
        const bool plain = !name.empty() && name.size() <= 63 && std::isalpha(static_cast<unsigned char>(name[0])) &&
                           name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
                               std::string::npos;
        if (!plain) fail("invalid field name");
        expect("'");
        return name;
    }
    ArrayPtr value() {
        if (take('T')) {
            expect("\"");
            const std::size_t start = i_;
            while (i_ < s_.size() && s_[i_] != '"') ++i_;
            const std::string text(s_.substr(start, i_ - start));
            expect("\"");
            return made(mxCreateString(text.c_str()));
        }
        if (take('M')) {
            expect("[");
            std::vector<double> values;
            // The comma is required only from the second number on, and M[1,] fails because real
            // then finds no digits. At the end of the text the loop stops through fail. M[] gives
            // 0x0, M[1,2,3] gives 1x3.
            while (peek() != ']') {
                if (!values.empty() && !take(',')) fail("expected ',' or ']'");
                values.push_back(real());
            }
            expect("]");
            ArrayPtr a = made(mxCreateDoubleMatrix(values.empty() ? 0 : 1, values.size(), mxREAL));
            for (std::size_t k = 0; k < values.size(); ++k) mxGetPr(a.get())[k] = values[k];
            return a;
        }
        // An empty value leaves its delimiter unread for the caller, which expects it next.
        if (peek() == ',' || peek() == '}') return made(mxCreateDoubleMatrix(0, 0, mxREAL));
        fail("expected a value (M[...], T\"...\" or nothing)");
    }
    double real() {
        const std::size_t start = i_;
        while (i_ < s_.size() && std::string_view("0123456789+-.eE").find(s_[i_]) != std::string_view::npos) ++i_;
        // The loop collects any run of number characters, and strtod then has to use up all of it:
        // 1e-3 passes, 1-2 is refused because strtod stops after the 1. NaN and Inf contain other
        // letters and are refused.
        const std::string token(s_.substr(start, i_ - start));
        char* end = nullptr;
        const double v = token.empty() ? 0.0 : std::strtod(token.c_str(), &end);
        if (token.empty() || end != token.c_str() + token.size()) {
            i_ = start;
            fail("expected a number");
        }
        return v;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// ---- what describes a chart's cells: its check sum and the names of the cells -------------

struct Layout {
    double checksum[4];
    std::vector<std::string> names;  // cell order
};

bool is_real_double(const mxArray* a, std::size_t rows, std::size_t cols) {
    return a && mxIsDouble(a) && !mxIsComplex(a) && mxGetNumberOfDimensions(a) == 2 && mxGetM(a) == rows &&
           mxGetN(a) == cols;
}

// The layout described by a chart's sim_state_info; a MATLAB error for a malformed one.
Layout layout_of_info(const char* command, const mxArray* info) {
    auto bad = [&](const std::string& what) -> Layout {
        raise("host:sfprivate:badSimStateInfo", std::string("sfprivate ") + command + ": the sim_state_info " + what + ".");
    };
    if (!info || !mxIsStruct(info) || mxGetNumberOfElements(info) != 1) return bad("is not a 1x1 struct");
    const mxArray* checksum = mxGetField(info, 0, kChecksumField);
    if (!is_real_double(checksum, 1, 4)) return bad("has no 1x4 real double chartChecksum");
    const mxArray* varInfo = mxGetField(info, 0, "varInfo");
    // A chart without cells is refused too, as mxIsEmpty covers a varInfo with no elements.
    if (!varInfo || !mxIsStruct(varInfo) || mxGetFieldNumber(varInfo, "name") < 0 || mxIsEmpty(varInfo))
        return bad("has no varInfo struct array with names");
    Layout layout{};
    for (int w = 0; w < 4; ++w) layout.checksum[w] = mxGetPr(checksum)[w];
    for (std::size_t e = 0; e < mxGetNumberOfElements(varInfo); ++e) {
        const mxArray* name = mxGetField(varInfo, e, "name");
        const std::string text = detail::is_text(name) ? detail::char_bytes(name) : std::string();
        if (text.empty() || text == kChecksumField) return bad("has an element without a usable name");
        for (const auto& other : layout.names)
            if (other == text) return bad("names '" + text + "' twice");
        layout.names.push_back(text);
    }
    return layout;
}

std::string checksum_text(const double* w) {
    std::string out = "[";
    for (int k = 0; k < 4; ++k) {
        char buf[32];
        // 17 significant digits tell any two different doubles apart, so unequal checksums do not
        // print alike. The longest number takes 24 characters, which with the space and the
        // terminator fits into buf.
        std::snprintf(buf, sizeof buf, "%s%.17g", k ? " " : "", w[k]);
        out += buf;
    }
    return out + "]";
}

// Why `high` is no high-level state of the layout; "" when it is one.
std::string mismatch(const mxArray* high, const Layout& layout) {
    if (!high || !mxIsStruct(high) || mxGetNumberOfElements(high) != 1)
        return "the sim state is not a 1x1 struct (a high-level sim state)";
    const mxArray* checksum = mxGetField(high, 0, kChecksumField);
    if (!is_real_double(checksum, 1, 4)) return "the sim state has no 1x4 real double chartChecksum";
    // Compared exactly and before the fields, so a state of another chart is reported as such and
    // not as a missing field.
    if (!std::equal(layout.checksum, layout.checksum + 4, mxGetPr(checksum)))
        return "the sim state was made for another chart or another build of it: its chart check sum " +
               checksum_text(mxGetPr(checksum)) + " differs from the chart's " + checksum_text(layout.checksum);
    for (const auto& name : layout.names)
        if (!mxGetField(high, 0, name.c_str())) return "the sim state has no value for '" + name + "'";
    const int nfields = mxGetNumberOfFields(high);
    // All names were found above and struct fields are unique, so names plus the checksum already
    // account for size + 1 fields. With 2 cells, a fourth field means an extra one, which the loop
    // finds in order to name it.
    if (static_cast<std::size_t>(nfields) != layout.names.size() + 1) {
        for (int f = 0; f < nfields; ++f) {
            const std::string field = mxGetFieldNameByNumber(high, f);
            if (field != kChecksumField && std::find(layout.names.begin(), layout.names.end(), field) == layout.names.end())
                return "the sim state has a field '" + field + "' that the chart does not have";
        }
    }
    return {};
}

}  // namespace

void chart_simctx_raw2high(int, mxArray* plhs[], std::span<const mxArray* const> args) {
    const char* command = "chart_simctx_raw2high";
    if (args.size() != 3) raise("host:sfprivate:badArgument", "sfprivate chart_simctx_raw2high: expects the block handle, the raw state and the sim_state_info.");
    const Layout layout = layout_of_info(command, args[2]);
    const mxArray* raw = args[1];
    // More cells than names are accepted; the loop below reads only the first ones, cell k
    // belonging to name k.
    if (!raw || !mxIsCell(raw) || mxGetNumberOfElements(raw) < layout.names.size())
        raise("host:sfprivate:badRawState", "sfprivate chart_simctx_raw2high: the raw state is not a cell array of " +
                                                std::to_string(layout.names.size()) + " cells.");
    std::vector<const char*> fields{kChecksumField};
    for (const auto& n : layout.names) fields.push_back(n.c_str());
    ArrayPtr high = made(mxCreateStructMatrix(1, 1, static_cast<int>(fields.size()), fields.data()));
    ArrayPtr checksum = made(mxCreateDoubleMatrix(1, 4, mxREAL));
    std::copy(layout.checksum, layout.checksum + 4, mxGetPr(checksum.get()));
    mxSetField(high.get(), 0, kChecksumField, checksum.release());
    for (std::size_t k = 0; k < layout.names.size(); ++k) {
        const mxArray* cell = mxGetCell(raw, k);
        if (!cell)
            raise("host:sfprivate:badRawState", "sfprivate chart_simctx_raw2high: cell " + std::to_string(k + 1) +
                                                    " of the raw state is empty.");
        // The copy gives the new struct values of its own, apart from those the raw cell array
        // owns.
        mxSetField(high.get(), 0, layout.names[k].c_str(), made(mxDuplicateArray(cell)).release());
    }
    // Set last, so an error on the way leaves plhs alone and high frees what was built.
    plhs[0] = high.release();
}

void chart_simctx_high2raw(int, mxArray* plhs[], std::span<const mxArray* const> args) {
    const char* command = "chart_simctx_high2raw";
    if (args.size() != 3) raise("host:sfprivate:badArgument", "sfprivate chart_simctx_high2raw: expects the block handle, the sim state and the sim_state_info.");
    const Layout layout = layout_of_info(command, args[2]);
    // An empty answer also proves that each name has a value, so the mxGetField below cannot
    // return null.
    if (const std::string why = mismatch(args[1], layout); !why.empty())
        raise("host:sfprivate:simStateMismatch", "sfprivate chart_simctx_high2raw: " + why + ".");
    // Undoes chart_simctx_raw2high: name k returns to cell k of a column, and the checksum is
    // dropped. The order comes from the sim_state_info, not from the fields of the state.
    ArrayPtr raw = made(mxCreateCellMatrix(layout.names.size(), 1));
    for (std::size_t k = 0; k < layout.names.size(); ++k)
        mxSetCell(raw.get(), k, made(mxDuplicateArray(mxGetField(args[1], 0, layout.names[k].c_str()))).release());
    plhs[0] = raw.release();
}

void sf_mx_decode(int, mxArray* plhs[], std::span<const mxArray* const> args) {
    if (args.size() != 1 || !detail::is_text(args[0]))
        raise("host:sf:mxDecode", "sf mxDecode: expects one encoded text.");
    // The temporary text lives until the end of this statement, which is as long as the Decoder
    // views it.
    plhs[0] = decode_struct_array(detail::char_bytes(args[0])).release();
}

ArrayPtr decode_struct_array(std::string_view text) { return Decoder(text).run(); }

std::string sim_state_mismatch(const mxArray* state, const mxArray* reference) {
    if (!reference || !mxIsStruct(reference) || mxGetNumberOfElements(reference) != 1 ||
        !is_real_double(mxGetField(reference, 0, kChecksumField), 1, 4))
        return "the block gave no high-level sim state to compare with";
    // The reference state takes the place of a sim_state_info: its checksum and other field names
    // form the layout. Their order does not affect the verdict, since mismatch looks fields up by
    // name.
    Layout layout{};
    std::copy_n(mxGetPr(mxGetField(reference, 0, kChecksumField)), 4, layout.checksum);
    for (int f = 0; f < mxGetNumberOfFields(reference); ++f)
        if (std::string field = mxGetFieldNameByNumber(reference, f); field != kChecksumField)
            layout.names.push_back(std::move(field));
    return mismatch(state, layout);
}

namespace detail {

void install_sim_state_functions() {
    add_sf_command("mxDecode", sf_mx_decode);
    add_sfprivate_command("chart_simctx_raw2high", chart_simctx_raw2high);
    add_sfprivate_command("chart_simctx_high2raw", chart_simctx_high2raw);
}

}  // namespace detail
}  // namespace simhost
