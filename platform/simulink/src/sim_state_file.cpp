// Sim-state files: a high-level sim state in a MAT-file (version 5), variable "simState".
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "mathost.h"
#include "matfile/matfile.h"
#include "simhost/sim_state.h"

namespace simhost {
namespace {

constexpr const char* kVariable = "simState";
// The state itself is at depth 0, so values down to depth 8 are read and depth 9 is refused; this
// bounds the recursion of from_array.
constexpr int kMaxDepth = 8;                      // nesting of structs read from a file
constexpr std::size_t kMaxElements = 1u << 20;    // elements of one array read from a file

using matfile::Array;
using matfile::Class;

struct ClassMap {
    mxClassID mx;
    Class cls;
};
// Used in both directions. Struct, char and logical values are handled before the table is
// searched, and a class missing here is refused.
constexpr ClassMap kClasses[] = {
    {mxDOUBLE_CLASS, Class::Double}, {mxSINGLE_CLASS, Class::Single}, {mxINT8_CLASS, Class::Int8},
    {mxUINT8_CLASS, Class::UInt8},   {mxINT16_CLASS, Class::Int16},   {mxUINT16_CLASS, Class::UInt16},
    {mxINT32_CLASS, Class::Int32},   {mxUINT32_CLASS, Class::UInt32}, {mxINT64_CLASS, Class::Int64},
    {mxUINT64_CLASS, Class::UInt64},
};

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what) {
    throw HostError(file.string() + ": " + what);
}

// ---- writing ------------------------------------------------------------------------------

Array to_array(const std::filesystem::path& file, const mxArray* a) {
    const std::size_t rank = mxGetNumberOfDimensions(a);
    std::vector<std::size_t> dims(mxGetDimensions(a), mxGetDimensions(a) + rank);
    if (mxIsComplex(a)) fail(file, "complex values are not written into a sim-state file");
    if (mxIsStruct(a)) {
        const int nfields = mxGetNumberOfFields(a);
        std::vector<std::string> fields;
        for (int f = 0; f < nfields; ++f) fields.emplace_back(mxGetFieldNameByNumber(a, f));
        Array s = matfile::make_struct(dims, fields);
        // Elements are stored one after another with all their fields together: with 3 fields,
        // field 1 of element 2 goes to slot 2 * 3 + 1 = 7. A field without a value keeps what
        // make_struct put there.
        for (std::size_t e = 0; e < mxGetNumberOfElements(a); ++e)
            for (int f = 0; f < nfields; ++f)
                if (const mxArray* value = mxGetFieldByNumber(a, e, f))
                    s.elements[e * static_cast<std::size_t>(nfields) + static_cast<std::size_t>(f)] = to_array(file, value);
        return s;
    }
    if (mxIsChar(a)) {
        // The cast below reads the characters as 16-bit units, which holds only for a two-byte
        // mxChar.
        static_assert(sizeof(mxChar) == 2);
        return matfile::make_char_units(dims, reinterpret_cast<const uint16_t*>(mxGetChars(a)));
    }
    if (mxIsLogical(a)) {
        Array l;
        l.cls = Class::UInt8;
        // The MAT-file format has no class for logicals: they are 8-bit integers with a flag,
        // which from_array turns back into logicals.
        l.logical = true;
        l.dims = dims;
        l.data.resize(mxGetNumberOfElements(a));
        for (std::size_t k = 0; k < l.data.size(); ++k) l.data[k] = mxGetLogicals(a)[k] ? 1 : 0;
        return l;
    }
    for (const ClassMap& m : kClasses)
        if (m.mx == mxGetClassID(a)) return matfile::make_numeric(m.cls, dims, mxGetData(a));
    fail(file, std::string("values of class ") + mxGetClassName(a) + " are not written into a sim-state file");
}

// ---- reading ------------------------------------------------------------------------------

// Every refusal of libmx but one (no memory) is checked for before an array is made.
ArrayPtr made(const std::filesystem::path& file, mxArray* a) {
    if (!a) fail(file, "out of memory reading the sim state");
    return ArrayPtr(a);
}

// Why a name from the file cannot name a field of a MATLAB struct; "" when it can.
std::string field_name_fault(const std::string& name) {
    constexpr std::size_t kMaxFieldName = 63;  // MATLAB's longest name
    if (name.size() > kMaxFieldName)
        return "a field name of " + std::to_string(name.size()) + " characters ('" + matfile::shown_name(name) +
               "'), longer than the " + std::to_string(kMaxFieldName) + " of a MATLAB name";
    const auto word = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
    if (!std::isalpha(static_cast<unsigned char>(name[0])) || !std::all_of(name.begin(), name.end(), word))
        return "a field named '" + matfile::shown_name(name) + "', which is no MATLAB name (a letter, then letters, digits "
               "or underscores)";
    return {};
}

ArrayPtr from_array(const std::filesystem::path& file, const Array& v, int depth) {
    if (depth > kMaxDepth)
        fail(file, "the sim state holds structs nested deeper than " + std::to_string(kMaxDepth) +
                       " levels, the deepest read from a sim-state file");
    if (v.complex) fail(file, "the sim state holds complex values");
    std::vector<mwSize> dims(v.dims.begin(), v.dims.end());
    std::size_t count = 1;
    for (mwSize d : dims) {
        if (d != 0 && count > kMaxElements / d)
            fail(file, "the sim state holds an array of more than " + std::to_string(kMaxElements) +
                           " elements, the most read from a sim-state file");
        count *= d;
    }
    const mwSize rank = static_cast<mwSize>(dims.size());
    if (v.cls == Class::Struct) {
        std::vector<const char*> fields;
        for (const std::string& f : v.fields) {
            if (const std::string why = field_name_fault(f); !why.empty()) fail(file, "the sim state holds " + why);
            fields.push_back(f.c_str());
        }
        const int nfields = static_cast<int>(fields.size());
        ArrayPtr s = made(file, mxCreateStructArray(rank, dims.data(), nfields, fields.data()));
        for (std::size_t e = 0; e < count; ++e)
            for (int f = 0; f < nfields; ++f)
                mxSetFieldByNumber(s.get(), e, f,
                                   from_array(file, v.elements[e * fields.size() + static_cast<std::size_t>(f)], depth + 1).release());
        return s;
    }
    if (v.cls == Class::Char) {
        // Text whose length counts a character beyond U+FFFF as one is held as MATLAB holds
        // it, a surrogate pair as two: a row or column grows by the pairs; a matrix cannot.
        const std::size_t units = v.data.size() / sizeof(mxChar);
        if (v.counts_characters()) {
            if (!v.is_vector())
                fail(file, "the sim state holds a " + v.dims_text() +
                               " char array with characters beyond U+FFFF, which no char array of its size holds");
            dims[dims[0] == 1 ? 1 : 0] = units;
        }
        ArrayPtr c = made(file, mxCreateCharArray(rank, dims.data()));
        if (units) std::memcpy(mxGetChars(c.get()), v.data.data(), units * sizeof(mxChar));
        return c;
    }
    if (v.logical && v.cls == Class::UInt8) {
        ArrayPtr l = made(file, mxCreateLogicalArray(rank, dims.data()));
        for (std::size_t k = 0; k < count; ++k) mxGetLogicals(l.get())[k] = v.data[k] != 0;
        return l;
    }
    for (const ClassMap& m : kClasses) {
        if (m.cls != v.cls) continue;
        ArrayPtr n = made(file, mxCreateNumericArray(rank, dims.data(), m.mx, mxREAL));
        if (count) std::memcpy(mxGetData(n.get()), v.data.data(), count * mxGetElementSize(n.get()));
        return n;
    }
    fail(file, "the sim state holds a value of a class a sim state does not have (cell, sparse or object)");
}

}  // namespace

std::string save_sim_state(const std::filesystem::path& file, const mxArray* state) {
    if (!state || !mxIsStruct(state) || mxGetNumberOfElements(state) != 1)
        fail(file, "not written: the block gave no high-level sim state");
    Array var = to_array(file, state);
    var.name = kVariable;
    const Array* vars[] = {&var};
    const matfile::Written written = matfile::write_file(file, vars);
    if (!written.kept.empty())
        fail(file, "could not be replaced: " + written.error + "; the sim state is in '" + written.kept + "'");
    if (!written.ok()) fail(file, "cannot be written: " + written.error);
    if (written.warning.empty()) return {};
    return "the sim-state file '" + file.string() + "' is written, but " + written.warning;
}

ArrayPtr load_sim_state(const std::filesystem::path& file) {
    Array var;
    const matfile::Status status = matfile::read_variable(file, kVariable, var);
    if (status.fault == matfile::Fault::no_variable)
        fail(file, std::string("holds no variable '") + kVariable + "' (not a sim-state file)");
    if (!status.ok()) fail(file, status.text());
    ArrayPtr state = from_array(file, var, 0);
    // This only asks for four doubles under chartChecksum. Whether the state belongs to a given
    // chart is for sim_state_mismatch to decide, which compares checksums and field names.
    const mxArray* checksum = mxIsStruct(state.get()) ? mxGetField(state.get(), 0, "chartChecksum") : nullptr;
    if (mxGetNumberOfElements(state.get()) != 1 || !checksum || !mxIsDouble(checksum) ||
        mxGetNumberOfElements(checksum) != 4)
        fail(file, std::string("its variable '") + kVariable + "' is no high-level sim state (a 1x1 struct with a 1x4 chartChecksum)");
    return state;
}

}  // namespace simhost
