/*
 * Converts arrays read from MAT-files into plain C++ values and words the messages about files
 * written. Each reader tests class and shape first and reports a mismatch through its return
 * value, so callers build their own message around it. The text helpers return an empty string
 * when there is nothing to report.
 */
#include "mat_util.h"

#include <cstring>

namespace rsim::mat {

Text read_text(const Array& v, std::string& out) {
  out.clear();
  if (v.cls != matfile::Class::Char || !v.is_vector()) return Text::not_text;
  // Characters are stored as 16-bit units, so 8 bytes of data give 4 units.
  const std::size_t units = v.data.size() / 2;  // a character beyond U+FFFF is two
  for (std::size_t i = 0; i < units; ++i) {
    uint16_t code;
    std::memcpy(&code, v.data.data() + 2 * i, 2);
    if (code == 0 || code > 127) {  // names and option words are plain ASCII
      out.clear();
      return Text::not_ascii;
    }
    out += static_cast<char>(code);
  }
  return Text::ok;
}

bool read_doubles(const Array& v, std::vector<double>& out) {
  if (v.cls != matfile::Class::Double || v.complex || v.logical) return false;
  out.resize(v.numel());
  // An empty vector may have a null data pointer, which memcpy must not get even for zero bytes.
  if (!out.empty()) std::memcpy(out.data(), v.data.data(), out.size() * sizeof(double));
  return true;
}

bool read_real_scalar(const Array& v, double& out) {
  if (!matfile::is_numeric(v.cls) || v.complex || v.numel() != 1) return false;
  const unsigned char* d = v.data.data();
  // The argument serves only to choose T. An int64 or uint64 above 2^53 may be rounded on its way
  // to double.
  auto get = [&](auto tag) {
    using T = decltype(tag);
    T x;
    std::memcpy(&x, d, sizeof(T));
    out = static_cast<double>(x);
    return true;
  };
  using C = matfile::Class;
  switch (v.cls) {
    case C::Double: return get(double{});
    case C::Single: return get(float{});
    case C::Int8: return get(int8_t{});
    case C::UInt8: return get(uint8_t{});
    case C::Int16: return get(int16_t{});
    case C::UInt16: return get(uint16_t{});
    case C::Int32: return get(int32_t{});
    case C::UInt32: return get(uint32_t{});
    case C::Int64: return get(int64_t{});
    case C::UInt64: return get(uint64_t{});
    default: return false;
  }
}

std::string file_error(const std::string& file, const matfile::Status& status) {
  return "'" + file + "': " + status.text();
}

std::string write_error(const std::string& file, const matfile::Written& written, const char* contents) {
  if (written.ok()) return {};
  if (!written.kept.empty())
    return "could not replace '" + file + "': " + written.error + "; " + contents + " in '" + written.kept + "'";
  return "could not write '" + file + "': " + written.error;
}

std::string write_warning(const std::string& file, const matfile::Written& written, const char* what) {
  // A failed write gives no warning, so for one Written at most one of write_error and
  // write_warning returns text.
  if (!written.ok() || written.warning.empty()) return {};
  return std::string("the ") + what + " '" + file + "' is written, but " + written.warning;
}

}  // namespace rsim::mat
