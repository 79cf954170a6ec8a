// Arrays: classes, sizes, field access and the builders.
#include <cstring>
#include <stdexcept>

#include "format.h"
#include "matfile/matfile.h"

namespace matfile {

// Relies on Double (6) to UInt64 (15) being numbered without a gap: Char and Sparse lie just below
// the range, Function just above. A logical array counts as numeric, since its class is UInt8.
bool is_numeric(Class c) { return c >= Class::Double && c <= Class::UInt64; }

std::size_t element_size(Class c) {
  switch (c) {
    case Class::Double: case Class::Int64: case Class::UInt64: return 8;
    case Class::Single: case Class::Int32: case Class::UInt32: return 4;
    case Class::Int16: case Class::UInt16: case Class::Char: return 2;
    case Class::Int8: case Class::UInt8: return 1;
    default: return 0;
  }
}

const char* class_name(Class c, bool logical) {
  // The flag wins over the class, so the UInt8 array that make_logical builds is named "logical".
  if (logical) return "logical";
  switch (c) {
    case Class::Cell: return "cell";
    case Class::Struct: return "struct";
    case Class::Object: return "object";
    case Class::Char: return "char";
    case Class::Sparse: return "sparse";
    case Class::Double: return "double";
    case Class::Single: return "single";
    case Class::Int8: return "int8";
    case Class::UInt8: return "uint8";
    case Class::Int16: return "int16";
    case Class::UInt16: return "uint16";
    case Class::Int32: return "int32";
    case Class::UInt32: return "uint32";
    case Class::Int64: return "int64";
    case Class::UInt64: return "uint64";
    case Class::Function: return "function handle";
    case Class::Opaque: return "opaque object";
  }
  // Reached only by a value outside the enumerators, as a cast from an integer can give.
  return "unknown class";
}

std::string shown_name(std::string_view name) {
  constexpr std::size_t kShown = 63;
  if (name.size() <= kShown) return std::string(name);
  // The limit counts bytes. If a two-byte character fills bytes 62 and 63, name[63] is a
  // continuation byte, so the cut steps back to 62 and the character is dropped whole.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 character
  return std::string(name.substr(0, cut)) + "...";
}

// The product must fit size_t. For arrays read from a file, Parser::header has already held it to
// kMaxElements.
std::size_t Array::numel() const {
  std::size_t n = 1;
  for (std::size_t d : dims) n *= d;
  return n;
}

bool Array::is_vector() const { return dims.size() == 2 && (dims[0] == 1 || dims[1] == 1 || numel() == 0); }

// A 1x1 array holding one surrogate pair has 4 bytes, so 2 units against 1 element: true.
bool Array::counts_characters() const { return cls == Class::Char && data.size() / 2 > numel(); }

std::string Array::dims_text() const {
  std::string s;
  for (std::size_t i = 0; i < dims.size(); ++i) {
    if (i > 0) s += "x";
    s += std::to_string(dims[i]);
  }
  return s.empty() ? "0x0" : s;
}

std::string Array::describe() const {
  // Sparse is handled first because class_name would answer just "logical" for a flagged array and
  // lose the word "sparse".
  if (cls == Class::Sparse) return std::string("sparse ") + (logical ? "logical " : "double ") + dims_text();
  return std::string(class_name(cls, logical)) + " " + dims_text();
}

const Array* Array::field(std::string_view field_name, std::size_t element) const {
  if (cls != Class::Struct || element >= numel()) return nullptr;
  // Values lie element by element: with 2 fields, field 1 of element 2 is in slot 2 * 2 + 1 = 5.
  // This needs numel() x fields.size() entries in `elements`, as make_struct and the reader size
  // it. The pointer lasts only until that vector is resized.
  for (std::size_t f = 0; f < fields.size(); ++f)
    if (fields[f] == field_name) return &elements[element * fields.size() + f];
  return nullptr;
}

Array* Array::field(std::string_view field_name, std::size_t element) {
  // The cast only takes off the const added here for the lookup; the object itself is not const in
  // this overload.
  return const_cast<Array*>(static_cast<const Array*>(this)->field(field_name, element));
}

Array make_numeric(Class cls, std::vector<std::size_t> dims, const void* values) {
  if (!is_numeric(cls)) throw std::invalid_argument("make_numeric: not a numeric class");
  Array a;
  a.cls = cls;
  a.dims = std::move(dims);
  a.data.resize(a.numel() * element_size(cls));
  // For an array without elements `values` may be null, which memcpy must not be given even for
  // zero bytes.
  if (!a.data.empty()) std::memcpy(a.data.data(), values, a.data.size());
  return a;
}

Array make_double(std::size_t rows, std::size_t cols, const double* values) {
  return make_numeric(Class::Double, {rows, cols}, values);
}

Array make_logical(std::size_t rows, std::size_t cols, const bool* values) {
  Array a;
  // Logical is a flag on UInt8, not a class of its own; the reader refuses the flag on any other
  // numeric class.
  a.cls = Class::UInt8;
  a.logical = true;
  a.dims = {rows, cols};
  a.data.resize(rows * cols);
  for (std::size_t i = 0; i < a.data.size(); ++i) a.data[i] = values[i] ? 1 : 0;
  return a;
}

Array make_double_pieces(std::size_t rows, std::size_t cols, std::vector<std::span<const double>> pieces) {
  Array a;
  a.dims = {rows, cols};
  a.pieces.reserve(pieces.size());
  // The class stays at its default, Double, and `data` stays empty. Only views are stored, so the
  // caller's values must outlive the array; together they should number rows x cols.
  for (const std::span<const double>& p : pieces)
    if (!p.empty()) a.pieces.emplace_back(reinterpret_cast<const unsigned char*>(p.data()), p.size_bytes());
  return a;
}

Array make_char_units(std::vector<std::size_t> dims, const uint16_t* units) {
  Array a;
  a.cls = Class::Char;
  a.dims = std::move(dims);
  a.data.resize(a.numel() * 2);
  if (!a.data.empty()) std::memcpy(a.data.data(), units, a.data.size());
  return a;
}

Array make_char(std::string_view text) {
  std::vector<uint16_t> units(text.size());
  // Going through unsigned char keeps 0xE9 as 0x00E9; a signed char would be sign-extended to
  // 0xFFE9.
  for (std::size_t i = 0; i < text.size(); ++i) units[i] = static_cast<unsigned char>(text[i]);
  return make_char_units({text.empty() ? 0u : 1u, text.size()}, units.data());
}

Array make_struct(std::vector<std::size_t> dims, std::vector<std::string> fields) {
  Array a;
  a.cls = Class::Struct;
  a.dims = std::move(dims);
  a.fields = std::move(fields);
  // Counts a.fields, as the parameter has been moved from. A 1x3 struct with 2 fields gets 6
  // default arrays, each a 0x0 double.
  a.elements.resize(a.numel() * a.fields.size());
  return a;
}

void set_field(Array& s, std::string_view field_name, std::size_t element, Array value) {
  // The lookup also yields null when `s` is not a struct, so that throws too.
  Array* slot = s.field(field_name, element);
  if (slot == nullptr) throw std::out_of_range("set_field: no field '" + std::string(field_name) + "' in this element");
  *slot = std::move(value);
}

std::string Status::text() const {
  auto with = [&](const char* what) {
    return detail.empty() ? std::string(what) : std::string(what) + " (" + detail + ")";
  };
  switch (fault) {
    case Fault::none: return {};
    case Fault::missing: return "no such file";
    case Fault::folder: return "a folder, not a MAT-file";
    case Fault::unreadable: return with("cannot be read");
    case Fault::not_mat: return with("not a MAT-file");
    case Fault::version4: return "a MAT-file of version 4, which cannot hold a structure: save it as version 5, 6 or 7";
    case Fault::hdf5:
      return "a MAT-file of version 7.3 (HDF5), which is not read here: save it as version 7 or older";
    case Fault::truncated: return "cut short: " + detail;
    case Fault::malformed: return "damaged: " + detail;
    case Fault::too_large: return "too large to read: " + detail;
    case Fault::no_variable:
      // The detail is the name asked for; it is empty when the caller gave none and the file has
      // no variable to take.
      return detail.empty() ? std::string("holds no variable") : "holds no variable '" + detail + "'";
  }
  return "unreadable";
}

}  // namespace matfile
