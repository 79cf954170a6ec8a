// The reader: every tag and size is checked against the bytes that hold it before anything is
// allocated; values are read straight from the file (or from a compressed variable inflated
// up to a bound).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <set>
#include <utility>

#include "format.h"
#include "matfile/matfile.h"

namespace matfile {
namespace {

using namespace format;

// Carries a fault from any depth of the parsing up to read_source(), the one place that catches it
// and turns it into a Status. The functions in between need no error returns.
struct Failure {
  Fault fault;
  std::string detail;
};

[[noreturn]] void fail(Fault f, std::string detail) { throw Failure{f, std::move(detail)}; }

constexpr std::size_t kMaxRank = 32;
// Enough of an inflated variable to hold its flags, dimensions and name.
constexpr std::size_t kHeaderPeek = 8 + 16 + 8 + 4 * kMaxRank + 8 + kMaxNameBytes + 64;

// ---- where the bytes come from ---------------------------------------------------------------

class Source {
 public:
  // `is_file` says that the end of these bytes is the end of the file itself. Parser::overflow()
  // uses it to tell a file cut short from a damaged one.
  Source(uint64_t size, bool is_file) : size_(size), is_file_(is_file) {}
  virtual ~Source() = default;
  // Reads n bytes at off (within size()); throws on a read error.
  virtual void read(uint64_t off, void* dst, std::size_t n) const = 0;
  uint64_t size() const { return size_; }
  bool is_file() const { return is_file_; }

 private:
  uint64_t size_;
  bool is_file_;
};

class FileSource final : public Source {
 public:
  FileSource(int fd, uint64_t size) : Source(size, true), fd_(fd) {}
  void read(uint64_t off, void* dst, std::size_t n) const override {
    auto* p = static_cast<unsigned char*>(dst);
    while (n > 0) {
      // pread() takes its own offset, so no file position is shared between reads. It may return
      // fewer bytes than asked, hence the loop.
      const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(off));
      if (got < 0) {
        // A signal that interrupts the call is no error; the same range is simply asked for again.
        if (errno == EINTR) continue;
        fail(Fault::unreadable, std::strerror(errno));
      }
      // The size was taken when the file was opened, and requests stay within it. Reaching the end
      // here means that the file shrank since; without this check the loop would not finish.
      if (got == 0) fail(Fault::truncated, "the file became shorter while it was read");
      p += got;
      off += static_cast<uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
  }

 private:
  int fd_;
};

class MemorySource final : public Source {
 public:
  // `is_file` is true for a whole file held in memory and false for inflated data, whose end says
  // nothing about the file's length. The bytes are not owned and must outlive the source.
  MemorySource(const unsigned char* bytes, std::size_t size, bool is_file) : Source(size, is_file), bytes_(bytes) {}
  void read(uint64_t off, void* dst, std::size_t n) const override {
    if (n > 0) std::memcpy(dst, bytes_ + off, n);
  }

 private:
  const unsigned char* bytes_;
};

// ---- values ----------------------------------------------------------------------------------

// One character as UTF-16 code units.
void put_code_point(uint32_t cp, std::vector<uint16_t>& out) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<uint16_t>(cp));
  }
}

template <class T>
T swapped(T v) {
  // Reverses the bytes through a copy, which works for floating-point types as well as integers
  // and needs no alignment.
  unsigned char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  std::reverse(b, b + sizeof(T));
  std::memcpy(&v, b, sizeof(T));
  return v;
}

// Whether a stored value is exactly a value of the class it is read as.
template <class To, class From>
bool fits(From v) {
  if constexpr (std::is_floating_point_v<To>) {
    return true;
  } else if constexpr (std::is_integral_v<From>) {
    return std::in_range<To>(v);
  } else {
    // Refuses NaN, infinities and fractions, which no integer class can hold. This must come
    // before the casts in convert_from(), since converting an out-of-range floating value to an
    // integer is undefined.
    if (!std::isfinite(v) || v != std::trunc(v)) return false;
    const double lo = static_cast<double>(std::numeric_limits<To>::min());
    // For uint8 this is 2^8 = 256 and for int8 2^7 = 128. The bound is exclusive because the
    // largest int64, 2^63 - 1, has no exact double, while 2^63 has one.
    const double hi = std::ldexp(1.0, std::numeric_limits<To>::digits);  // first value above the range
    return static_cast<double>(v) >= lo && static_cast<double>(v) < hi;
  }
}

template <class To, class From>
bool convert_from(const unsigned char* raw, std::size_t n, bool swap, unsigned char* out) {
  // Converts one value at a time through memcpy, as neither buffer need be aligned for its type.
  // It stops at the first value that does not fit, leaving `out` partly written; the caller then
  // fails the whole read.
  for (std::size_t i = 0; i < n; ++i) {
    From v;
    std::memcpy(&v, raw + i * sizeof(From), sizeof(From));
    if (swap) v = swapped(v);
    if (!fits<To>(v)) return false;
    const To t = static_cast<To>(v);
    std::memcpy(out + i * sizeof(To), &t, sizeof(To));
  }
  return true;
}

// Second half of a two-step dispatch: convert() fixes the target type from the class, and this
// picks the stored type. Together they reach each pairing of the ten numeric classes with the ten
// numeric element types.
template <class To>
bool convert_to(uint32_t type, const unsigned char* raw, std::size_t n, bool swap, unsigned char* out) {
  switch (type) {
    case miINT8: return convert_from<To, int8_t>(raw, n, swap, out);
    case miUINT8: return convert_from<To, uint8_t>(raw, n, swap, out);
    case miINT16: return convert_from<To, int16_t>(raw, n, swap, out);
    case miUINT16: return convert_from<To, uint16_t>(raw, n, swap, out);
    case miINT32: return convert_from<To, int32_t>(raw, n, swap, out);
    case miUINT32: return convert_from<To, uint32_t>(raw, n, swap, out);
    case miSINGLE: return convert_from<To, float>(raw, n, swap, out);
    case miDOUBLE: return convert_from<To, double>(raw, n, swap, out);
    case miINT64: return convert_from<To, int64_t>(raw, n, swap, out);
    case miUINT64: return convert_from<To, uint64_t>(raw, n, swap, out);
    default: return false;
  }
}

bool convert(Class cls, uint32_t type, const unsigned char* raw, std::size_t n, bool swap, unsigned char* out) {
  switch (cls) {
    case Class::Double: return convert_to<double>(type, raw, n, swap, out);
    case Class::Single: return convert_to<float>(type, raw, n, swap, out);
    case Class::Int8: return convert_to<int8_t>(type, raw, n, swap, out);
    case Class::UInt8: return convert_to<uint8_t>(type, raw, n, swap, out);
    case Class::Int16: return convert_to<int16_t>(type, raw, n, swap, out);
    case Class::UInt16: return convert_to<uint16_t>(type, raw, n, swap, out);
    case Class::Int32: return convert_to<int32_t>(type, raw, n, swap, out);
    case Class::UInt32: return convert_to<uint32_t>(type, raw, n, swap, out);
    case Class::Int64: return convert_to<int64_t>(type, raw, n, swap, out);
    case Class::UInt64: return convert_to<uint64_t>(type, raw, n, swap, out);
    default: return false;
  }
}

// Strict UTF-8 to UTF-16 code units (a character beyond U+FFFF as a surrogate pair); false
// for anything that is not well-formed UTF-8. `characters` counts the characters.
bool utf8_to_units(const unsigned char* s, std::size_t n, std::vector<uint16_t>& out, std::size_t& characters) {
  for (std::size_t i = 0; i < n; ++characters) {
    const unsigned c = s[i];
    uint32_t cp;
    std::size_t len;
    if (c < 0x80) cp = c, len = 1;
    else if (c >= 0xC2 && c < 0xE0) cp = c & 0x1F, len = 2;
    else if (c >= 0xE0 && c < 0xF0) cp = c & 0x0F, len = 3;
    else if (c >= 0xF0 && c < 0xF5) cp = c & 0x07, len = 4;
    else return false;
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp < 0xE000))
      return false;
    put_code_point(cp, out);
    i += len;
  }
  return true;
}

// Names of the element types in messages.
std::string type_name(uint32_t type) {
  static const char* const names[] = {nullptr,  "int8",  "uint8",  "int16", "uint16", "int32",
                                      "uint32", "single", nullptr, "double", nullptr,  nullptr,
                                      "int64",  "uint64", "array", "compressed array", "UTF-8", "UTF-16", "UTF-32"};
  // The table is indexed by type number; its null entries are numbers without a name here, and
  // those fall through to the numeric text.
  if (type < std::size(names) && names[type] != nullptr) return names[type];
  return "unknown type " + std::to_string(type);
}

std::string element_name(uint32_t type) {
  if (type == miMATRIX) return "an array";
  if (type == miCOMPRESSED) return "a compressed array";
  return "an element of type " + type_name(type);
}

// ---- elements --------------------------------------------------------------------------------

struct Element {
  uint32_t type = 0;
  uint32_t nbytes = 0;
  uint64_t off = 0;  // where the data start (not for a small element)
  // A small element keeps up to 4 bytes of data inside its own 8-byte tag; they are then in
  // inline_data and `off` is not set.
  bool small = false;
  unsigned char inline_data[4] = {};
};

// What one variable may still take (values, names and arrays).
struct Budget {
  std::size_t left;
  std::size_t limit;  // what it started with
  uint64_t bytes;     // the variable's bytes (inflated) it was made for
  // What a variable of `bytes` bytes (inflated) may take.
  static Budget for_bytes(uint64_t bytes) {
    const uint64_t scaled = kBaseVariableBytes + kBytesPerFileByte * std::min<uint64_t>(bytes, kMaxVariableBytes);
    const std::size_t limit = static_cast<std::size_t>(std::min<uint64_t>(scaled, kMaxVariableBytes));
    return {limit, limit, bytes};
  }
  // Why `what` does not fit.
  std::string refusal(const char* what) const {
    if (limit == kMaxVariableBytes)
      return std::string(what) + " would take more than " + std::to_string(kMaxVariableBytes >> 20) +
             " MiB, the most one variable may take here";
    return std::string(what) + " would take more than the " + std::to_string(limit) + " bytes that a variable of " +
           std::to_string(bytes) + " bytes may take here";
  }
};

// Where a value stands in its variable: a chain of links from the value up to the variable,
// rendered as a path ("rtP.parameters(2).values") only when a message needs it.
struct Link {
  const Link* parent = nullptr;
  const Array* container = nullptr;  // the struct or cell holding the value; null for the variable
  std::size_t index = 0;             // the value's slot in container->elements
  const Array* variable = nullptr;   // the variable itself (for its name), at the root
};

std::string path_of(const Link* link) {
  std::vector<const Link*> chain;
  for (const Link* l = link; l != nullptr; l = l->parent) chain.push_back(l);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Link& l = **it;
    if (l.container == nullptr) {
      if (l.variable != nullptr) path += shown_name(l.variable->name);
    } else if (l.container->cls == Class::Cell) {
      path += "{" + std::to_string(l.index + 1) + "}";
    } else {
      const std::size_t nf = l.container->fields.size();
      if (l.container->numel() > 1) path += "(" + std::to_string(l.index / nf + 1) + ")";
      path += "." + shown_name(l.container->fields[l.index % nf]);
    }
  }
  return path;
}

class Parser {
 public:
  // The source and the budget are held by reference and must outlive the parser. Nested arrays go
  // through the same parser, so they draw on one budget.
  Parser(const Source& src, bool swap, Budget& budget) : src_(src), swap_(swap), budget_(budget) {}

  uint32_t u32(const unsigned char* p) const {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return swap_ ? swapped(v) : v;
  }

  // The element at pos, which must lie within [pos, end); pos moves past it and, when
  // padded, past the padding to the next multiple of 8 (which may be missing at end).
  bool next(uint64_t& pos, uint64_t end, Element& e, bool padded = true) const {
    // An exhausted range is not an error here: the caller decides whether a missing element is
    // allowed.
    if (pos >= end) return false;
    if (end - pos < 8) overflow("a tag", 8, end - pos, end);
    unsigned char tag[8];
    src_.read(pos, tag, 8);
    const uint32_t w0 = u32(tag), w1 = u32(tag + 4);
    // In the small form the upper half of the first word holds the byte count, and in the long
    // form it is zero. 0x00040005 thus means type 5 with 4 bytes, stored in the second half of the
    // tag.
    if ((w0 >> 16) != 0) {
      e.small = true;
      e.type = w0 & 0xFFFF;
      e.nbytes = w0 >> 16;
      if (e.nbytes > 4) bad("a small element claims " + std::to_string(e.nbytes) + " bytes (at most 4)");
      std::memcpy(e.inline_data, tag + 4, 4);
      pos += 8;
      return true;
    }
    e.small = false;
    e.type = w0;
    e.nbytes = w1;
    e.off = pos + 8;
    // Compares with what is left, so that every element handed out lies inside its container. Code
    // that allocates e.nbytes afterwards is therefore bounded by the size of the source.
    if (e.nbytes > end - e.off) overflow(element_name(e.type), e.nbytes, end - e.off, end);
    // Five bytes of data advance by 8. The clamp to `end` accepts a last element whose padding is
    // absent and keeps pos <= end, on which the unsigned `end - pos` elsewhere depends.
    const uint64_t stop = e.off + (padded ? (uint64_t{e.nbytes} + 7) / 8 * 8 : e.nbytes);
    pos = std::min(stop, end);
    return true;
  }

  // `dst` must have room for e.nbytes bytes; callers size or check it first.
  void bytes(const Element& e, void* dst) const {
    if (e.small)
      std::memcpy(dst, e.inline_data, std::min<std::size_t>(e.nbytes, sizeof e.inline_data));
    else
      src_.read(e.off, dst, e.nbytes);
  }

  // Flags, dimensions and name of a variable whose content is [pos, end).
  void header(uint64_t& pos, uint64_t end, Array& a) {
    Element e;
    if (!next(pos, end, e)) bad("an array without array flags");
    if (e.type != miUINT32 || e.nbytes != 8) bad("array flags of type " + type_name(e.type) + " and " +
                                                 std::to_string(e.nbytes) + " bytes (expected 8 bytes of uint32)");
    unsigned char f[8];
    bytes(e, f);
    const uint32_t flags = u32(f);
    const unsigned cls = flags & 0xFF;
    if (cls < 1 || cls > 17) bad("an array of unknown class " + std::to_string(cls));
    a.cls = static_cast<Class>(cls);
    a.complex = (flags & kComplexFlag) != 0;
    a.logical = (flags & kLogicalFlag) != 0;
    // The flags mean nothing to a struct, a cell or an object: Octave and scipy read them as
    // they would read them without (values, text and sparse arrays keep them).
    if (!is_numeric(a.cls) && a.cls != Class::Char && a.cls != Class::Sparse) a.complex = a.logical = false;
    if (a.cls == Class::Opaque) {  // no dimensions: a name, then data of its own kind
      a.dims = {1, 1};
      name(pos, end, a);
      return;
    }
    if (!next(pos, end, e)) bad("an array without dimensions");
    if (e.type != miINT32 || e.nbytes % 4 != 0 || e.nbytes < 8 || e.nbytes > 4 * kMaxRank)
      bad("dimensions of type " + type_name(e.type) + " and " + std::to_string(e.nbytes) +
          " bytes (expected 2 to 32 int32 values)");
    unsigned char d[4 * kMaxRank];
    bytes(e, d);
    a.dims.assign(e.nbytes / 4, 0);
    uint64_t count = 1;
    for (std::size_t k = 0; k < a.dims.size(); ++k) {
      const int32_t v = static_cast<int32_t>(u32(d + 4 * k));
      if (v < 0) bad("a negative dimension (" + std::to_string(v) + ")");
      a.dims[k] = static_cast<std::size_t>(v);
      if (v != 0 && count > kMaxElements / static_cast<uint64_t>(v))
        fail(Fault::too_large, where() + "an array of more than " + std::to_string(kMaxElements) +
                                   " elements, the most one array may have here");
      count *= static_cast<uint64_t>(v);
    }
    name(pos, end, a);
  }

  // The values of an array whose header has been read; [pos, end) is the rest of it.
  void body(uint64_t pos, uint64_t end, int depth, Array& a) {
    switch (a.cls) {
      case Class::Sparse:
      case Class::Object:
      case Class::Function:
      case Class::Opaque: return;  // class and dimensions only: no loader takes these
      case Class::Char: chars(pos, end, a); break;
      case Class::Struct: structure(pos, end, depth, a); break;
      case Class::Cell: values_of(pos, end, depth, a, a.numel()); break;
      default: numeric(pos, end, a); break;
    }
    if (end - pos >= 8) bad("data after the values");
  }

  // A whole array: the content of a miMATRIX element, [off, end), standing where `self`
  // says (the variable itself for a variable).
  void matrix(uint64_t off, uint64_t end, int depth, Array& a, const Link& self) {
    const Link* outer = std::exchange(link_, &self);
    if (depth > kMaxDepth)
      fail(Fault::too_large, where() + "structs and cells nested deeper than " + std::to_string(kMaxDepth) +
                                 " levels, the deepest read here");
    uint64_t pos = off;
    header(pos, end, a);
    body(pos, end, depth, a);
    link_ = outer;
  }

 private:
  std::string where() const {
    const std::string path = path_of(link_);
    return path.empty() ? std::string() : "in '" + path + "', ";
  }
  [[noreturn]] void bad(const std::string& what) const { fail(Fault::malformed, where() + what); }
  [[noreturn]] void overflow(const std::string& what, uint64_t claimed, uint64_t left, uint64_t end) const {
    const std::string text = what + " claims " + std::to_string(claimed) + " bytes where " + std::to_string(left) +
                             " remain";
    if (src_.is_file() && end == src_.size()) fail(Fault::truncated, where() + text);
    bad(text);
  }
  void take(uint64_t n, const char* what) {
    if (n > budget_.left) fail(Fault::too_large, where() + budget_.refusal(what));
    budget_.left -= static_cast<std::size_t>(n);
  }

  void name(uint64_t& pos, uint64_t end, Array& a) {
    Element e;
    if (!next(pos, end, e)) bad("an array without a name");
    if (e.type != miINT8 && e.type != miUINT8 && e.type != miUTF8)
      bad("a name stored as " + type_name(e.type) + ", not as text");
    if (e.nbytes > kMaxNameBytes)
      fail(Fault::too_large, where() + "a name of " + std::to_string(e.nbytes) + " bytes, longer than the " +
                                 std::to_string(kMaxNameBytes) + " a name may have here");
    a.name.assign(e.nbytes, '\0');
    bytes(e, a.name.data());
    if (a.name.find('\0') != std::string::npos) bad("a name with a NUL character");
  }

  void numeric(uint64_t& pos, uint64_t end, Array& a) {
    if (a.logical && a.cls != Class::UInt8) bad(std::string("logical values of class ") + class_name(a.cls));
    const std::size_t n = a.numel();
    read_values(pos, end, a.cls, n, a.data, "values");
    // Real and imaginary parts are two consecutive elements; the first call leaves `pos` at the
    // second. Each is checked against the same count and charged separately.
    if (a.complex) read_values(pos, end, a.cls, n, a.imag, "imaginary parts");
  }

  void read_values(uint64_t& pos, uint64_t end, Class cls, std::size_t n, std::vector<unsigned char>& out,
                   const char* what) {
    Element e;
    if (!next(pos, end, e)) {
      if (n == 0) return;
      bad(std::string("no ") + what + " for " + std::to_string(n) + " elements");
    }
    const std::size_t ts = type_size(e.type);
    if (!is_numeric_type(e.type)) bad(std::string(what) + " stored as " + type_name(e.type));
    if (e.nbytes % ts != 0 || e.nbytes / ts != n)
      bad(std::to_string(n) + " elements declared, " + std::to_string(e.nbytes / ts) + " " + what + " stored");
    const std::size_t es = element_size(cls);
    take(uint64_t{n} * es, "the values");
    out.resize(n * es);
    if (n == 0) return;
    if (e.type == storage_type(cls) && !swap_) {
      bytes(e, out.data());
      return;
    }
    std::vector<unsigned char> raw(e.nbytes);
    bytes(e, raw.data());
    if (!convert(cls, e.type, raw.data(), n, swap_, out.data()))
      bad(std::string(what) + " that are not values of class " + class_name(cls));
  }

  // Text, as UTF-16 code units. Its declared length counts code units (MATLAB, Octave) or
  // characters (scipy, which counts a character beyond U+FFFF as one).
  void chars(uint64_t& pos, uint64_t end, Array& a) {
    if (a.complex || a.logical) bad("text marked complex or logical");
    const std::size_t n = a.numel();
    Element e;
    if (!next(pos, end, e)) {
      if (n == 0) return;
      bad("no characters for " + std::to_string(n) + " elements");
    }
    take(e.nbytes, "the text");
    std::vector<unsigned char> raw(e.nbytes);
    bytes(e, raw.data());
    std::vector<uint16_t> units;
    units.reserve(std::min(n, raw.size()));
    std::size_t characters = 0;
    switch (e.type) {
      case miUINT16:
      case miUTF16: {
        if (raw.size() % 2 != 0) bad("text of an odd number of bytes in UTF-16");
        for (std::size_t i = 0; i < raw.size() / 2; ++i) {
          uint16_t u;
          std::memcpy(&u, raw.data() + 2 * i, 2);
          units.push_back(swap_ ? swapped(u) : u);
        }
        characters = characters_of(reinterpret_cast<const unsigned char*>(units.data()), units.size());
        break;
      }
      case miUINT8:
      case miINT8:
        units.assign(raw.begin(), raw.end());
        characters = units.size();
        break;
      case miUTF8:
        if (!utf8_to_units(raw.data(), raw.size(), units, characters)) bad("text that is not valid UTF-8");
        break;
      case miUTF32:
      case miUINT32:
        if (raw.size() % 4 != 0) bad("text of a broken number of bytes in UTF-32");
        for (std::size_t i = 0; i < raw.size() / 4; ++i, ++characters) {
          const uint32_t c = u32(raw.data() + 4 * i);
          if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) bad("text that is not valid UTF-32");
          put_code_point(c, units);
        }
        break;
      default: bad("text stored as " + type_name(e.type));
    }
    if (units.size() != n && characters != n)
      bad(std::to_string(n) + " characters declared, " + std::to_string(characters) + " stored" +
          (units.size() != characters ? " (" + std::to_string(units.size()) + " UTF-16 code units)" : ""));
    take(uint64_t{units.size()} * 2, "the text");
    a.data.resize(units.size() * 2);
    if (!units.empty()) std::memcpy(a.data.data(), units.data(), units.size() * 2);
  }

  void structure(uint64_t& pos, uint64_t end, int depth, Array& a) {
    Element e;
    if (!next(pos, end, e) || e.type != miINT32 || e.nbytes != 4) bad("a struct without its field-name length");
    unsigned char l[4];
    bytes(e, l);
    const int32_t len = static_cast<int32_t>(u32(l));
    if (!next(pos, end, e)) bad("a struct without field names");
    if (e.type != miINT8 && e.type != miUINT8 && e.type != miUTF8)
      bad("field names stored as " + type_name(e.type) + ", not as text");
    if (len <= 0) bad("a field-name length of " + std::to_string(len));
    // Each name stands in len bytes, ended by a NUL unless it fills them.
    if (static_cast<std::size_t>(len) > kMaxNameBytes + 1)
      fail(Fault::too_large, where() + "field names of up to " + std::to_string(len - 1) + " bytes, longer than the " +
                                 std::to_string(kMaxNameBytes) + " a name may have here");
    if (e.nbytes % static_cast<uint32_t>(len) != 0)
      bad(std::to_string(e.nbytes) + " bytes of field names, not a whole number of names of " + std::to_string(len) +
          " bytes");
    take(e.nbytes, "the field names");
    std::vector<char> raw(e.nbytes);
    bytes(e, raw.data());
    const std::size_t nf = e.nbytes / static_cast<uint32_t>(len);
    std::set<std::string_view> seen;
    a.fields.reserve(nf);
    for (std::size_t f = 0; f < nf; ++f) {
      const char* s = raw.data() + f * static_cast<std::size_t>(len);
      std::string name(s, strnlen(s, static_cast<std::size_t>(len)));
      if (name.empty()) bad("an empty field name");
      a.fields.push_back(std::move(name));
    }
    for (const std::string& f : a.fields)
      if (!seen.insert(f).second) bad("two fields named '" + shown_name(f) + "'");
    values_of(pos, end, depth, a, a.numel() * nf);
  }

  // count arrays, each a miMATRIX element: the values of a struct or a cell.
  void values_of(uint64_t& pos, uint64_t end, int depth, Array& a, uint64_t count) {
    if (count > (end - pos) / 8)
      bad(std::to_string(count) + " values declared, room for at most " + std::to_string((end - pos) / 8));
    take(count * sizeof(Array), "the values");
    a.elements.resize(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < a.elements.size(); ++k) {
      Element e;
      if (!next(pos, end, e)) bad("a missing value");
      if (e.type != miMATRIX || e.small) bad("a value stored as " + type_name(e.type) + ", not as an array");
      if (e.nbytes == 0) continue;  // an empty element: []
      const Link link{link_, &a, k, nullptr};
      matrix(e.off, e.off + e.nbytes, depth + 1, a.elements[k], link);
    }
  }

  const Source& src_;
  bool swap_;
  Budget& budget_;
  const Link* link_ = nullptr;
};

// ---- compressed variables --------------------------------------------------------------------

// The inflated bytes of a compressed element, in order.
class Inflater {
 public:
  Inflater(const Source& src, const Element& e) : src_(src), e_(e), in_(std::min<std::size_t>(e.nbytes, 1 << 16)) {
    if (inflateInit(&z_) != Z_OK) fail(Fault::too_large, "out of memory: the decompressor could not start");
  }
  ~Inflater() { inflateEnd(&z_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Up to n more bytes into out; fewer only where the stream ends (ended()) or its data run
  // out before its end (cut()).
  std::size_t next(unsigned char* out, std::size_t n) {
    std::size_t produced = 0;
    while (produced < n && !ended_ && !cut_) {
      if (z_.avail_in == 0 && fed_ < e_.nbytes) {
        const std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(in_.size(), e_.nbytes - fed_));
        src_.read(e_.off + fed_, in_.data(), k);
        fed_ += k;
        z_.next_in = in_.data();
        z_.avail_in = static_cast<uInt>(k);
      }
      z_.next_out = out + produced;
      z_.avail_out = static_cast<uInt>(std::min<std::size_t>(n - produced, std::numeric_limits<uInt>::max()));
      const uInt before = z_.avail_out;
      const int rc = inflate(&z_, Z_NO_FLUSH);
      produced += before - z_.avail_out;
      if (rc == Z_STREAM_END) ended_ = true;
      else if (rc == Z_BUF_ERROR && z_.avail_in == 0 && fed_ == e_.nbytes) cut_ = true;
      else if (rc == Z_MEM_ERROR) fail(Fault::too_large, "out of memory while inflating a variable");
      else if (rc != Z_OK && rc != Z_BUF_ERROR) fail(Fault::malformed, "the compressed data of a variable are damaged");
    }
    return produced;
  }
  bool ended() const { return ended_; }
  bool cut() const { return cut_; }

 private:
  const Source& src_;
  Element e_;
  std::vector<unsigned char> in_;
  z_stream z_{};
  uint64_t fed_ = 0;
  bool ended_ = false;
  bool cut_ = false;
};

// The first bytes (up to limit) that a compressed element inflates to: a look at its head.
std::vector<unsigned char> inflated_head(const Source& src, const Element& e, std::size_t limit) {
  Inflater inf(src, e);
  std::vector<unsigned char> head(limit);
  head.resize(inf.next(head.data(), head.size()));
  return head;
}

// How many bytes a compressed element inflates to; the whole stream is checked (and nothing
// of it kept). Refused beyond kMaxVariableBytes.
uint64_t inflated_size(const Source& src, const Element& e) {
  Inflater inf(src, e);
  std::vector<unsigned char> scratch(1 << 16);
  uint64_t total = 0;
  while (!inf.ended()) {
    total += inf.next(scratch.data(), scratch.size());
    if (total > kMaxVariableBytes)
      fail(Fault::too_large, "a compressed variable inflates to more than " + std::to_string(kMaxVariableBytes >> 20) +
                                 " MiB, the most one variable may take here");
    if (inf.cut()) fail(Fault::malformed, "the compressed data of a variable end too early");
  }
  return total;
}

// A compressed variable as the bytes it inflates to (size: inflated_size()), inflated as they
// are read through a window: reads go forward only (as the parser reads), so that only the
// window is ever held.
class InflatingSource final : public Source {
 public:
  InflatingSource(const Source& src, const Element& e, uint64_t size)
      : Source(size, false), inf_(src, e), window_(std::size_t{1} << 16) {}
  void read(uint64_t off, void* dst, std::size_t n) const override {
    if (off < begin_) fail(Fault::malformed, "a compressed variable read backwards");  // the parser never does
    auto* out = static_cast<unsigned char*>(dst);
    while (n > 0) {
      if (off >= begin_ + held_) {
        begin_ += held_;
        held_ = 0;
        if (off == begin_ && n >= window_.size()) {  // a large read: straight into place
          const std::size_t got = inf_.next(out, n);
          begin_ += got;
          if (got != n) fail(Fault::malformed, "the compressed data of a variable end too early");
          return;
        }
        held_ = inf_.next(window_.data(), window_.size());
        if (held_ == 0) fail(Fault::malformed, "the compressed data of a variable end too early");
        continue;
      }
      const std::size_t at = static_cast<std::size_t>(off - begin_);
      const std::size_t k = std::min(n, held_ - at);
      std::memcpy(out, window_.data() + at, k);
      out += k;
      off += k;
      n -= k;
    }
  }

 private:
  mutable Inflater inf_;
  mutable std::vector<unsigned char> window_;
  mutable uint64_t begin_ = 0;     // offset of the window's first byte
  mutable std::size_t held_ = 0;  // bytes in the window
};

// ---- the file --------------------------------------------------------------------------------

// Whether the bytes begin as a level-4 MAT-file: a matrix header (type digits MOPT, rows,
// columns, imaginary flag, name length) whose NUL-ended name lies within the file. The type
// word tells the byte order, as scipy takes it: below 5000 read little-endian, else big-endian.
bool is_version4(const Source& src) {
  if (src.size() < 20) return false;
  unsigned char h[20];
  src.read(0, h, 20);
  const bool big = (uint32_t{h[3]} << 24 | uint32_t{h[2]} << 16 | uint32_t{h[1]} << 8 | h[0]) >= 5000;
  uint32_t w[5];
  for (int k = 0; k < 5; ++k) {
    const unsigned char* b = h + 4 * k;
    w[k] = big ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
               : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
  }
  const uint32_t type = w[0];
  const bool digits = type < 5000 && (type / 100) % 10 == 0 && (type / 10) % 10 <= 5 && type % 10 <= 2;
  if (!digits || w[1] > 0x7FFFFFFF || w[2] > 0x7FFFFFFF || w[3] > 1 || w[4] == 0 || w[4] > src.size() - 20)
    return false;
  unsigned char last;
  src.read(20 + w[4] - 1, &last, 1);
  return last == 0;
}

// Where a variable stands: its element in the file, and whether that is compressed.
struct Found {
  Element e;
  bool compressed = false;
};

// The variable in found, read whole.
Array read_found(const Source& src, bool swap, const Found& found) {
  Array a;
  const Link root{nullptr, nullptr, 0, &a};
  const Element& e = found.e;
  if (!found.compressed) {
    Budget budget = Budget::for_bytes(e.nbytes);
    Parser(src, swap, budget).matrix(e.off, e.off + e.nbytes, 0, a, root);
    return a;
  }
  const uint64_t size = inflated_size(src, e);
  InflatingSource inflated(src, e, size);
  Budget budget = Budget::for_bytes(size);
  Parser p(inflated, swap, budget);
  uint64_t q = 0;
  Element inner;
  if (!p.next(q, size, inner, false) || inner.type != miMATRIX || inner.small)
    fail(Fault::malformed, "a compressed variable that holds no array");
  p.matrix(inner.off, inner.off + inner.nbytes, 0, a, root);
  return a;
}

Status read_source(const Source& src, std::string_view name, Array& out) {
  try {
    if (src.size() == 0) fail(Fault::not_mat, "an empty file");
    unsigned char h[128] = {};
    src.read(0, h, static_cast<std::size_t>(std::min<uint64_t>(src.size(), 128)));
    // A level-5 header begins with text; a level-4 file with a matrix header, whose type
    // word has zero bytes (the test scipy makes).
    if (std::memchr(h, 0, std::min<uint64_t>(src.size(), 4)) != nullptr)
      fail(is_version4(src) ? Fault::version4 : Fault::not_mat, "");
    if (src.size() < 128) fail(Fault::not_mat, "");
    bool file_little;
    if (h[126] == 'I' && h[127] == 'M')
      file_little = true;
    else if (h[126] == 'M' && h[127] == 'I')
      file_little = false;
    else
      fail(Fault::not_mat, "");
    const bool swap = file_little != (std::endian::native == std::endian::little);
    uint16_t version;
    std::memcpy(&version, h + 124, 2);
    if (swap) version = swapped(version);
    if (version == 0x0200) fail(Fault::hdf5, "");
    if (version != 0x0100) fail(Fault::not_mat, "unknown version " + std::to_string(version));

    // The headers of all variables: the last one of the name asked for is the one read.
    std::string wanted(name);
    bool first = name.empty();
    Found found;
    bool have = false;
    Budget unused = Budget::for_bytes(0);
    Parser p(src, swap, unused);  // headers only: nothing is held
    uint64_t pos = 128;
    Element e;
    while (p.next(pos, src.size(), e, false)) {
      if (e.small) fail(Fault::malformed, "an element of type " + type_name(e.type) + " where a variable should stand");
      Array a;
      if (e.type == miMATRIX) {
        pos = std::min(src.size(), e.off + (uint64_t{e.nbytes} + 7) / 8 * 8);
        if (e.nbytes == 0) continue;
        uint64_t q = e.off;
        p.header(q, e.off + e.nbytes, a);
      } else if (e.type == miCOMPRESSED) {
        // Of a compressed variable only the head is inflated, for its name.
        const std::vector<unsigned char> head = inflated_head(src, e, kHeaderPeek);
        if (head.size() < 8)
          fail(Fault::malformed, "a compressed variable of " + std::to_string(head.size()) + " bytes");
        const uint32_t type = p.u32(head.data()), nbytes = p.u32(head.data() + 4);
        if (type != miMATRIX)
          fail(Fault::malformed, "a compressed element of type " + type_name(type) + ", not an array");
        if (nbytes == 0) continue;
        MemorySource hs(head.data(), head.size(), false);
        Parser hp(hs, swap, unused);
        uint64_t q = 8;
        hp.header(q, std::min<uint64_t>(head.size(), uint64_t{8} + nbytes), a);
      } else {
        fail(Fault::malformed, "an element of type " + type_name(e.type) + " where a variable should stand");
      }
      if (first) wanted = a.name, first = false;
      if (a.name == wanted) found = {e, e.type == miCOMPRESSED}, have = true;
    }
    if (!have) fail(Fault::no_variable, std::string(name));
    out = read_found(src, swap, found);
    return {};
  } catch (const Failure& f) {
    return {f.fault, f.detail};
  } catch (const std::bad_alloc&) {
    return {Fault::too_large, "out of memory"};
  }
}

}  // namespace

Status read_variable(std::span<const unsigned char> bytes, std::string_view name, Array& out) {
  // Marked as a file because the bytes stand for a whole one; data that stop early are then
  // reported as truncated.
  MemorySource src(bytes.data(), bytes.size(), true);
  return read_source(src, name, out);
}

Status read_variable(const std::filesystem::path& file, std::string_view name, Array& out) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO, which the type
  // check below then refuses.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // ENOTDIR, a path that leads through something that is not a folder, counts as a missing file
    // as well.
    if (err == ENOENT || err == ENOTDIR) return {Fault::missing, ""};
    return {Fault::unreadable, std::strerror(err)};
  }
  struct stat st {};
  Status status;
  // Asks about the open descriptor, not the path, so the type and size belong to the very file
  // that is read, even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0)
    status = {Fault::unreadable, std::strerror(errno)};
  else if (S_ISDIR(st.st_mode))
    status = {Fault::folder, ""};
  else if (!S_ISREG(st.st_mode))
    status = {Fault::unreadable, "not a regular file"};
  else
    status = read_source(FileSource(fd, static_cast<uint64_t>(st.st_size)), name, out);
  ::close(fd);
  return status;
}

}  // namespace matfile
