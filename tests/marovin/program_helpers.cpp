/*
 * Runs programs as child processes and hands back their exit status and captured output, and lets
 * tests look at signals, folders and MAT-files. The runs of the program under test and of the
 * Python tool all end in the run_process that takes ProcessOptions: it forks, sets up the child,
 * may signal it, waits for it, and only then reads what it wrote. The signal checks read /proc, so
 * they need Linux.
 */
#include "program_helpers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Tells apart the directories of one process; the process id in the name tells apart those of
// processes running at once.
std::atomic<int> g_counter{0};

}  // namespace

TempDir::TempDir() {
  path_ = std::filesystem::temp_directory_path() /
          ("marovin_test_" + std::to_string(::getpid()) + "_" + std::to_string(g_counter++));
  // An earlier process with the same id may have left a directory of this name, whose files would
  // otherwise show up here.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing; a filesystem error thrown from
  // a destructor would end the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, double interruptAfter) {
  ProcessOptions options;
  options.signalAfter = interruptAfter;
  return run_process(program, args, cwd, options);
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, const ProcessOptions& options) {
  TempDir io;
  // Files instead of pipes: the child can write a lot without blocking while the parent sits in
  // waitpid.
  const std::string outFile = (io / "stdout").string(), errFile = (io / "stderr").string();
  std::vector<std::string> storage = {program};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of storage, so it must be complete before this loop and
  // stay unchanged until the fork.
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + program);
  if (pid == 0) {
    // From here on the child must never return into the test's code: each failure leaves by _exit,
    // which also skips exit handlers and the flushing of buffers copied from the parent.
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
    // Limits as a full disk or a small machine would set them; SIGXFSZ as it comes by default.
    ::signal(SIGXFSZ, SIG_DFL);
    // Set after the fork, so the limits bind the child and not the tests. This one also covers the
    // two capture files.
    if (options.fileSizeLimit > 0) {
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    if (options.addressSpaceLimit > 0) {
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
    }
    ::execve(program.c_str(), argv.data(), environ);
    ::_exit(127);
  }
  ProcessResult r;
  if (options.signalWhenHandled || options.signalAfter > 0.0) {
    // False when the child ended, or the wait ran out, before a SIGINT handler was seen; then no
    // signal is sent. A delay counts from the end of this wait.
    const bool running = !options.signalWhenHandled || wait_until_handled(pid, SIGINT);
    if (options.signalAfter > 0.0) ::usleep(static_cast<useconds_t>(options.signalAfter * 1e6));
    if (running) ::kill(pid, options.signal);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // As a shell reports it: a child killed by SIGINT (2) gives 130. A child that could not be set
  // up or executed gives 127.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = slurp(outFile);
  r.err = slurp(errFile);
  return r;
}

ProcessResult run_marovin(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                          double interruptAfter) {
  return run_process(MAROVIN_EXE, args, cwd, interruptAfter);
}

ProcessResult run_marovin(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                          const ProcessOptions& options) {
  return run_process(MAROVIN_EXE, args, cwd, options);
}

namespace {
// A signal mask of /proc/PID/status ("SigCgt", "SigIgn"); false when the process has ended.
bool signal_mask(pid_t pid, const std::string& field, unsigned long long& mask) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool alive = false, found = false;
  while (std::getline(in, line)) {
    // A child that has ended but was not waited for still has its status file, so the state must
    // be checked as well.
    if (line.rfind("State:", 0) == 0) alive = line.find('Z') == std::string::npos && line.find("X (dead)") == std::string::npos;
    if (line.rfind(field + ":", 0) == 0) {
      mask = std::stoull(line.substr(field.size() + 1), nullptr, 16);
      found = true;
    }
  }
  return alive && found;
}
}  // namespace

bool wait_until_handled(pid_t pid, int signal) {
  for (int tries = 0; tries < 60000; ++tries) {
    unsigned long long caught = 0;
    if (!signal_mask(pid, "SigCgt", caught)) return false;
    // Signal n is bit n - 1: for SIGINT (2) the mask is 0x2.
    if (caught & (1ull << (signal - 1))) return true;
    ::usleep(1000);
  }
  return false;
}

bool ignores(pid_t pid, int signal) {
  unsigned long long ignored = 0;
  return signal_mask(pid, "SigIgn", ignored) && (ignored & (1ull << (signal - 1))) != 0;
}

std::string file_bytes(const std::filesystem::path& file) { return slurp(file); }

std::vector<std::string> folder_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no specified order; sorting lets callers compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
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
  // The JSON travels as a single argument with no shell between, so it needs no quoting.
  return mat_tool({"edit-params", in.string(), out.string(), edits.dump()});
}

ProcessResult mat_solver_opts(const std::filesystem::path& out, const nlohmann::json& fields) {
  return mat_tool({"solver-opts", out.string(), fields.dump()});
}
