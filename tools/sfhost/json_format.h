// The JSON form of MATLAB arrays, as sfhost prints them.
//
//   {"class": <class name>, "size": [dims...], "value": ...}
//   numeric  a flat list in column-major order (integers exact; non-finite values as the
//            strings "NaN", "Inf", "-Inf"); a complex array adds "imag", the same list of
//            imaginary parts
//   logical  a flat list of true/false in column-major order
//   char     a string (column-major; characters as Unicode code points in UTF-8)
//   cell     a list of arrays (null for an empty cell slot)
//   struct   a list, one per element, of objects mapping the field names, in field order,
//            to arrays (null for an unset field)
//   other    null
#ifndef HP_TOOLS_SFHOST_JSON_FORMAT_H
#define HP_TOOLS_SFHOST_JSON_FORMAT_H

#include <nlohmann/json.hpp>

#include "matrix.h"

namespace sfhost {

using Json = nlohmann::ordered_json;

// A number as sfhost shows it in JSON: the number, or "NaN", "Inf", "-Inf".
Json number_json(double v);

// The JSON form above; null for a null array.
Json array_to_json(const mxArray* a);

// Compact text of a JSON value; bytes that are not UTF-8 are replaced.
std::string dump(const Json& j);

}  // namespace sfhost

#endif  // HP_TOOLS_SFHOST_JSON_FORMAT_H
