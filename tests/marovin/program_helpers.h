// Running the built Marovin program and the scipy reader as subprocesses (no shell).
#pragma once

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

// How a program is run: a signal after some seconds, limits of the largest file it may write
// and of its address space (bytes; 0 = none).
struct ProcessOptions {
  double signalAfter = 0.0;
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
