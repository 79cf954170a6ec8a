// Numbers of the level-5 format shared by the reader and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "matfile/matfile.h"

namespace matfile::format {

// Data types of elements.
enum : uint32_t {
  miINT8 = 1,
  miUINT8 = 2,
  miINT16 = 3,
  miUINT16 = 4,
  miINT32 = 5,
  miUINT32 = 6,
  miSINGLE = 7,
  miDOUBLE = 9,
  miINT64 = 12,
  miUINT64 = 13,
  miMATRIX = 14,
  miCOMPRESSED = 15,
  miUTF8 = 16,
  miUTF16 = 17,
  miUTF32 = 18,
};

// Bits of the array-flags word (the class is its low byte).
constexpr uint32_t kLogicalFlag = 0x0200;
constexpr uint32_t kGlobalFlag = 0x0400;
constexpr uint32_t kComplexFlag = 0x0800;

inline std::size_t type_size(uint32_t type) {
  switch (type) {
    case miINT8: case miUINT8: case miUTF8: return 1;
    case miINT16: case miUINT16: case miUTF16: return 2;
    case miINT32: case miUINT32: case miSINGLE: case miUTF32: return 4;
    case miDOUBLE: case miINT64: case miUINT64: return 8;
    default: return 0;
  }
}

inline bool is_numeric_type(uint32_t type) {
  return (type >= miINT8 && type <= miSINGLE) || type == miDOUBLE || type == miINT64 || type == miUINT64;
}

// The element type that holds the values of a numeric class as they are.
inline uint32_t storage_type(Class c) {
  switch (c) {
    case Class::Double: return miDOUBLE;
    case Class::Single: return miSINGLE;
    case Class::Int8: return miINT8;
    case Class::UInt8: return miUINT8;
    case Class::Int16: return miINT16;
    case Class::UInt16: return miUINT16;
    case Class::Int32: return miINT32;
    case Class::UInt32: return miUINT32;
    case Class::Int64: return miINT64;
    case Class::UInt64: return miUINT64;
    case Class::Char: return miUINT16;
    default: return 0;
  }
}

// Characters of `units` UTF-16 code units (host order): a surrogate pair is one, any other
// unit (a lone surrogate too) one.
inline std::size_t characters_of(const unsigned char* data, std::size_t units) {
  auto unit = [&](std::size_t i) {
    uint16_t u;
    std::memcpy(&u, data + 2 * i, 2);
    return u;
  };
  std::size_t n = 0;
  for (std::size_t i = 0; i < units; ++i, ++n)
    if (unit(i) >= 0xD800 && unit(i) < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) ++i;
  return n;
}

}  // namespace matfile::format
