// Small helpers over libmatio for the runtime's MAT-files.
#pragma once

#include <matio.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace rsim::mat {

struct VarDeleter {
  void operator()(matvar_t* v) const {
    if (v != nullptr) Mat_VarFree(v);
  }
};
using Var = std::unique_ptr<matvar_t, VarDeleter>;

struct FileCloser {
  void operator()(mat_t* m) const {
    if (m != nullptr) Mat_Close(m);
  }
};
using File = std::unique_ptr<mat_t, FileCloser>;

// Builders (the data are copied).  A null name makes a field or cell value.
Var make_double(const char* name, size_t rows, size_t cols, const double* data);
Var make_uint32(const char* name, size_t rows, size_t cols, const uint32_t* data);
Var make_logical(const char* name, size_t rows, size_t cols, const bool* data);
Var make_char(const char* name, const std::string& text);
Var make_struct(const char* name, size_t rows, size_t cols, const std::vector<const char*>& fields);
// Puts value into field of element index of a structure (the structure takes it).
void set_field(matvar_t* s, const char* field, size_t index, Var value);

// Readers.
size_t numel(const matvar_t* v);
bool is_vector(const matvar_t* v);  // 2-D with one dimension 1 (or empty)
bool is_char(const matvar_t* v);
// The text of a char array (row); false when v is not a char row.
bool read_char(const matvar_t* v, std::string& out);
// A real double array, as doubles; false when v is not one.
bool read_doubles(const matvar_t* v, std::vector<double>& out);
const char* class_name(const matvar_t* v);
std::string dims_text(const matvar_t* v);

}  // namespace rsim::mat

namespace rsim::mat {
// A real scalar of any numeric or logical class; false when v is not one.
bool read_real_scalar(const matvar_t* v, double& out);
}  // namespace rsim::mat
