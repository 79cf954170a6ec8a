// The writer, and the replacement of a file by a complete, checked one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "format.h"
#include "matfile/matfile.h"

namespace matfile {
namespace {

using namespace format;

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void put(const void* data, std::size_t n) = 0;
  void zeros(std::size_t n) {
    static const unsigned char z[8] = {};
    put(z, n);
  }
  void u32(uint32_t v) { put(&v, 4); }
};

class VectorSink final : public Sink {
 public:
  explicit VectorSink(std::vector<unsigned char>& out) : out_(out) {}
  void put(const void* data, std::size_t n) override {
    const auto* p = static_cast<const unsigned char*>(data);
    out_.insert(out_.end(), p, p + n);
  }

 private:
  std::vector<unsigned char>& out_;
};

// Buffered writes to a file descriptor; the first failure is kept and ends the writing.
class FdSink final : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) { buffer_.reserve(kBuffer); }
  void put(const void* data, std::size_t n) override {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0 && error_ == 0) {
      const std::size_t k = std::min(n, kBuffer - buffer_.size());
      buffer_.insert(buffer_.end(), p, p + k);
      p += k;
      n -= k;
      if (buffer_.size() == kBuffer) flush();
    }
  }
  void flush() {
    const unsigned char* p = buffer_.data();
    std::size_t n = buffer_.size();
    while (n > 0 && error_ == 0) {
      const ssize_t w = ::write(fd_, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error_ = w < 0 ? errno : ENOSPC;
        break;
      }
      p += w;
      n -= static_cast<std::size_t>(w);
      written_ += static_cast<uint64_t>(w);
    }
    buffer_.clear();
  }
  int error() const { return error_; }
  uint64_t written() const { return written_; }

 private:
  static constexpr std::size_t kBuffer = std::size_t{1} << 18;
  int fd_;
  int error_ = 0;
  uint64_t written_ = 0;
  std::vector<unsigned char> buffer_;
};

uint64_t pad8(uint64_t n) { return (n + 7) / 8 * 8; }

// Bytes of a data element of n bytes (small format for 1 to 4 bytes).
uint64_t element_bytes(uint64_t n) { return n >= 1 && n <= 4 ? 8 : 8 + pad8(n); }

void put_element(Sink& s, uint32_t type, const void* data, uint32_t n) {
  if (n >= 1 && n <= 4) {
    s.u32((n << 16) | type);
    s.put(data, n);
    s.zeros(4 - n);
    return;
  }
  s.u32(type);
  s.u32(n);
  if (n > 0) s.put(data, n);
  s.zeros(static_cast<std::size_t>(pad8(n) - n));
}

[[noreturn]] void too_large(const Array& a) {
  throw std::length_error("the variable '" + shown_name(a.name) +
                          "' is too large for a MAT-file (4 GiB in one variable)");
}

void check_name(std::string_view name) {
  if (name.size() > kMaxNameBytes)
    throw std::length_error("the name '" + shown_name(name) + "' is longer than the " + std::to_string(kMaxNameBytes) +
                            " bytes a MAT-file name may have here");
}

// UTF-16 code units of a char array.
std::size_t units_of(const Array& a) { return a.data.size() / 2; }

void check(const Array& a, int depth) {
  if (a.dims.size() < 2) throw std::logic_error("matfile: an array needs at least two dimensions");
  for (std::size_t d : a.dims)
    if (d > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) too_large(a);
  if (depth > kMaxDepth)
    throw std::length_error("structs and cells nested deeper than " + std::to_string(kMaxDepth) +
                            " levels, the deepest read here");
  check_name(a.name);
  if (a.logical && a.cls != Class::UInt8) throw std::logic_error("matfile: logical arrays are uint8");
  const std::size_t n = a.numel();
  if (a.cls == Class::Struct) {
    if (a.elements.size() != n * a.fields.size()) throw std::logic_error("matfile: struct values do not match");
    for (const std::string& f : a.fields) check_name(f);
  } else if (a.cls == Class::Cell) {
    if (a.elements.size() != n) throw std::logic_error("matfile: cell values do not match");
  } else if (a.cls == Class::Char) {
    if (a.data.size() % 2 != 0 || a.complex || (units_of(a) != n && characters_of(a.data.data(), units_of(a)) != n))
      throw std::logic_error("matfile: text does not match the dimensions");
  } else if (is_numeric(a.cls)) {
    if (a.data.size() != n * element_size(a.cls) || (a.complex && a.imag.size() != a.data.size()))
      throw std::logic_error("matfile: values do not match the dimensions");
  } else {
    throw std::logic_error(std::string("matfile: arrays of class ") + class_name(a.cls) + " are not written");
  }
}

std::size_t name_length(const Array& a) {
  std::size_t len = 0;
  for (const std::string& f : a.fields) len = std::max(len, f.size());
  return len + 1;
}

// Text of ASCII characters only (written one byte a character).
bool is_ascii(const Array& a) {
  for (std::size_t i = 0; i < units_of(a); ++i) {
    uint16_t u;
    std::memcpy(&u, a.data.data() + 2 * i, 2);
    if (u >= 0x80) return false;
  }
  return true;
}

// Bytes of the content of a miMATRIX element (after its tag).
uint64_t matrix_bytes(const Array& a, int depth) {
  check(a, depth);
  uint64_t n = 16 + 8 + pad8(4 * a.dims.size()) + element_bytes(a.name.size());
  if (a.cls == Class::Struct) n += 8 + element_bytes(name_length(a) * a.fields.size());
  if (a.cls == Class::Struct || a.cls == Class::Cell) {
    for (const Array& v : a.elements) n += 8 + matrix_bytes(v, depth + 1);
  } else if (a.cls == Class::Char && is_ascii(a)) {
    n += element_bytes(a.numel());
  } else {
    n += element_bytes(a.data.size());
    if (a.complex) n += element_bytes(a.imag.size());
  }
  if (n > std::numeric_limits<uint32_t>::max()) too_large(a);
  return n;
}

void put_matrix(Sink& s, const Array& a, int depth) {
  s.u32(miMATRIX);
  s.u32(static_cast<uint32_t>(matrix_bytes(a, depth)));
  const uint32_t flags[2] = {static_cast<uint32_t>(a.cls) | (a.logical ? kLogicalFlag : 0u) |
                                 (a.complex ? kComplexFlag : 0u),
                             0};
  put_element(s, miUINT32, flags, 8);
  std::vector<int32_t> dims(a.dims.begin(), a.dims.end());
  put_element(s, miINT32, dims.data(), static_cast<uint32_t>(4 * dims.size()));
  put_element(s, miINT8, a.name.data(), static_cast<uint32_t>(a.name.size()));
  if (a.cls == Class::Struct) {
    const int32_t len = static_cast<int32_t>(name_length(a));
    put_element(s, miINT32, &len, 4);
    std::vector<char> names(static_cast<std::size_t>(len) * a.fields.size(), '\0');
    for (std::size_t f = 0; f < a.fields.size(); ++f)
      std::memcpy(names.data() + f * static_cast<std::size_t>(len), a.fields[f].data(), a.fields[f].size());
    put_element(s, miINT8, names.data(), static_cast<uint32_t>(names.size()));
  }
  if (a.cls == Class::Struct || a.cls == Class::Cell) {
    for (const Array& v : a.elements) put_matrix(s, v, depth + 1);
    return;
  }
  if (a.cls == Class::Char && is_ascii(a)) {  // one byte a character, as UTF-8
    std::vector<unsigned char> bytes(a.numel());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      uint16_t u;
      std::memcpy(&u, a.data.data() + 2 * i, 2);
      bytes[i] = static_cast<unsigned char>(u);
    }
    put_element(s, miUTF8, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return;
  }
  // Text whose dimensions count characters (a surrogate pair as one) as UTF-16, which readers
  // decode to characters; other text as its code units.
  const uint32_t type = a.logical ? miUINT8 : a.counts_characters() ? miUTF16 : storage_type(a.cls);
  put_element(s, type, a.data.data(), static_cast<uint32_t>(a.data.size()));
  if (a.complex) put_element(s, type, a.imag.data(), static_cast<uint32_t>(a.imag.size()));
}

void put_header(Sink& s) {
  char text[116];
  std::memset(text, ' ', sizeof text);
  const char id[] = "MATLAB 5.0 MAT-file, written by the heatpump models' platform";
  std::memcpy(text, id, sizeof id - 1);
  s.put(text, sizeof text);
  s.zeros(8);  // no subsystem data
  const uint16_t version = 0x0100, endian = ('M' << 8) | 'I';
  s.put(&version, 2);
  s.put(&endian, 2);
}

uint64_t file_bytes(std::span<const Array* const> variables) {
  uint64_t n = 128;
  for (const Array* v : variables) n += 8 + matrix_bytes(*v, 0);
  return n;
}

// SIGXFSZ ignored while a file is written, so that a file-size limit shows as a failed write.
class QuietFileSizeLimit {
 public:
  QuietFileSizeLimit() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    active_ = ::sigaction(SIGXFSZ, &ignore, &saved_) == 0;
  }
  ~QuietFileSizeLimit() {
    if (active_) ::sigaction(SIGXFSZ, &saved_, nullptr);
  }

 private:
  struct sigaction saved_ {};
  bool active_ = false;
};

unsigned creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

}  // namespace

std::vector<unsigned char> encode(std::span<const Array* const> variables) {
  std::vector<unsigned char> out;
  out.reserve(static_cast<std::size_t>(file_bytes(variables)));
  VectorSink s(out);
  put_header(s);
  for (const Array* v : variables) put_matrix(s, *v, 0);
  return out;
}

ReplacementFile::~ReplacementFile() { discard(); }

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    temp_ = std::exchange(other.temp_, {});
    fd_ = std::exchange(other.fd_, -1);
    mode_ = other.mode_;
  }
  return *this;
}

void ReplacementFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

std::string ReplacementFile::open(const std::filesystem::path& target) {
  discard();
  std::error_code ec;
  std::filesystem::path real = target;
  // A link is followed: the file it names is the one replaced.
  if (std::filesystem::is_symlink(target, ec)) {
    std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
    if (!ec) real = resolved;
  }
  struct stat st {};
  if (::stat(real.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    mode_ = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode_ = creation_mode();
  } else {
    return std::strerror(errno);
  }
  std::filesystem::path dir = real.parent_path();
  if (dir.empty()) dir = ".";
  std::string temp = (dir / (real.filename().string() + ".partial-XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  (void)::fchmod(fd, static_cast<mode_t>(mode_));
  fd_ = fd;
  temp_ = temp;
  target_ = real;
  return {};
}

std::string ReplacementFile::commit(std::span<const Array* const> variables) {
  if (fd_ < 0) return "the file is not open";
  uint64_t total = 0;
  try {
    total = file_bytes(variables);
  } catch (const std::length_error& e) {
    discard();
    return e.what();
  }
  int err = 0;
  {
    QuietFileSizeLimit quiet;
    FdSink sink(fd_);
    put_header(sink);
    for (const Array* v : variables) put_matrix(sink, *v, 0);
    sink.flush();
    err = sink.error();
    if (err == 0 && sink.written() != total) err = EIO;
  }
  if (err == 0 && ::fsync(fd_) != 0) err = errno;
  struct stat st {};
  if (err == 0 && ::fstat(fd_, &st) != 0) err = errno;
  if (err == 0 && static_cast<uint64_t>(st.st_size) != total) {
    const std::string why = "the file holds " + std::to_string(st.st_size) + " of the " + std::to_string(total) +
                            " bytes written";
    discard();
    return why;
  }
  if (err == 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) err = errno;
  }
  if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    discard();
    return std::strerror(err);
  }
  temp_.clear();
  return {};
}

std::string write_file(const std::filesystem::path& target, std::span<const Array* const> variables) {
  ReplacementFile file;
  std::string err = file.open(target);
  if (err.empty()) err = file.commit(variables);
  return err;
}

}  // namespace matfile
