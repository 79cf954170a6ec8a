// Sim-state files: a high-level sim state in a MAT-file (version 5), variable "simState".
#include <matio.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "mathost.h"
#include "simhost/sim_state.h"

namespace simhost {
namespace {

constexpr const char* kVariable = "simState";
constexpr int kMaxDepth = 8;                      // nesting of structs read from a file
constexpr std::size_t kMaxElements = 1u << 20;    // elements of one array read from a file

struct VarDeleter {
    void operator()(matvar_t* v) const { Mat_VarFree(v); }
};
using Var = std::unique_ptr<matvar_t, VarDeleter>;
struct FileCloser {
    void operator()(mat_t* m) const { Mat_Close(m); }
};
using File = std::unique_ptr<mat_t, FileCloser>;

struct ClassMap {
    mxClassID mx;
    matio_classes cls;
    matio_types type;
};
constexpr ClassMap kClasses[] = {
    {mxDOUBLE_CLASS, MAT_C_DOUBLE, MAT_T_DOUBLE}, {mxSINGLE_CLASS, MAT_C_SINGLE, MAT_T_SINGLE},
    {mxINT8_CLASS, MAT_C_INT8, MAT_T_INT8},       {mxUINT8_CLASS, MAT_C_UINT8, MAT_T_UINT8},
    {mxINT16_CLASS, MAT_C_INT16, MAT_T_INT16},    {mxUINT16_CLASS, MAT_C_UINT16, MAT_T_UINT16},
    {mxINT32_CLASS, MAT_C_INT32, MAT_T_INT32},    {mxUINT32_CLASS, MAT_C_UINT32, MAT_T_UINT32},
    {mxINT64_CLASS, MAT_C_INT64, MAT_T_INT64},    {mxUINT64_CLASS, MAT_C_UINT64, MAT_T_UINT64},
};

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what) {
    throw HostError(file.string() + ": " + what);
}

// ---- writing ------------------------------------------------------------------------------

Var to_var(const std::filesystem::path& file, const char* name, const mxArray* a) {
    const std::size_t rank = mxGetNumberOfDimensions(a);
    std::vector<size_t> dims(mxGetDimensions(a), mxGetDimensions(a) + rank);
    matvar_t* v = nullptr;
    if (mxIsComplex(a)) fail(file, "complex values are not written into a sim-state file");
    if (mxIsStruct(a)) {
        const int nfields = mxGetNumberOfFields(a);
        std::vector<const char*> fields;
        for (int f = 0; f < nfields; ++f) fields.push_back(mxGetFieldNameByNumber(a, f));
        v = Mat_VarCreateStruct(name, static_cast<int>(rank), dims.data(), fields.data(), static_cast<unsigned>(nfields));
        if (!v) fail(file, "cannot make a MAT-file structure");
        Var s(v);
        for (std::size_t e = 0; e < mxGetNumberOfElements(a); ++e)
            for (int f = 0; f < nfields; ++f) {
                const mxArray* value = mxGetFieldByNumber(a, e, f);
                if (!value) continue;
                Mat_VarSetStructFieldByIndex(s.get(), static_cast<size_t>(f), e, to_var(file, nullptr, value).release());
            }
        return s;
    }
    if (mxIsChar(a)) {
        v = Mat_VarCreate(name, MAT_C_CHAR, MAT_T_UINT16, static_cast<int>(rank), dims.data(), mxGetChars(a), 0);
    } else if (mxIsLogical(a)) {
        v = Mat_VarCreate(name, MAT_C_UINT8, MAT_T_UINT8, static_cast<int>(rank), dims.data(), mxGetLogicals(a),
                          MAT_F_LOGICAL);
    } else {
        for (const ClassMap& m : kClasses)
            if (m.mx == mxGetClassID(a))
                v = Mat_VarCreate(name, m.cls, m.type, static_cast<int>(rank), dims.data(), mxGetData(a), 0);
        if (!v) fail(file, std::string("values of class ") + mxGetClassName(a) + " are not written into a sim-state file");
    }
    if (!v) fail(file, "cannot make a MAT-file variable");
    return Var(v);
}

// ---- reading ------------------------------------------------------------------------------

ArrayPtr made(const std::filesystem::path& file, mxArray* a) {
    if (!a) fail(file, "out of memory reading the sim state");
    return ArrayPtr(a);
}

ArrayPtr from_var(const std::filesystem::path& file, const matvar_t* v, int depth) {
    if (!v || v->rank < 2 || !v->dims) fail(file, "the sim state holds a malformed value");
    if (depth > kMaxDepth) fail(file, "the sim state is nested too deeply");
    if (v->isComplex) fail(file, "the sim state holds complex values");
    std::vector<mwSize> dims(v->dims, v->dims + v->rank);
    std::size_t count = 1;
    for (mwSize d : dims) {
        if (d != 0 && count > kMaxElements / d) fail(file, "the sim state holds an array too large for one");
        count *= d;
    }
    const mwSize rank = static_cast<mwSize>(dims.size());
    auto data_ok = [&](std::size_t size) {
        return count == 0 || (v->data && static_cast<std::size_t>(v->data_size) == size && v->nbytes >= count * size);
    };
    if (v->class_type == MAT_C_STRUCT) {
        const unsigned nfields = Mat_VarGetNumberOfFields(const_cast<matvar_t*>(v));
        char* const* names = Mat_VarGetStructFieldnames(v);
        if (nfields > 0 && !names) fail(file, "the sim state holds a malformed structure");
        std::vector<const char*> fields(names, names + nfields);
        ArrayPtr s = made(file, mxCreateStructArray(rank, dims.data(), static_cast<int>(nfields), fields.data()));
        for (std::size_t e = 0; e < count; ++e)
            for (unsigned f = 0; f < nfields; ++f) {
                const matvar_t* field = Mat_VarGetStructFieldByIndex(const_cast<matvar_t*>(v), f, e);
                if (field) mxSetFieldByNumber(s.get(), e, static_cast<int>(f), from_var(file, field, depth + 1).release());
            }
        return s;
    }
    if (v->class_type == MAT_C_CHAR) {
        ArrayPtr c = made(file, mxCreateCharArray(rank, dims.data()));
        mxChar* out = mxGetChars(c.get());
        if (data_ok(2) && (v->data_type == MAT_T_UINT16 || v->data_type == MAT_T_UTF16)) {
            for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<const uint16_t*>(v->data)[k];
        } else if (data_ok(1)) {
            for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<const unsigned char*>(v->data)[k];
        } else {
            fail(file, "the sim state holds a malformed text");
        }
        return c;
    }
    if (v->isLogical && v->class_type == MAT_C_UINT8) {
        if (!data_ok(1)) fail(file, "the sim state holds malformed logical values");
        ArrayPtr l = made(file, mxCreateLogicalArray(rank, dims.data()));
        for (std::size_t k = 0; k < count; ++k) mxGetLogicals(l.get())[k] = static_cast<const uint8_t*>(v->data)[k] != 0;
        return l;
    }
    for (const ClassMap& m : kClasses) {
        if (m.cls != v->class_type) continue;
        ArrayPtr n = made(file, mxCreateNumericArray(rank, dims.data(), m.mx, mxREAL));
        if (!data_ok(mxGetElementSize(n.get()))) fail(file, "the sim state holds malformed numbers");
        if (count) std::memcpy(mxGetData(n.get()), v->data, count * mxGetElementSize(n.get()));
        return n;
    }
    fail(file, "the sim state holds a value of a class a sim state does not have (cell, sparse or object)");
}

}  // namespace

void save_sim_state(const std::filesystem::path& file, const mxArray* state) {
    if (!state || !mxIsStruct(state) || mxGetNumberOfElements(state) != 1)
        fail(file, "not written: the block gave no high-level sim state");
    Var var = to_var(file, kVariable, state);
    // Written beside the target under a name of its own, then renamed over it.
    std::filesystem::path partial = file;
    partial += ".partial-" + std::to_string(::getpid());
    {
        File mat(Mat_CreateVer(partial.string().c_str(), nullptr, MAT_FT_MAT5));
        if (!mat) fail(file, "cannot be created");
        if (Mat_VarWrite(mat.get(), var.get(), MAT_COMPRESSION_NONE) != 0) {
            mat.reset();
            std::remove(partial.string().c_str());
            fail(file, "the sim state could not be written");
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, file, ec);
    if (ec) {
        std::remove(partial.string().c_str());
        fail(file, "cannot be replaced: " + ec.message());
    }
}

ArrayPtr load_sim_state(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) fail(file, "no such file");
    File mat(Mat_Open(file.string().c_str(), MAT_ACC_RDONLY));
    if (!mat) fail(file, "not a MAT-file");
    Var var(Mat_VarRead(mat.get(), kVariable));
    if (!var) fail(file, std::string("holds no variable '") + kVariable + "' (not a sim-state file)");
    ArrayPtr state = from_var(file, var.get(), 0);
    const mxArray* checksum = mxIsStruct(state.get()) ? mxGetField(state.get(), 0, "chartChecksum") : nullptr;
    if (mxGetNumberOfElements(state.get()) != 1 || !checksum || !mxIsDouble(checksum) ||
        mxGetNumberOfElements(checksum) != 4)
        fail(file, std::string("its variable '") + kVariable + "' is no high-level sim state (a 1x1 struct with a 1x4 chartChecksum)");
    return state;
}

}  // namespace simhost
