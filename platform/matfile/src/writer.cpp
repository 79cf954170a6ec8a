// The writer, and the replacement of a file by a complete, checked one.
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "format.h"
#include "matfile/matfile.h"
#include "matfile/system_calls.h"

namespace matfile {
namespace {

using namespace format;

// Encoding is written once against this interface: put_header and put_matrix push bytes in file
// order, and a sink either collects them in memory or sends them to a descriptor. Nothing can be
// taken back or patched, so each size must be known before the bytes it describes.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void put(const void* data, std::size_t n) = 0;
  // n may be at most 8, the length of z. The callers stay within that: padding needs 0 to 7 bytes
  // and the header field exactly 8.
  void zeros(std::size_t n) {
    static const unsigned char z[8] = {};
    put(z, n);
  }
  // The value goes out in the machine's own byte order; the marker at the end of the header is
  // what lets a reader recognise that order.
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
  // The buffer gets its full capacity here, so filling it in put does not allocate again.
  explicit FdSink(int fd) : fd_(fd) { buffer_.reserve(kBuffer); }
  // Copies into the buffer and flushes each time it is full: 300000 bytes put into an empty sink
  // write 262144 and leave 37856 waiting. What waits is written only by an explicit flush, as
  // there is no destructor that does it. After a failure the loop stops, and later calls do
  // nothing, so callers need to check error() only once at the end.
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
  // A write may take only part of the bytes, so the loop moves on by what was accepted, and
  // written_ counts just that. The buffer is emptied even after a failure; the rest is then
  // dropped, which is why error() must be read before the file is used.
  void flush() {
    const unsigned char* p = buffer_.data();
    std::size_t n = buffer_.size();
    while (n > 0 && error_ == 0) {
      const ssize_t w = system_calls().write(fd_, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // A write that takes nothing sets no errno. Treating it as a full disk gives a reason to
        // report and keeps the loop from spinning forever.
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

// Rounds up to a multiple of 8, the alignment of data elements: 0 stays 0, 1 becomes 8, 8 stays 8,
// 9 becomes 16.
uint64_t pad8(uint64_t n) { return (n + 7) / 8 * 8; }

// Bytes of a data element of n bytes (small format for 1 to 4 bytes).
uint64_t element_bytes(uint64_t n) { return n >= 1 && n <= 4 ? 8 : 8 + pad8(n); }

using Pieces = std::span<const std::span<const unsigned char>>;

// A data element whose bytes are the pieces, in order (n bytes in all).
void put_element(Sink& s, uint32_t type, Pieces pieces, uint32_t n) {
  if (n >= 1 && n <= 4) {
    unsigned char small[4] = {};
    std::size_t at = 0;
    for (const auto& p : pieces) {
      std::memcpy(small + at, p.data(), p.size());
      at += p.size();
    }
    // In the small format one word holds the size in its upper half and the type in its lower
    // half, and the data fills the next four bytes: 3 bytes of type 1 give 0x00030001. An empty
    // element does not come here; it is a full tag with size 0 and no data.
    s.u32((n << 16) | type);
    s.put(small, 4);
    return;
  }
  s.u32(type);
  s.u32(n);
  for (const auto& p : pieces)
    if (!p.empty()) s.put(p.data(), p.size());
  s.zeros(static_cast<std::size_t>(pad8(n) - n));
}

void put_element(Sink& s, uint32_t type, const void* data, uint32_t n) {
  const std::span<const unsigned char> whole(static_cast<const unsigned char*>(data), n);
  put_element(s, type, Pieces(&whole, 1), n);
}

// Bytes of the values of a numeric or char array, held or in pieces.
std::size_t value_bytes(const Array& a) {
  // Pieces take precedence over data; check has made sure that an array does not hold both.
  if (a.pieces.empty()) return a.data.size();
  std::size_t n = 0;
  for (const auto& p : a.pieces) n += p.size();
  return n;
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

// Guards everything that is later computed from an array, and is run by matrix_bytes before any
// size is used. Limits of the format throw std::length_error, which replace turns into an error
// text; contradictions inside the array throw a plain std::logic_error, which replace lets through
// to the caller.
void check(const Array& a, int depth) {
  if (a.dims.size() < 2) throw std::logic_error("matfile: an array needs at least two dimensions");
  // Dimensions are stored as signed 32-bit numbers, so a larger one would be cut in put_matrix.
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
    if (!a.pieces.empty()) throw std::logic_error("matfile: values in pieces are those of a real numeric array alone");
    // The dimensions may count either UTF-16 units or characters. A single surrogate pair is 4
    // bytes and 2 units, so both 1x2 and 1x1 are accepted for it; put_matrix picks the stored type
    // accordingly.
    if (a.data.size() % 2 != 0 || a.complex || (units_of(a) != n && characters_of(a.data.data(), units_of(a)) != n))
      throw std::logic_error("matfile: text does not match the dimensions");
  } else if (is_numeric(a.cls)) {
    if (!a.pieces.empty() && (a.complex || !a.data.empty()))
      throw std::logic_error("matfile: values in pieces are those of a real numeric array alone");
    if (value_bytes(a) != n * element_size(a.cls) || (a.complex && a.imag.size() != a.data.size()))
      throw std::logic_error("matfile: values do not match the dimensions");
  } else {
    throw std::logic_error(std::string("matfile: arrays of class ") + class_name(a.cls) + " are not written");
  }
}

// The width of one slot in the table of field names: the longest name plus its closing NUL. Fields
// "a" and "bcd" give 4, and a struct without fields gives 1.
std::size_t name_length(const Array& a) {
  std::size_t len = 0;
  for (const std::string& f : a.fields) len = std::max(len, f.size());
  return len + 1;
}

// Text of ASCII characters only (written one byte a character).
bool is_ascii(const Array& a) {
  for (std::size_t i = 0; i < units_of(a); ++i) {
    uint16_t u;
    // The bytes are copied out rather than read through a uint16_t pointer, as a byte buffer
    // promises no alignment for that type.
    std::memcpy(&u, a.data.data() + 2 * i, 2);
    if (u >= 0x80) return false;
  }
  return true;
}

// Bytes of the content of a miMATRIX element (after its tag).
uint64_t matrix_bytes(const Array& a, int depth) {
  check(a, depth);
  // The 16 are the flags element, an 8-byte tag and 8 bytes of data. The dimensions have an 8-byte
  // tag and padded data: three of them are 12 bytes, padded to 16. There are at least two, so they
  // never fit the small format.
  uint64_t n = 16 + 8 + pad8(4 * a.dims.size()) + element_bytes(a.name.size());
  // The 8 are the slot width, a 4-byte number in the small format. The names follow as one block:
  // two fields of width 4 make 8 bytes, 16 with the tag.
  if (a.cls == Class::Struct) n += 8 + element_bytes(name_length(a) * a.fields.size());
  if (a.cls == Class::Struct || a.cls == Class::Cell) {
    for (const Array& v : a.elements) n += 8 + matrix_bytes(v, depth + 1);
  } else if (a.cls == Class::Char && is_ascii(a)) {
    n += element_bytes(a.numel());
  } else {
    n += element_bytes(value_bytes(a));
    if (a.complex) n += element_bytes(a.imag.size());
  }
  // The size field of a tag has 32 bits. Since a parent's size includes its children, this also
  // bounds every element inside, which makes the narrowing casts in put_matrix lossless.
  if (n > std::numeric_limits<uint32_t>::max()) too_large(a);
  return n;
}

// The tag needs the size of the whole content before any of it is written, so matrix_bytes
// measures the array first. Nested values are measured again when their own turn comes, once for
// each level above them.
void put_matrix(Sink& s, const Array& a, int depth) {
  s.u32(miMATRIX);
  s.u32(static_cast<uint32_t>(matrix_bytes(a, depth)));
  // The class sits in the low bits of the first word with the flags above it. The second word has
  // a use only for sparse arrays and stays zero.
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
    // Filling the block with NULs first both ends and pads every name, since only the characters
    // themselves are copied into the slots.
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
  if (!a.pieces.empty()) {
    put_element(s, type, a.pieces, static_cast<uint32_t>(value_bytes(a)));
    return;
  }
  put_element(s, type, a.data.data(), static_cast<uint32_t>(a.data.size()));
  if (a.complex) put_element(s, type, a.imag.data(), static_cast<uint32_t>(a.imag.size()));
}

void put_header(Sink& s) {
  // The header is 128 bytes, the amount file_bytes starts from: 116 of text, 8 of zeros, 2 of
  // version and 2 of byte-order marker. The text is padded with spaces and carries no closing NUL.
  char text[116];
  std::memset(text, ' ', sizeof text);
  const char id[] = "MATLAB 5.0 MAT-file, written by the heatpump models' platform";
  std::memcpy(text, id, sizeof id - 1);
  s.put(text, sizeof text);
  s.zeros(8);  // no subsystem data
  // Written as a number, the marker appears in the file as "IM" on a little-endian machine and as
  // "MI" on a big-endian one, which tells a reader whether to swap bytes.
  const uint16_t version = 0x0100, endian = ('M' << 8) | 'I';
  s.put(&version, 2);
  s.put(&endian, 2);
}

// The exact size of the finished file. encode reserves it, and replace compares it with what was
// written and with what the file then holds.
uint64_t file_bytes(std::span<const Array* const> variables) {
  uint64_t n = 128;
  for (const Array* v : variables) n += 8 + matrix_bytes(*v, 0);
  return n;
}

// SIGXFSZ ignored while a file is written, so that a file-size limit shows as a failed write.
class QuietFileSizeLimit {
 public:
  // By default this signal ends the process. Ignored, it leaves write to fail with EFBIG, which
  // FdSink keeps as its error. The previous handling is saved and put back by the destructor, but
  // only if the change succeeded.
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

// The mode a newly created file would normally get: a mask of 022 gives 0644. It has to be worked
// out because mkostemp creates its file with 0600. The mask can be read only by setting it, so it
// is put back at once.
unsigned creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

std::string reason(int err) { return std::strerror(err); }

// The file a target names: links followed, chains too (a relative link from its own
// folder), also to a file that is not there yet, as the shell's ">" does. `found` tells
// whether the file is there, `st` is then its status.
std::string follow_links(std::filesystem::path& file, bool& found, struct stat& st) {
  for (int hops = 0;; ++hops) {
    if (::lstat(file.c_str(), &st) != 0) {
      found = false;
      // A missing file is a valid target, so ENOENT returns no error; `file` then holds the last
      // name reached, which is where the new file belongs.
      return errno == ENOENT ? std::string() : reason(errno);
    }
    found = true;
    if (!S_ISLNK(st.st_mode)) break;
    // Up to 40 links are followed and one more is an error, so links that point at each other end
    // here instead of looping.
    if (hops == 40) return reason(ELOOP);
    char link[PATH_MAX];
    const ssize_t n = ::readlink(file.c_str(), link, sizeof link);
    if (n < 0) return reason(errno);
    // readlink cuts silently and adds no NUL. A completely filled buffer may therefore hold only
    // part of the link, and is refused.
    if (static_cast<std::size_t>(n) == sizeof link) return reason(ENAMETOOLONG);
    const std::filesystem::path to(std::string(link, static_cast<std::size_t>(n)));
    // A link /a/b/x to ../c.mat becomes /a/b/../c.mat. The dots are left for the system to
    // resolve, as removing them textually could go wrong when b is itself a link.
    file = to.is_absolute() ? to : file.parent_path() / to;
  }
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  return {};
}

std::filesystem::path folder_of(const std::filesystem::path& file) {
  // A bare name such as c.mat has an empty parent path, which the system calls would reject; its
  // folder is the current one.
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// TARGET.partial-XXXXXX beside the target, its stem shortened (on a character boundary)
// where the whole would be longer than the folder's longest name.
std::string temporary_name(const std::filesystem::path& file) {
  static constexpr char kSuffix[] = ".partial-XXXXXX";
  constexpr std::size_t kSuffixBytes = sizeof kSuffix - 1;
  long longest = ::pathconf(folder_of(file).c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = NAME_MAX;
  // The suffix has 15 bytes, so a limit of 255 leaves 240 for the stem. If a two-byte character
  // covers bytes 239 and 240, byte 240 is a continuation byte, the cut moves back to 239 and the
  // character is dropped whole.
  const std::size_t room =
      static_cast<std::size_t>(longest) > kSuffixBytes ? static_cast<std::size_t>(longest) - kSuffixBytes : 1;
  std::string stem = file.filename().string();
  if (stem.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return (file.parent_path() / (stem + kSuffix)).string();
}

// Whether this process may rename over another user's file in a sticky folder.
bool may_replace_others_files() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  // This version of the call spreads the capabilities over 32-bit words: the division picks the
  // word and the remainder the bit. If the call fails, being root is taken as the answer instead.
  return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

// Whether a file is mounted over the target (its mount differs from its folder's).
bool is_mount_point(const std::filesystem::path& file) {
  struct statx f {}, d {};
  if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &f) != 0 ||
      ::statx(AT_FDCWD, folder_of(file).c_str(), 0, STATX_MNT_ID, &d) != 0)
    return false;
  // A kernel that does not report mount ids leaves the bit out of the mask. The answer is then
  // false, and a mounted target shows up only when rename fails.
  if (!(f.stx_mask & STATX_MNT_ID) || !(d.stx_mask & STATX_MNT_ID)) return false;
  return f.stx_mnt_id != d.stx_mnt_id;
}

// Whether a file can be made in the folder, found with a file that has no name (where the
// filesystem has them) or one removed at once: the probe leaves nothing behind.
std::string probe_folder(const std::filesystem::path& file) {
  const SystemCalls& sys = system_calls();
  int fd = sys.open(folder_of(file).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    sys.close(fd);
    return {};
  }
  // These three codes mean that nameless files are not available here, so a named one is tried.
  // Any other, such as EACCES or EROFS, is already the answer about the folder.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return reason(errno);
  // Keeps an interrupt from ending the process between creating the probe file and unlinking it,
  // which would leave it in the folder.
  HeldSignals held;
  std::string name = temporary_name(file);
  fd = sys.mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return reason(errno);
  sys.close(fd);
  sys.unlink(name.c_str());
  return {};
}

void add_warning(std::string& warning, const std::string& clause) {
  if (!warning.empty()) warning += "; ";
  warning += clause;
}

// Gives the new file the owner and group of the one it replaces, as text editors do: the
// owner and group, else the group alone; what the system refuses becomes a warning.
void keep_owner(int fd, const struct stat& was, std::string& warning) {
  const SystemCalls& sys = system_calls();
  struct stat now {};
  // If the status cannot be read, both ids are set to a value that differs from real ones, so the
  // change of owner is still attempted.
  if (sys.fstat(fd, &now) != 0) now.st_uid = now.st_gid = static_cast<uid_t>(-1);
  const bool owner = now.st_uid != was.st_uid, group = now.st_gid != was.st_gid;
  if (!owner && !group) return;
  if (sys.fchown(fd, was.st_uid, was.st_gid) == 0) return;
  // Saved now because the second fchown may overwrite errno, and the warning should give the
  // reason the first one failed.
  const int err = errno;
  const std::string uid = std::to_string(was.st_uid), gid = std::to_string(was.st_gid);
  // Giving a file away usually needs privileges, while a change to one of the user's own groups
  // does not. An id of -1 leaves the owner as it is.
  if (owner && group && sys.fchown(fd, static_cast<uid_t>(-1), was.st_gid) == 0) {
    add_warning(warning, "its owner (user " + uid + ") could not be kept: " + reason(err));
    return;
  }
  add_warning(warning, owner && group ? "its owner and group (" + uid + ":" + gid + ") could not be kept: " + reason(err)
                       : owner        ? "its owner (user " + uid + ") could not be kept: " + reason(err)
                                      : "its group (group " + gid + ") could not be kept: " + reason(err));
}

bool unsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

// Copies the extended attributes of the replaced file where the filesystems have them.
void keep_attributes(const std::filesystem::path& file, int fd, std::string& warning) {
  std::vector<char> names;
  ssize_t n = ::listxattr(file.c_str(), nullptr, 0);
  // The list may grow between asking for its size and reading it; ERANGE reports that, and the
  // size is asked for again, at most four times.
  for (int tries = 0; n > 0 && tries < 4; ++tries) {
    names.resize(static_cast<std::size_t>(n));
    n = ::listxattr(file.c_str(), names.data(), names.size());
    if (n >= 0 || errno != ERANGE) break;
    n = ::listxattr(file.c_str(), nullptr, 0);
  }
  if (n < 0) {
    if (!unsupported(errno)) add_warning(warning, "its extended attributes could not be read: " + reason(errno));
    return;
  }
  names.resize(static_cast<std::size_t>(n));
  std::vector<char> value;
  // The list is a run of names that each end in NUL. For "user.a" and "user.bc", `at` goes 0, 7,
  // 15 and stops at the size of 15. A name that cannot be copied adds a warning and does not stop
  // the others.
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t size = ::getxattr(file.c_str(), name, nullptr, 0);
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size));
      size = ::getxattr(file.c_str(), name, value.data(), value.size());
    }
    if (size < 0 || system_calls().fsetxattr(fd, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
      if (!unsupported(errno))
        add_warning(warning, std::string("its extended attribute '") + name + "' could not be kept: " + reason(errno));
    }
  }
}

// Syncs the folder, so that the new name survives a power cut ("" where that is done, or
// where the filesystem has no such sync).
std::string sync_folder(const std::filesystem::path& file) {
  const SystemCalls& sys = system_calls();
  const int fd = sys.open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  // By now the rename has happened, so a folder that cannot be opened for reading is not reported
  // as a failure.
  if (fd < 0) return {};
  std::string err;
  if (sys.fsync(fd) != 0 && errno != EINVAL) err = reason(errno);
  sys.close(fd);
  return err;
}

// The temporary file of one replacement: removed, unless renamed, when it ends.
class Temporary {
 public:
  ~Temporary() { (void)remove(); }
  int fd = -1;
  std::string name;
  // Closes and removes the file: "" or why it could not be removed.
  std::string remove() {
    const SystemCalls& sys = system_calls();
    if (fd >= 0) sys.close(std::exchange(fd, -1));
    if (name.empty()) return {};
    const std::string file = std::exchange(name, {});
    if (sys.unlink(file.c_str()) == 0 || errno == ENOENT) return {};
    return "; the temporary file '" + file + "' could not be removed: " + reason(errno);
  }
};

// Writes a complete temporary file beside the target and renames it over the target, so other
// processes see either the old content or the new. The guards come before `temp` because locals
// are destroyed in reverse: the temporary file is gone before held signals are delivered.
Written replace(const std::filesystem::path& given, std::span<const Array* const> variables) {
  const SystemCalls& sys = system_calls();
  HeldSignals held;
  QuietFileSizeLimit quiet;
  Written w;
  Temporary temp;
  auto fail = [&](std::string why) {
    w.error = why + temp.remove();
    return w;
  };
  try {
    // Measured before anything is created, so arrays that are invalid or too large cause no file
    // to be made.
    const uint64_t total = file_bytes(variables);
    std::filesystem::path file = given;
    bool found = false;
    struct stat was {};
    if (std::string err = follow_links(file, found, was); !err.empty()) return fail(err);

    std::string name = temporary_name(file);
    const int fd = sys.mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return fail(reason(errno));
    temp.fd = fd;
    temp.name = name;
    if (found) {
      keep_owner(fd, was, w.warning);
      keep_attributes(file, fd, w.warning);
    }
    const unsigned mode = found ? was.st_mode & 07777u : creation_mode();
    // Done after owner and attributes, because a change of owner can clear the set-id bits and
    // setting an access-control attribute can change the permissions.
    if (sys.fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail(reason(errno));

    FdSink sink(fd);
    put_header(sink);
    for (const Array* v : variables) put_matrix(sink, *v, 0);
    sink.flush();
    if (sink.error() != 0) return fail(reason(sink.error()));
    if (sink.written() != total) return fail(reason(EIO));
    // Must come before the rename: otherwise a power cut could leave the target's name on a file
    // whose data never reached the disk.
    if (sys.fsync(fd) != 0) return fail(reason(errno));
    struct stat st {};
    if (sys.fstat(fd, &st) != 0) return fail(reason(errno));
    if (static_cast<uint64_t>(st.st_size) != total)
      return fail("the file holds " + std::to_string(st.st_size) + " of the " + std::to_string(total) +
                  " bytes written");
    // Given up before the call, since Linux releases the descriptor even when close reports an
    // error; a second close could hit a descriptor opened meanwhile by another thread.
    temp.fd = -1;
    if (sys.close(fd) != 0) return fail(reason(errno));
    if (sys.rename(name.c_str(), file.c_str()) != 0) {
      // The new file is complete and checked: it stays, and the error says where.
      w.error = reason(errno);
      w.kept = std::exchange(temp.name, {});
      return w;
    }
    // The name has moved to the target, so the destructor has nothing to remove. An error from the
    // folder sync below does not undo the replacement.
    temp.name.clear();
    if (std::string err = sync_folder(file); !err.empty())
      w.error = "the new file is in place, but its folder could not be synced to disk: " + err;
    return w;
  } catch (const std::length_error& e) {
    return fail(e.what());
  } catch (const std::bad_alloc&) {
    return fail(reason(ENOMEM));
  }
}

}  // namespace

SystemCalls& system_calls() {
  // The entries are matched to the members by position alone. The table is shared by the whole
  // process and returned by mutable reference, so a replaced entry affects all later calls made
  // through it.
  static SystemCalls calls = {
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      ::mkostemp,
      ::write,
      ::fsync,
      [](int fd, struct stat* st) { return ::fstat(fd, st); },
      ::fchown,
      ::fchmod,
      ::fsetxattr,
      ::close,
      ::rename,
      ::unlink,
  };
  return calls;
}

std::vector<unsigned char> encode(std::span<const Array* const> variables) {
  std::vector<unsigned char> out;
  // file_bytes validates the arrays as well as measuring them. Its exceptions reach the caller
  // here, whereas replace turns size errors into text.
  out.reserve(static_cast<std::size_t>(file_bytes(variables)));
  VectorSink s(out);
  put_header(s);
  for (const Array* v : variables) put_matrix(s, *v, 0);
  return out;
}

HeldSignals::HeldSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&held, sig);
  // The signals are blocked, not ignored: one that arrives meanwhile stays pending and is
  // delivered once the mask is restored. The mask belongs to the calling thread only.
  active_ = ::pthread_sigmask(SIG_BLOCK, &held, &saved_) == 0;
}

HeldSignals::~HeldSignals() {
  // Restores the earlier mask instead of unblocking the three signals, so an inner guard does not
  // release what an outer one or the caller still blocks.
  if (active_) ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

// Finds likely obstacles before the caller spends time on its results. It changes nothing at the
// target, and commit can still fail if conditions change in between.
std::string ReplacementFile::open(const std::filesystem::path& target) {
  discard();
  std::filesystem::path file = target;
  bool found = false;
  struct stat st {};
  if (std::string err = follow_links(file, found, st); !err.empty()) return err;
  if (std::string err = probe_folder(file); !err.empty()) return err;
  if (found) {
    struct stat folder {};
    // In a sticky folder only the owner of the file, the owner of the folder or a process with the
    // capability may replace a file. Creating one is still allowed there, so the probe above does
    // not notice.
    if (::stat(folder_of(file).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && st.st_uid != ::geteuid() &&
        folder.st_uid != ::geteuid() && !may_replace_others_files())
      return reason(EPERM) + std::string(" (another user's file, in a folder where only a file's owner may replace it)");
    if (is_mount_point(file)) return reason(EBUSY) + std::string(" (a file is mounted on it)");
  }
  // Set only after every check has passed. The path is kept as given, so replace follows the links
  // anew at commit time.
  target_ = target;
  return {};
}

Written ReplacementFile::commit(std::span<const Array* const> variables) {
  if (target_.empty()) return Written{"the file is not open", {}, {}};
  // Taking the target out makes each open good for one commit, whether it succeeds or fails.
  const std::filesystem::path target = std::exchange(target_, {});
  return replace(target, variables);
}

Written write_file(const std::filesystem::path& target, std::span<const Array* const> variables) {
  ReplacementFile file;
  if (std::string err = file.open(target); !err.empty()) return Written{err, {}, {}};
  return file.commit(variables);
}

}  // namespace matfile
