#include "mat_util.h"

#include <cstring>

namespace rsim::mat {

namespace {

Var make_numeric(const char* name, matio_classes cls, matio_types type, size_t rows, size_t cols,
                 const void* data, int options) {
  size_t dims[2] = {rows, cols};
  // matio copies the data unless told otherwise; an empty array needs no data at all.
  void* d = rows * cols == 0 ? nullptr : const_cast<void*>(data);
  return Var(Mat_VarCreate(name, cls, type, 2, dims, d, options));
}

}  // namespace

Var make_double(const char* name, size_t rows, size_t cols, const double* data) {
  return make_numeric(name, MAT_C_DOUBLE, MAT_T_DOUBLE, rows, cols, data, 0);
}

Var make_uint32(const char* name, size_t rows, size_t cols, const uint32_t* data) {
  return make_numeric(name, MAT_C_UINT32, MAT_T_UINT32, rows, cols, data, 0);
}

Var make_logical(const char* name, size_t rows, size_t cols, const bool* data) {
  std::vector<uint8_t> bytes(rows * cols);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = data[i] ? 1 : 0;
  return make_numeric(name, MAT_C_UINT8, MAT_T_UINT8, rows, cols, bytes.data(), MAT_F_LOGICAL);
}

Var make_char(const char* name, const std::string& text) {
  size_t dims[2] = {text.empty() ? 0u : 1u, text.size()};
  void* d = text.empty() ? nullptr : const_cast<char*>(text.data());
  return Var(Mat_VarCreate(name, MAT_C_CHAR, MAT_T_UTF8, 2, dims, d, 0));
}

Var make_struct(const char* name, size_t rows, size_t cols, const std::vector<const char*>& fields) {
  size_t dims[2] = {rows, cols};
  std::vector<const char*> f(fields);
  return Var(Mat_VarCreateStruct(name, 2, dims, f.data(), static_cast<unsigned>(f.size())));
}

void set_field(matvar_t* s, const char* field, size_t index, Var value) {
  Mat_VarSetStructFieldByName(s, field, index, value.release());
}

size_t numel(const matvar_t* v) {
  size_t n = 1;
  for (int i = 0; i < v->rank; ++i) n *= v->dims[i];
  return n;
}

bool is_vector(const matvar_t* v) {
  if (v->rank != 2) return false;
  return v->dims[0] == 1 || v->dims[1] == 1 || numel(v) == 0;
}

bool is_char(const matvar_t* v) { return v->class_type == MAT_C_CHAR; }

bool read_char(const matvar_t* v, std::string& out) {
  if (!is_char(v) || !is_vector(v)) return false;
  const size_t n = numel(v);
  out.clear();
  if (n == 0) return true;
  if (v->data == nullptr) return false;
  const size_t size = v->data_size > 0 ? static_cast<size_t>(v->data_size) : 1;
  if (v->nbytes < n * size) return false;
  const auto* bytes = static_cast<const unsigned char*>(v->data);
  for (size_t i = 0; i < n; ++i) {
    unsigned long code = 0;
    if (size == 1) {
      code = bytes[i];
    } else if (size == 2) {
      uint16_t c;
      std::memcpy(&c, bytes + 2 * i, 2);
      code = c;
    } else {
      uint32_t c;
      std::memcpy(&c, bytes + 4 * i, 4);
      code = c;
    }
    if (code == 0 || code > 127) return false;  // names and option words are plain ASCII
    out += static_cast<char>(code);
  }
  return true;
}

bool read_doubles(const matvar_t* v, std::vector<double>& out) {
  if (v->class_type != MAT_C_DOUBLE || v->isComplex || v->isLogical) return false;
  const size_t n = numel(v);
  out.assign(n, 0.0);
  if (n == 0) return true;
  if (v->data == nullptr || v->data_type != MAT_T_DOUBLE || v->nbytes < n * sizeof(double)) return false;
  std::memcpy(out.data(), v->data, n * sizeof(double));
  return true;
}

const char* class_name(const matvar_t* v) {
  if (v->isLogical) return "logical";
  switch (v->class_type) {
    case MAT_C_DOUBLE: return "double";
    case MAT_C_SINGLE: return "single";
    case MAT_C_INT8: return "int8";
    case MAT_C_UINT8: return "uint8";
    case MAT_C_INT16: return "int16";
    case MAT_C_UINT16: return "uint16";
    case MAT_C_INT32: return "int32";
    case MAT_C_UINT32: return "uint32";
    case MAT_C_INT64: return "int64";
    case MAT_C_UINT64: return "uint64";
    case MAT_C_CHAR: return "char";
    case MAT_C_STRUCT: return "struct";
    case MAT_C_CELL: return "cell";
    case MAT_C_SPARSE: return "sparse";
    case MAT_C_FUNCTION: return "function handle";
    case MAT_C_OBJECT: return "object";
    default: return "unknown class";
  }
}

std::string dims_text(const matvar_t* v) {
  std::string s;
  for (int i = 0; i < v->rank; ++i) {
    if (i > 0) s += "x";
    s += std::to_string(v->dims[i]);
  }
  return s.empty() ? "0x0" : s;
}

}  // namespace rsim::mat

namespace rsim::mat {

bool read_real_scalar(const matvar_t* v, double& out) {
  if (v->isComplex || numel(v) != 1 || v->data == nullptr) return false;
  const void* d = v->data;
  auto get = [&](auto tag) {
    using T = decltype(tag);
    if (v->nbytes < sizeof(T)) return false;
    T x;
    std::memcpy(&x, d, sizeof(T));
    out = static_cast<double>(x);
    return true;
  };
  switch (v->class_type) {
    case MAT_C_DOUBLE: return get(double{});
    case MAT_C_SINGLE: return get(float{});
    case MAT_C_INT8: return get(int8_t{});
    case MAT_C_UINT8: return get(uint8_t{});
    case MAT_C_INT16: return get(int16_t{});
    case MAT_C_UINT16: return get(uint16_t{});
    case MAT_C_INT32: return get(int32_t{});
    case MAT_C_UINT32: return get(uint32_t{});
    case MAT_C_INT64: return get(int64_t{});
    case MAT_C_UINT64: return get(uint64_t{});
    default: return false;
  }
}

}  // namespace rsim::mat
