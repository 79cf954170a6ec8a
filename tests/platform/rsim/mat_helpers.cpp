/*
 * Builds MAT-files for tests and reads results back through matio. On the write side, plain values
 * become matio variables, these are nested into struct arrays, and the finished tree is written to
 * a new level 5 file and freed. On the read side, each function opens the file read-only, copies
 * what it needs into standard containers and releases matio's memory before it returns, so callers
 * never hold matio pointers.
 */
#include "mat_helpers.h"

#include <cstdint>
#include <cstring>

namespace testmat {

namespace {

// With option 0 matio copies the data, so the converted local vectors may die on return. The value
// must hold at least rows * cols elements, since matio reads that many.
matvar_t* make(const Value& v) {
  size_t dims[2] = {v.rows, v.cols};
  switch (v.kind) {
    case Value::Double:
      return Mat_VarCreate(nullptr, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, const_cast<double*>(v.numbers.data()), 0);
    case Value::Char:
      return Mat_VarCreate(nullptr, MAT_C_CHAR, MAT_T_UTF8, 2, dims, const_cast<char*>(v.text.data()), 0);
    case Value::Uint32: {
      std::vector<uint32_t> u(v.numbers.begin(), v.numbers.end());
      return Mat_VarCreate(nullptr, MAT_C_UINT32, MAT_T_UINT32, 2, dims, u.data(), 0);
    }
    // MAT-files store a logical as uint8 plus a flag. The conversion truncates, so 0.5 becomes 0,
    // which reads as false.
    case Value::Logical: {
      std::vector<uint8_t> u(v.numbers.begin(), v.numbers.end());
      return Mat_VarCreate(nullptr, MAT_C_UINT8, MAT_T_UINT8, 2, dims, u.data(), MAT_F_LOGICAL);
    }
  }
  return nullptr;
}

// Builds a 1-by-n struct array. The first element fixes the field names, so later ones must use
// the same names; an empty list throws from at(0). The struct owns its field variables.
matvar_t* make_struct(const char* name, size_t n, const std::vector<Fields>& elements) {
  std::vector<const char*> fieldNames;
  for (const auto& f : elements.at(0)) fieldNames.push_back(f.first.c_str());
  size_t dims[2] = {1, n};
  matvar_t* s = Mat_VarCreateStruct(name, 2, dims, fieldNames.data(), static_cast<unsigned>(fieldNames.size()));
  for (size_t k = 0; k < n; ++k)
    for (const auto& f : elements[k]) Mat_VarSetStructFieldByName(s, f.first.c_str(), k, make(f.second));
  return s;
}

// Takes ownership of the variables: freeing a struct also frees its nested fields.
void write_vars(const std::string& file, const std::vector<matvar_t*>& vars) {
  mat_t* mat = Mat_CreateVer(file.c_str(), nullptr, MAT_FT_MAT5);
  for (matvar_t* v : vars) {
    Mat_VarWrite(mat, v, MAT_COMPRESSION_NONE);
    Mat_VarFree(v);
  }
  Mat_Close(mat);
}

}  // namespace

void write_struct(const std::string& file, const std::string& name, const Fields& fields) {
  write_vars(file, {make_struct(name.c_str(), 1, {fields})});
}

void write_parameter_file(const std::string& file, const std::vector<double>& checksum,
                          const std::vector<Fields>& sections) {
  const char* top[2] = {"modelChecksum", "parameters"};
  size_t one[2] = {1, 1};
  matvar_t* s = Mat_VarCreateStruct("rtP", 2, one, top, 2);
  Mat_VarSetStructFieldByName(s, "modelChecksum", 0, make(Value::real(checksum)));
  // The inner struct needs no name of its own, as the parent's field supplies it.
  Mat_VarSetStructFieldByName(s, "parameters", 0, make_struct(nullptr, sections.size(), sections));
  write_vars(file, {s});
}

bool read_doubles(const std::string& file, const std::string& name, std::vector<double>& out, size_t& rows,
                  size_t& cols) {
  mat_t* mat = Mat_Open(file.c_str(), MAT_ACC_RDONLY);
  if (mat == nullptr) return false;
  matvar_t* v = Mat_VarRead(mat, name.c_str());
  bool ok = v != nullptr && v->class_type == MAT_C_DOUBLE && v->rank == 2;
  if (ok) {
    rows = v->dims[0];
    cols = v->dims[1];
    // Data stays in column-major order: in a 2-by-3 matrix, row 1, column 2 (from zero) lands at 1
    // + 2 * 2 = 5.
    out.assign(rows * cols, 0.0);
    if (!out.empty()) std::memcpy(out.data(), v->data, out.size() * sizeof(double));
  }
  if (v != nullptr) Mat_VarFree(v);
  Mat_Close(mat);
  return ok;
}

std::vector<std::string> variable_names(const std::string& file) {
  std::vector<std::string> names;
  mat_t* mat = Mat_Open(file.c_str(), MAT_ACC_RDONLY);
  if (mat == nullptr) return names;
  // Reads headers only, without loading the data.
  while (matvar_t* v = Mat_VarReadNextInfo(mat)) {
    names.push_back(v->name);
    Mat_VarFree(v);
  }
  Mat_Close(mat);
  return names;
}

bool read_state_structure(const std::string& file, const std::string& name, std::vector<double>& time,
                          std::vector<std::vector<double>>& values, std::vector<std::string>& labels,
                          std::vector<std::string>& blockNames) {
  mat_t* mat = Mat_Open(file.c_str(), MAT_ACC_RDONLY);
  if (mat == nullptr) return false;
  matvar_t* v = Mat_VarRead(mat, name.c_str());
  bool ok = v != nullptr && v->class_type == MAT_C_STRUCT;
  if (ok) {
    // Field pointers belong to v, so freeing v releases them all; everything kept must be copied
    // first.
    matvar_t* t = Mat_VarGetStructFieldByName(v, "time", 0);
    matvar_t* sig = Mat_VarGetStructFieldByName(v, "signals", 0);
    ok = t != nullptr && sig != nullptr;
    if (ok) {
      time.assign(static_cast<double*>(t->data), static_cast<double*>(t->data) + t->dims[0] * t->dims[1]);
      const size_t n = sig->dims[0] * sig->dims[1];
      values.clear();
      labels.clear();
      blockNames.clear();
      for (size_t k = 0; k < n; ++k) {
        matvar_t* val = Mat_VarGetStructFieldByName(sig, "values", k);
        matvar_t* lab = Mat_VarGetStructFieldByName(sig, "label", k);
        matvar_t* blk = Mat_VarGetStructFieldByName(sig, "blockName", k);
        const double* d = static_cast<const double*>(val->data);
        values.emplace_back(d, d + val->dims[0] * val->dims[1]);
        // MAT-file text has no terminating zero, so the column count gives the length.
        labels.emplace_back(static_cast<const char*>(lab->data), lab->dims[1]);
        blockNames.emplace_back(static_cast<const char*>(blk->data), blk->dims[1]);
      }
    }
  }
  if (v != nullptr) Mat_VarFree(v);
  Mat_Close(mat);
  return ok;
}

}  // namespace testmat
