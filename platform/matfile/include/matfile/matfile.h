// Level-5 MAT-files: a strict reader, a writer, and the replacement of a file as a whole.
//
// Reading checks every tag, dimension and byte count against what the file holds before it
// allocates anything, caps the element counts and inflates a compressed variable only up to
// a bound, so that no file, of any content, makes a reader hold much more than its own size;
// it takes time in proportion to the file's size. Files of version 7.3 (HDF5) and of
// version 4 are refused. Writing goes to a temporary file beside the target, which is
// checked and only then renamed over the target: a failed write, a signal, a kill or a full
// disk leaves an earlier file as it was.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace matfile {

// Array classes as the format numbers them.
enum class Class : uint8_t {
  Cell = 1,
  Struct = 2,
  Object = 3,
  Char = 4,
  Sparse = 5,
  Double = 6,
  Single = 7,
  Int8 = 8,
  UInt8 = 9,
  Int16 = 10,
  UInt16 = 11,
  Int32 = 12,
  UInt32 = 13,
  Int64 = 14,
  UInt64 = 15,
  Function = 16,
  Opaque = 17,
};

// The ten numeric classes (Double .. UInt64).
bool is_numeric(Class c);
// Bytes per element of a numeric class, 2 for Char (UTF-16 code units), else 0.
std::size_t element_size(Class c);
// "double", "uint8", "char", "struct", ...; "logical" for a logical array.
const char* class_name(Class c, bool logical = false);

// The longest name (of a variable or a field) read or written.
inline constexpr std::size_t kMaxNameBytes = 4096;
// A name as messages show it: the first 63 characters of a longer one, then "...".
std::string shown_name(std::string_view name);

// One array. Numeric and logical arrays hold their values in `data` as the class's element
// type (host byte order), char arrays their UTF-16 code units. The dimensions of a char
// array count its code units, one per element, as MATLAB and Octave write them, or (as
// scipy writes them) its characters, a character beyond U+FFFF then being one element held
// as two units, a surrogate pair: such text holds more units than elements. A struct holds
// its field names and numel x fields values, element by element (all fields of element 0,
// then of element 1, ...); a cell holds numel values. Of a sparse array, an object, a
// function handle or an opaque value only the class, the dimensions (if it has any) and,
// for a sparse array, the logical and complex flags are read.
//
// A real numeric array to be written may leave `data` empty and name its values in `pieces`
// instead: spans of bytes held elsewhere, taken in order, which must outlive the array (so
// that a large block of values is written where it lies, without a copy). The reader never
// fills `pieces`.
struct Array {
  std::string name;
  Class cls = Class::Double;
  bool logical = false;
  bool complex = false;
  std::vector<std::size_t> dims{0, 0};
  std::vector<unsigned char> data;
  std::vector<unsigned char> imag;
  std::vector<std::span<const unsigned char>> pieces;
  std::vector<std::string> fields;
  std::vector<Array> elements;

  std::size_t numel() const;
  // Two dimensions, one of them 1, or no element at all.
  bool is_vector() const;
  // Of a char array: whether its dimensions count characters and it holds a character
  // beyond U+FFFF (more code units than elements).
  bool counts_characters() const;
  // "1x4", "0x0".
  std::string dims_text() const;
  // "double 1x4", "logical 1x38", "struct 1x3", "sparse logical 1x38".
  std::string describe() const;
  // Value of a field in a struct element; null when there is no such field (or element).
  const Array* field(std::string_view field_name, std::size_t element = 0) const;
  Array* field(std::string_view field_name, std::size_t element = 0);
};

// ---- builders (the values are copied) ------------------------------------------------------
Array make_double(std::size_t rows, std::size_t cols, const double* values);
Array make_numeric(Class cls, std::vector<std::size_t> dims, const void* values);
Array make_logical(std::size_t rows, std::size_t cols, const bool* values);
// A rows x cols double array whose values (column-major) are the pieces, not copied.
Array make_double_pieces(std::size_t rows, std::size_t cols, std::vector<std::span<const double>> pieces);
// A char row of ASCII or Latin-1 text ("" is a 0x0 char array).
Array make_char(std::string_view text);
Array make_char_units(std::vector<std::size_t> dims, const uint16_t* units);
// A struct array of the given dimensions and fields; every value starts as [] (0x0 double).
Array make_struct(std::vector<std::size_t> dims, std::vector<std::string> fields);
// Sets a field of a struct element (throws std::out_of_range for an unknown field or element).
void set_field(Array& s, std::string_view field_name, std::size_t element, Array value);

// ---- reading ------------------------------------------------------------------------------
enum class Fault {
  none,
  missing,      // no such file
  folder,       // a folder
  unreadable,   // could not be opened or read (detail: the system's reason)
  not_mat,      // not a MAT-file (text, another format)
  version4,     // a MAT-file of version 4 (level 4: numeric and text matrices only)
  hdf5,         // a MAT-file of version 7.3
  truncated,    // ends inside a variable
  malformed,    // a tag, size, class or name that the format does not allow
  too_large,    // beyond a limit of the reader (memory, elements, nesting, name length)
  no_variable,  // the variable asked for is not in the file
};

struct Status {
  Fault fault = Fault::none;
  std::string detail;
  bool ok() const { return fault == Fault::none; }
  // What is wrong, to follow the file's name: "not a MAT-file", "holds no variable 'x'",
  // "damaged: ...", ...
  std::string text() const;
};

// What a reader may hold for one variable (values, names and arrays together): 1 MiB and 24
// bytes for each byte the variable takes in the file (for a compressed variable, each byte
// it inflates to), and never more than kMaxVariableBytes. A compressed variable is inflated
// as it is read, so that its inflated bytes are not held besides its values; it may inflate
// to kMaxVariableBytes at most. (A struct of empty values is the most a byte of a
// well-formed file asks for: 8 bytes each.)
inline constexpr std::size_t kMaxVariableBytes = std::size_t{256} << 20;
inline constexpr std::size_t kBaseVariableBytes = std::size_t{1} << 20;
inline constexpr std::size_t kBytesPerFileByte = 24;
// The most elements of one array and the deepest nesting of structs and cells.
inline constexpr std::size_t kMaxElements = std::size_t{1} << 28;
inline constexpr int kMaxDepth = 32;

// Reads the variable `name` of a level-5 MAT-file into `out`: of several variables of that
// name (as `save -append` leaves them), the last one, as Octave and scipy load it. An empty
// name reads the variable that the first variable's name names (the first variable, or the
// last one of its name). The variable read is checked whole; of the others only the headers
// are read (of a compressed one, the head of what it inflates to).
Status read_variable(const std::filesystem::path& file, std::string_view name, Array& out);
// The same from bytes in memory (a whole file).
Status read_variable(std::span<const unsigned char> bytes, std::string_view name, Array& out);

// ---- writing ------------------------------------------------------------------------------
// The bytes of a level-5 MAT-file holding the named variables (uncompressed); throws
// std::length_error when a variable is too large for the format (4 GiB in one variable) or
// holds what a reader refuses to take (a name longer than kMaxNameBytes, structs and cells
// nested deeper than kMaxDepth).
std::vector<unsigned char> encode(std::span<const Array* const> variables);

// Holds back, for its lifetime, the signals that end a program from a terminal or from a
// service manager (SIGHUP, SIGINT, SIGTERM): one that comes meanwhile acts when the last
// holder ends. (Holders nest; the signal mask is the one of the calling thread.)
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t saved_{};
  bool active_ = false;
};

// What the replacement of a file came to.
struct Written {
  // "" once the target is replaced; else why it is not (or, after the rename, that the new
  // name may not survive a power cut).
  std::string error;
  // When only the rename over the target was refused: the complete, checked new file, kept
  // under this name beside the target.
  std::string kept;
  // "" or what of the replaced file the new one could not keep (its owner or group, an
  // extended attribute), one clause after another: "its owner (user 65534) could not be
  // kept: Operation not permitted".
  std::string warning;
  bool ok() const { return error.empty(); }
};

// A file that replaces its target only when it is complete. open() checks that the target
// can be replaced and makes nothing (its probe is a file without a name where the filesystem
// has them, so that not even a kill leaves one behind, else one removed at once): a folder,
// a file that is not a regular one, a folder that is missing or cannot be written, and a
// rename that is sure to be refused (another user's file in a folder where only a file's
// owner may replace it; a file mounted over the target) fail there. commit() makes the
// temporary file TARGET.partial-XXXXXX in the target's folder (the name's stem shortened to
// fit the folder's longest name), gives it the replaced file's owner and group (as far as
// the system allows: what it refuses is a warning), its extended attributes and its mode (a
// new file gets 0666 less the umask), writes the variables, checks every step, syncs,
// confirms the size, renames the file over the target and syncs the folder. A link is
// followed, chains too, also to a file that is not there yet: the link stays and the file it
// names is the one written. While commit() runs, SIGHUP, SIGINT and SIGTERM are held back
// (HeldSignals) and SIGXFSZ is ignored, so that a file-size limit shows as a failed write.
// On a failure the temporary file is removed (a removal that fails is part of the error)
// and the target is left as it was; when only the rename is refused, the complete file is
// kept and named in `kept`.
class ReplacementFile {
 public:
  // "" or the reason the target cannot be replaced ("it is a folder", "No such file or
  // directory", ...).
  std::string open(const std::filesystem::path& target);
  // The write, as above; the object is closed afterwards either way.
  Written commit(std::span<const Array* const> variables);
  bool is_open() const { return !target_.empty(); }
  void discard() { target_.clear(); }

 private:
  std::filesystem::path target_;
};

// open() and commit() in one.
Written write_file(const std::filesystem::path& target, std::span<const Array* const> variables);

}  // namespace matfile
