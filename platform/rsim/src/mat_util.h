// Readers of the runtime's MAT-file values (arrays as the matfile reader gives them), and
// the texts of a file written.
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

// "" when `file` was written; else "could not write 'FILE': REASON", or, where only the
// rename over it was refused, "could not replace 'FILE': REASON; CONTENTS in 'KEPT'"
// (`contents`: "the results are", ...).
std::string write_error(const std::string& file, const matfile::Written& written, const char* contents);
// "" or "the WHAT 'FILE' is written, but " what of the earlier file it could not keep.
std::string write_warning(const std::string& file, const matfile::Written& written, const char* what);

}  // namespace rsim::mat
