#include "program_helpers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::atomic<int> g_counter{0};

}  // namespace

TempDir::TempDir() {
  path_ = std::filesystem::temp_directory_path() /
          ("marovin_test_" + std::to_string(::getpid()) + "_" + std::to_string(g_counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, double interruptAfter) {
  TempDir io;
  const std::string outFile = (io / "stdout").string(), errFile = (io / "stderr").string();
  std::vector<std::string> storage = {program};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  ProcessResult r;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  if (interruptAfter > 0.0) {
    ::usleep(static_cast<useconds_t>(interruptAfter * 1e6));
    ::kill(pid, SIGINT);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = slurp(outFile);
  r.err = slurp(errFile);
  return r;
}

ProcessResult run_marovin(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                          double interruptAfter) {
  return run_process(MAROVIN_EXE, args, cwd, interruptAfter);
}

namespace {
ProcessResult mat_tool(const std::vector<std::string>& args) {
  std::vector<std::string> a = {MAT_TOOL};
  a.insert(a.end(), args.begin(), args.end());
  return run_process(PYTHON_EXE, a, std::filesystem::current_path());
}
}  // namespace

nlohmann::json mat_summary(const std::filesystem::path& file) {
  const ProcessResult r = mat_tool({"summary", file.string()});
  if (r.status != 0) throw std::runtime_error("mat_tool summary failed: " + r.err);
  return nlohmann::json::parse(r.out);
}

ProcessResult mat_edit_params(const std::filesystem::path& in, const std::filesystem::path& out,
                              const nlohmann::json& edits) {
  return mat_tool({"edit-params", in.string(), out.string(), edits.dump()});
}

ProcessResult mat_solver_opts(const std::filesystem::path& out, const nlohmann::json& fields) {
  return mat_tool({"solver-opts", out.string(), fields.dump()});
}
