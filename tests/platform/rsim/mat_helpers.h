// Reading and writing test MAT-files with libmatio.
#pragma once

#include <matio.h>

#include <string>
#include <utility>
#include <vector>

namespace testmat {

// A field value of a structure to write.
struct Value {
  enum Kind { Double, Char, Uint32, Logical } kind;
  std::vector<double> numbers;
  std::string text;
  size_t rows = 1, cols = 0;
  static Value real(std::vector<double> v) { return {Double, v, {}, 1, v.size()}; }
  static Value scalar(double v) { return real({v}); }
  static Value chars(const std::string& s) { return {Char, {}, s, 1, s.size()}; }
  static Value u32(std::vector<double> v) { return {Uint32, v, {}, 1, v.size()}; }
  static Value logical(std::vector<double> v) { return {Logical, v, {}, 1, v.size()}; }
};
using Fields = std::vector<std::pair<std::string, Value>>;

// Writes one variable `name`: a 1x1 structure of the given fields.
void write_struct(const std::string& file, const std::string& name, const Fields& fields);
// Writes a parameter file: modelChecksum and a 1xN "parameters" array of section fields.
void write_parameter_file(const std::string& file, const std::vector<double>& checksum,
                          const std::vector<Fields>& sections);

// Reads a real double variable (column-major), with its dimensions; false if absent.
bool read_doubles(const std::string& file, const std::string& name, std::vector<double>& out, size_t& rows,
                  size_t& cols);
// Names of the variables of a file, in file order.
std::vector<std::string> variable_names(const std::string& file);
// The values of signals(k).values and the time field of a state structure.
bool read_state_structure(const std::string& file, const std::string& name, std::vector<double>& time,
                          std::vector<std::vector<double>>& values, std::vector<std::string>& labels,
                          std::vector<std::string>& blockNames);

}  // namespace testmat
