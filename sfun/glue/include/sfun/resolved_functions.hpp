// The library functions the blocks' code was built against, as the charts list them in their
// resolved-functions information: the library files with their time stamps, and the 21 entries
// (rows) that the charts' lists are made of. A chart's list is a sequence of row numbers.
#pragma once

#include <cstdint>

namespace sfun {

// A library file and the time stamps of this build's installation (seconds since 1970). The
// high words are 0 throughout; mFileTimeLo is the stamp of the .m file that goes with a .p file.
struct LibraryFile {
  const char* path;
  uint32_t fileTimeLo;
  uint32_t mFileTimeLo;
};

// One resolved library function; the time words are those of its file.
struct ResolvedFunction {
  const char* context;       // calling library file ("!" subfunction), "" for the block's own code
  const char* name;
  const char* dominantType;  // "double" or "char"
  const LibraryFile* file;   // the file that implements it
};

inline constexpr int kResolvedFunctionRowCount = 21;

// Row r at index r - 1.
extern const ResolvedFunction kResolvedFunctionRows[kResolvedFunctionRowCount];

}  // namespace sfun
