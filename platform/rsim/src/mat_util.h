// Readers of the runtime's MAT-file values (arrays as the matfile reader gives them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "matfile/matfile.h"

namespace rsim::mat {

using matfile::Array;

// The text of a char row; empty arrays are "".
enum class Text { ok, not_text, not_ascii };
Text read_text(const Array& v, std::string& out);
// A real double array, as doubles; false when v is not one.
bool read_doubles(const Array& v, std::vector<double>& out);
// A real scalar of any numeric or logical class; false when v is not one.
bool read_real_scalar(const Array& v, double& out);
// "'FILE': " and what is wrong with it.
std::string file_error(const std::string& file, const matfile::Status& status);

}  // namespace rsim::mat
