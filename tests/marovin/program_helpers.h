// Running the built Marovin program and the scipy reader as subprocesses (no shell).
#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

// Whether this build runs under AddressSanitizer (whose shadow memory an address-space limit
// does not fit).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

// How a program is run: a signal after some seconds (with signalWhenHandled, counted from the
// moment the program handles SIGINT: its run has begun), limits of the largest file it may
// write and of its address space (bytes; 0 = none).
struct ProcessOptions {
  double signalAfter = 0.0;
  bool signalWhenHandled = false;
  int signal = SIGINT;
  unsigned long fileSizeLimit = 0;
  unsigned long addressSpaceLimit = 0;
};

// Runs program with args in folder cwd; the arguments reach it as they are.  With
// interruptAfter > 0 the program gets SIGINT after that many seconds.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, double interruptAfter = 0.0);
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, const ProcessOptions& options);

// The Marovin program in cwd.
ProcessResult run_marovin(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                          double interruptAfter = 0.0);
ProcessResult run_marovin(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                          const ProcessOptions& options);

// Waits until the process handles the signal (its handler is installed); false when it ends
// first, or after a minute.
bool wait_until_handled(pid_t pid, int signal);
// Whether the process ignores the signal.
bool ignores(pid_t pid, int signal);

// The bytes of a file ("" when it cannot be read).
std::string file_bytes(const std::filesystem::path& file);
// The names in a folder, sorted.
std::vector<std::string> folder_names(const std::filesystem::path& dir);

// scipy's view of a MAT-file (see mat_tool.py summary); throws on failure.
nlohmann::json mat_summary(const std::filesystem::path& file);
// mat_tool.py edit-params / solver-opts; returns the tool's result.
ProcessResult mat_edit_params(const std::filesystem::path& in, const std::filesystem::path& out,
                              const nlohmann::json& edits);
ProcessResult mat_solver_opts(const std::filesystem::path& out, const nlohmann::json& fields);

// A fresh temporary folder, removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};
