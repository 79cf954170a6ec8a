// Reading MATLAB arrays as text and numbers (internal to the host library).
#ifndef HP_PLATFORM_SIMULINK_SRC_TEXT_ARRAYS_H
#define HP_PLATFORM_SIMULINK_SRC_TEXT_ARRAYS_H

#include <string>
#include <vector>

#include "matrix.h"

namespace simhost::detail {

// The characters of a char array in column-major order, one byte each (characters above
// 255 become '?'); "" for anything else.
std::string char_bytes(const mxArray* a);

// True for a char array that is a row (or empty): what MATLAB takes as one text.
bool is_text(const mxArray* a);

// The real parts of the elements of a numeric or logical array as doubles, column-major.
std::vector<double> numeric_values(const mxArray* a);

}  // namespace simhost::detail

#endif  // HP_PLATFORM_SIMULINK_SRC_TEXT_ARRAYS_H
