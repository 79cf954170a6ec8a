/*
 * Turns fuzzer bytes into MATLAB arrays and such arrays back into bytes. decode_array reads a tag,
 * then dimensions and contents, calling itself for cells and structs; short input still decodes
 * because Bytes::read fills up with zeros. encode_array writes the same format and reports a fault
 * for what it cannot hold, and encode_call puts the call's header before its arguments. Words and
 * field names are picked by index from tables built once, so a change in their order changes what
 * existing inputs mean.
 */
#include "mx_codec.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include "simhost/model.h"
#include "support.hpp"

namespace hpfuzz {
namespace {

// The outermost array has depth 0, so depths 0 to 4 are read; anything deeper becomes an empty
// double without using up a byte.
constexpr int kMaxDepth = 4;
// Limits one array, not the whole tree. Without it four dimensions of 127 would ask for about 260
// million elements.
constexpr std::size_t kMaxElements = 4096;
// A field-name byte from here up means that a length and the name itself follow; a lower one picks
// from known_field_names.
constexpr uint8_t kInlineName = 0xF0;

// The low four bits of a tag. Values 0 to 9 are positions in kNumeric, so all 16 values have a
// meaning.
enum Kind : uint8_t { kLogical = 10, kChar = 11, kCell = 12, kStruct = 13, kWord = 14, kScalar = 15 };
// Flags above the kind bits: a char array with explicit dimensions has tag 0x20 | 11 = 0x2B, and
// 0x6B if its characters take two bytes.
constexpr uint8_t kComplex = 0x10, kDims = 0x20, kWide = 0x40;

// The position is the stored kind, for decoding and encoding alike, so reordering would change the
// class of arrays in existing inputs.
const mxClassID kNumeric[] = {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS,  mxUINT8_CLASS,  mxINT16_CLASS,
                              mxUINT16_CLASS, mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS, mxUINT64_CLASS};

// Words and names of the models' descriptions: block paths, check-sum texts, port names.
void add_description_words(std::vector<std::string>& words, std::vector<std::string>* names) {
    for (const char* model : kModels) {
        const simhost::ModelSpec spec = simhost::load_model(model, host_paths());
        for (const simhost::BlockSpec& b : spec.blocks) {
            words.push_back(b.path);
            if (!b.checksum.empty()) words.push_back(b.checksum);
            // Port and activity names are collected only for the field-name table; the word table
            // passes null.
            if (names) {
                names->insert(names->end(), b.outputs.begin(), b.outputs.end());
                names->push_back("is_active_c" + std::to_string(b.chart) + "_" + model);
            }
        }
    }
}

// Keeps the first of each set of equal strings and the order of the rest, since the tables are
// addressed by position.
void add_unique(std::vector<std::string>& list) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    // The set takes a copy, so the string itself can still be moved into the result.
    for (std::string& s : list)
        if (seen.insert(s).second) out.push_back(std::move(s));
    list = std::move(out);
}

// With the high bit set the lower seven bits are the size, 0 to 127 (0x85 gives 5); otherwise the
// remainder keeps it within 0 to 4 (0x07 gives 2).
std::size_t dim_of(uint8_t b) { return (b & 0x80) ? (b & 0x7F) : b % 5; }

// MATLAB's rule for field names: a letter first, then letters, digits or underscores, 63
// characters at most.
bool valid_name(const std::string& s) {
    if (s.empty() || s.size() > 63 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

simhost::ArrayPtr empty_double() { return simhost::ArrayPtr(mxCreateDoubleMatrix(0, 0, mxREAL)); }

}  // namespace

// Copies what is left and zeroes the rest: with 3 bytes left and 8 asked for, 3 are copied and 5
// are zero. The position never passes the end.
void Bytes::read(void* to, std::size_t n) {
    const std::size_t have = std::min<std::size_t>(n, static_cast<std::size_t>(end_ - p_));
    std::memcpy(to, p_, have);
    std::memset(static_cast<unsigned char*>(to) + have, 0, n - have);
    p_ += have;
}

const std::vector<std::string>& known_words() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w = {
            "sf_get_check_sum", "machine", "exportedFcn", "makefile", "chart", "target", "get_autoinheritance_info",
            "get_eml_resolved_functions_info", "sf_mex_unlock", "sf_debug_api", "instances", "data_list", "data_get",
            "data_set", "coverage", "symbols", "symbol_get", "symbol_set", "", "Brennick", "Tolvaine", "Quessark"};
        add_description_words(w, nullptr);
        add_unique(w);
        return w;
    }();
    return words;
}

const std::vector<std::string>& known_field_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"chartChecksum", "varInfo", "type", "srcId", "name", "auxInfo", "a", "b"};
        std::vector<std::string> unused;
        add_description_words(unused, &n);
        add_unique(n);
        return n;
    }();
    return names;
}

// Decodes one array and moves the reader past the bytes used. The result is null if MATLAB's
// create function returns null, so callers have to check it.
simhost::ArrayPtr decode_array(Bytes& in, int depth) {
    if (depth > kMaxDepth) return empty_double();
    const uint8_t tag = in.byte();
    const uint8_t kind = tag % 16;

    if (kind == kWord) {
        const auto& words = known_words();
        return simhost::ArrayPtr(mxCreateString(words[in.byte() % words.size()].c_str()));
    }
    if (kind == kScalar) {
        double v;
        // The eight bytes are taken as they are, so NaN, infinities and denormals can all occur.
        in.read(&v, sizeof v);
        return simhost::ArrayPtr(mxCreateDoubleScalar(v));
    }

    std::vector<mwSize> dims;
    if (tag & kDims) {
        // Gives 2 to 4 dimensions; encode_array stores the count less 2 to match.
        const int n = 2 + in.byte() % 3;
        for (int i = 0; i < n; ++i) dims.push_back(dim_of(in.byte()));
    } else if (kind == kChar) {
        // Without explicit dimensions, text is a row of 0 to 63 characters, cells and structs are
        // rows of 0 to 3 elements, and the other kinds are 1 by 1.
        dims = {1, static_cast<mwSize>(in.byte() % 64)};
    } else if (kind == kCell || kind == kStruct) {
        dims = {1, static_cast<mwSize>(in.byte() % 4)};
    } else {
        dims = {1, 1};
    }
    std::size_t numel = 1;
    for (mwSize d : dims) numel *= d;
    // The contents of a refused array are not skipped: whatever is decoded next starts at those
    // bytes.
    if (numel > kMaxElements) return empty_double();

    if (kind < kLogical) {
        const mxClassID cls = kNumeric[kind];
        const bool complex = (tag & kComplex) != 0;
        simhost::ArrayPtr a(mxCreateNumericArray(dims.size(), dims.data(), cls, complex ? mxCOMPLEX : mxREAL));
        if (!a) return a;
        const std::size_t bytes = numel * mxGetElementSize(a.get());
        // All real parts come first, then all imaginary parts, in the machine's byte order.
        in.read(mxGetData(a.get()), bytes);
        if (complex) in.read(mxGetImagData(a.get()), bytes);
        return a;
    }
    if (kind == kLogical) {
        simhost::ArrayPtr a(mxCreateLogicalArray(dims.size(), dims.data()));
        if (!a) return a;
        mxLogical* p = mxGetLogicals(a.get());
        for (std::size_t i = 0; i < numel; ++i) p[i] = in.byte() != 0;
        return a;
    }
    if (kind == kChar) {
        simhost::ArrayPtr a(mxCreateCharArray(dims.size(), dims.data()));
        if (!a) return a;
        mxChar* p = mxGetChars(a.get());
        for (std::size_t i = 0; i < numel; ++i) {
            uint16_t c = in.byte();
            // The low byte comes first, as encode_array writes it.
            if (tag & kWide) c = static_cast<uint16_t>(c | in.byte() << 8);
            p[i] = static_cast<mxChar>(c);
        }
        return a;
    }
    if (kind == kCell) {
        simhost::ArrayPtr a(mxCreateCellArray(dims.size(), dims.data()));
        if (!a) return a;
        for (std::size_t i = 0; i < numel; ++i) {
            simhost::ArrayPtr e = decode_array(in, depth + 1);
            // The cell array takes ownership of the element, hence the release. A null element is
            // replaced because encode_array does not accept empty cells.
            mxSetCell(a.get(), i, (e ? std::move(e) : empty_double()).release());
        }
        return a;
    }
    // struct
    std::vector<std::string> names;
    const int nfields = in.byte() % 8;
    for (int f = 0; f < nfields; ++f) {
        std::string name;
        const uint8_t b = in.byte();
        if (b < kInlineName) {
            name = known_field_names()[b % known_field_names().size()];
        } else {
            const int len = in.byte() % 64;
            for (int i = 0; i < len; ++i) name += static_cast<char>(in.byte());
        }
        // Unfit or repeated names are dropped after their bytes are used, so the struct can have
        // fewer fields than nfields.
        if (valid_name(name) && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    std::vector<const char*> cnames;
    // These pointers refer into names, which must not change until the struct has been created.
    for (const std::string& n : names) cnames.push_back(n.c_str());
    simhost::ArrayPtr a(mxCreateStructArray(dims.size(), dims.data(), static_cast<int>(cnames.size()), cnames.data()));
    if (!a) return a;
    // Values are stored element by element, with all fields of one element together; encode_array
    // uses the same loop order.
    for (std::size_t e = 0; e < numel; ++e)
        for (std::size_t f = 0; f < names.size(); ++f) {
            simhost::ArrayPtr v = decode_array(in, depth + 1);
            mxSetFieldByNumber(a.get(), e, static_cast<int>(f), (v ? std::move(v) : empty_double()).release());
        }
    return a;
}

// Appends the array to out in the form decode_array reads, always with explicit dimensions.
// Unsupported classes, sizes or empty slots are reported through fault.
void encode_array(const mxArray* a, std::vector<uint8_t>& out) {
    const mxClassID cls = mxGetClassID(a);
    uint8_t kind = 0;
    if (cls == mxLOGICAL_CLASS) kind = kLogical;
    else if (cls == mxCHAR_CLASS) kind = kChar;
    else if (cls == mxCELL_CLASS) kind = kCell;
    else if (cls == mxSTRUCT_CLASS) kind = kStruct;
    else {
        const auto* it = std::find(std::begin(kNumeric), std::end(kNumeric), cls);
        if (it == std::end(kNumeric)) fault(std::string("cannot encode an array of class ") + mxGetClassName(a));
        kind = static_cast<uint8_t>(it - std::begin(kNumeric));
    }
    const std::size_t numel = mxGetNumberOfElements(a);
    bool wide = false;
    // One character above 0xFF makes the whole array use two bytes per character, because the flag
    // stands in the single tag.
    if (kind == kChar)
        for (std::size_t i = 0; i < numel; ++i) wide = wide || mxGetChars(a)[i] > 0xFF;
    out.push_back(static_cast<uint8_t>(kind | kDims | (mxIsComplex(a) ? kComplex : 0) | (wide ? kWide : 0)));

    const mwSize nd = mxGetNumberOfDimensions(a);
    if (nd > 4) fault("cannot encode more than four dimensions");
    out.push_back(static_cast<uint8_t>(nd - 2));
    for (mwSize i = 0; i < nd; ++i) {
        const mwSize d = mxGetDimensions(a)[i];
        if (d > 127) fault("cannot encode a dimension above 127");
        // Sizes up to 4 need no mark, larger ones carry the high bit: 3 is stored as 0x03 and 9 as
        // 0x89. Seven bits explain the limit of 127.
        out.push_back(static_cast<uint8_t>(d <= 4 ? d : (0x80 | d)));
    }

    auto bytes = [&](const void* p, std::size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    if (kind < kLogical) {
        bytes(mxGetData(a), numel * mxGetElementSize(a));
        if (mxIsComplex(a)) bytes(mxGetImagData(a), numel * mxGetElementSize(a));
    } else if (kind == kLogical) {
        for (std::size_t i = 0; i < numel; ++i) out.push_back(mxGetLogicals(a)[i] ? 1 : 0);
    } else if (kind == kChar) {
        for (std::size_t i = 0; i < numel; ++i) {
            const uint16_t c = mxGetChars(a)[i];
            out.push_back(static_cast<uint8_t>(c & 0xFF));
            if (wide) out.push_back(static_cast<uint8_t>(c >> 8));
        }
    } else if (kind == kCell) {
        for (std::size_t i = 0; i < numel; ++i) {
            const mxArray* e = mxGetCell(a, i);
            if (!e) fault("cannot encode an empty cell");
            encode_array(e, out);
        }
    } else {
        const int nfields = mxGetNumberOfFields(a);
        // The decoder takes the field count modulo 8, so 8 would be read back as 0.
        if (nfields > 7) fault("cannot encode more than seven fields");
        out.push_back(static_cast<uint8_t>(nfields));
        for (int f = 0; f < nfields; ++f) {
            const std::string name = mxGetFieldNameByNumber(a, f);
            // Names are written out in full, even known ones, so these bytes do not depend on the
            // table's order.
            out.push_back(kInlineName);
            out.push_back(static_cast<uint8_t>(name.size()));
            out.insert(out.end(), name.begin(), name.end());
        }
        for (std::size_t e = 0; e < numel; ++e)
            for (int f = 0; f < nfields; ++f) {
                const mxArray* v = mxGetFieldByNumber(a, e, f);
                if (!v) fault("cannot encode an empty field");
                encode_array(v, out);
            }
    }
}

// Builds an input for hp_fuzz_commands; the order of the bytes must stay that in which run_input
// reads them.
std::vector<uint8_t> encode_call(CallMode mode, int model, int chart_index, int nlhs,
                                 const std::vector<const mxArray*>& args, int event) {
    if (args.size() > kMaxArguments || nlhs > kMaxResults || event < 0 || event >= kMaxEvent)
        fault("cannot encode the call");
    // The last header byte holds results in the high half and arguments in the low half: 2 results
    // and 3 arguments give 0x23.
    std::vector<uint8_t> out = {static_cast<uint8_t>(mode), static_cast<uint8_t>(model), static_cast<uint8_t>(chart_index),
                                static_cast<uint8_t>(nlhs << 4 | static_cast<int>(args.size()))};
    // run_input reads an event number only in this mode, low byte first: 300 becomes 0x2C, 0x01.
    // Written in other modes, it would be taken for the first array.
    if (mode == CallMode::command_at_prompt) {
        out.push_back(static_cast<uint8_t>(event & 0xFF));
        out.push_back(static_cast<uint8_t>(event >> 8));
    }
    for (const mxArray* a : args) encode_array(a, out);
    return out;
}

}  // namespace hpfuzz
