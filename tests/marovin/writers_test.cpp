// The three writers of a file that is replaced whole (the results of a run, Marovin's
// --write-params, sfhost's eval --save-state) as users meet them: signals during the write,
// a closed terminal, memory running out, renames the system refuses, other users' files,
// links, the longest names and system calls that fail. Each writer runs in a child of this
// process, so that the table of system calls it makes, its user and its limits are its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli.h"
#include "matfile/matfile.h"
#include "matfile/system_calls.h"
#include "program_helpers.h"
#include "rsim/rsim.h"

namespace {

namespace fs = std::filesystem;

// Runs a table of cases against the writers that the cases list, one parameterised test for each
// pair. The test process makes the folders and the earlier file, lets the case prepare them, and
// forks; the child redirects its output, enters the writer's folder, applies the case's setup and
// calls the writer in-process. Meanwhile the parent may send signals; it then collects the exit
// status and output into Context::run and hands the context to the case's check. Setup runs after
// the fork, so a replaced system call, a lowered limit or a changed user never reaches the test
// process or later cases.
enum class Writer { results, params, state };

const char* writer_name(Writer w) {
  return w == Writer::results ? "Results" : w == Writer::params ? "WriteParams" : "SaveState";
}

// The variable each writer writes last: read whole, it shows that the file is complete.
const char* last_variable(Writer w) {
  return w == Writer::results ? "xFinal" : w == Writer::params ? "rtP" : "simState";
}

fs::path bin_dir() { return fs::path(MAROVIN_EXE).parent_path(); }

// A child's exit status that skips the case (the child says why on its error stream).
constexpr int kSkip = 77;

// Reads errno, so it has to follow the failed call directly. The text lands in the redirected
// stderr file, which the parent shows as the reason for skipping. _exit does not flush stdio,
// hence the explicit flush.
[[noreturn]] void skip_in_child(const char* why) {
  std::fprintf(stderr, "%s: %s", why, std::strerror(errno));
  std::fflush(stderr);
  ::_exit(kSkip);
}

// One case, with one writer: its folder and target, the earlier file, and what the run did.
struct Context {
  // The folder members are already initialised when this body runs. Copying the plug-in throws if
  // it has not been built, so the test looks for it before it constructs a Context for the state
  // writer.
  explicit Context(Writer w) : writer(w) {
    fs::create_directories(dir);
    fs::create_directories(side);
    // The host's model description and plug-in, where a writer that runs as another user
    // finds them too (the build may lie in a folder only its owner may enter).
    if (w == Writer::state) {
      // Creates host as well, which the plug-in copy below relies on.
      fs::create_directories(host / "models");
      fs::copy_file(bin_dir() / "models" / "Brennick.json", host / "models" / "Brennick.json");
      fs::copy_file(bin_dir() / "Brennick_sfun.mexa64", host / "Brennick_sfun.mexa64");
    }
  }
  Writer writer;
  // Must stay declared before dir, side and host: members are initialised in declaration order,
  // and those three are built from it.
  TempDir root;
  fs::path dir = root / "w";      // the writer's folder (its working folder)
  fs::path side = root / "side";  // the test's own files, outside the writer's folder
  fs::path host = root / "host";  // the host's files, for the sim-state writer
  // A name relative to dir: the child has changed into that folder, while the checks in the parent
  // join the two. A case's prepare may replace it.
  std::string target = "r.mat";   // as the writer is given it
  // Written to the target before prepare runs. A case that removes the target clears this too, so
  // that it keeps matching what was there before the write.
  std::string earlier = "an earlier file\n";
  bool attribute = false;  // whether the earlier file carries the attribute user.note
  ProcessResult run;
};

// An empty prepare, setup or meanwhile is passed over. The order is prepare, fork, setup, writer,
// with meanwhile running in the parent alongside the last two, and check after the child has
// ended.
struct Case {
  const char* name;
  std::vector<Writer> writers;
  // In this process, after the earlier file is made: "" or why the case cannot run here.
  std::function<std::string(Context&)> prepare;
  // The other two writers ignore these, so a case can list all three writers and still shorten the
  // run of the results writer.
  std::vector<std::string> args;  // of the results writer, before "-o TARGET"
  // In the child, before the writer.
  std::function<void(const Context&)> setup;
  // In this process, while the child runs.
  std::function<void(pid_t)> meanwhile;
  // Called without a test for emptiness, so every case has to supply it.
  std::function<void(const Context&)> check;
};

// Calls the programs' entry points directly instead of executing them, because a new program image
// would lose the entries that setup replaced in the table of system calls.
int write_here(const Context& c, const std::vector<std::string>& args) {
  if (c.writer == Writer::state) {
    const std::vector<std::string> a = {"sfhost", "eval", "Brennick", "2", "20", "5", "--save-state", c.target};
    std::vector<const char*> argv;
    for (const std::string& s : a) argv.push_back(s.c_str());
    return sfhost::run(static_cast<int>(argv.size()), argv.data(), std::cout, std::cerr,
                       simhost::Paths{c.host, c.host / "models"});
  }
  std::vector<std::string> a = {"Marovin"};
  if (c.writer == Writer::params) {
    a.insert(a.end(), {"--write-params", c.target});
  } else {
    a.insert(a.end(), args.begin(), args.end());
    a.insert(a.end(), {"-o", c.target});
  }
  // The pointers are gathered after the last insertion: growing the vector of strings could move
  // them and leave earlier pointers dangling.
  std::vector<char*> argv;
  for (std::string& s : a) argv.push_back(s.data());
  return rsim_main(static_cast<int>(argv.size()), argv.data(), rsim_model);
}

ProcessResult run_writer(const Context& c, const Case& k) {
  // The output files lie in side, so that the checks on the writer's folder do not find them
  // there.
  const std::string outFile = (c.side / "stdout").string(), errFile = (c.side / "stderr").string();
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Relative names in the arguments, such as keep.mat or the target, resolve in the writer's
    // folder from here on. Status 127 marks a child that never got as far as the writer.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(c.dir.c_str()) != 0) ::_exit(127);
    // Whatever happens, the child ends here: it never goes back into the test.
    int status = 126;
    // An exception that escaped would unwind into the test framework's copy in the child. Caught
    // here, it leaves status at 126, which no case accepts.
    try {
      // Runs after the redirection and the change of folder, so a skip reason reaches the parent
      // and setup can use relative names, as the bind mount does.
      if (k.setup) k.setup(c);
      status = write_here(c, k.args);
    } catch (const std::exception& e) {
      std::cerr << "the writer threw: " << e.what() << "\n";
    } catch (...) {
      std::cerr << "the writer threw\n";
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(status);
  }
  // The child may still be in its setup, so cases that send signals first wait for a handler to
  // appear. As the child has not been waited for yet, pid still refers to it even if it has
  // already ended.
  if (k.meanwhile) k.meanwhile(pid);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ProcessResult r;
  // Death by a signal is reported as a shell does it: SIGKILL, number 9, gives 137.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = file_bytes(outFile);
  r.err = file_bytes(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return r;
}

// ---- what a case finds afterwards ------------------------------------------------------------

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The file is a complete file of the writer (its last variable reads whole), not the earlier one.
void expect_complete(const Context& c, const fs::path& file) {
  matfile::Array v;
  const matfile::Status s = matfile::read_variable(file, last_variable(c.writer), v);
  EXPECT_TRUE(s.ok()) << file << ": " << s.text();
  // For a case that cleared the earlier text, this asks that the file is not empty.
  EXPECT_NE(file_bytes(file), c.earlier) << file;
}

// Compares inside EXPECT_TRUE, so a failure prints the message and not the bytes of a binary file.
void expect_earlier_kept(const Context& c) { EXPECT_TRUE(file_bytes(c.dir / c.target) == c.earlier) << "the target changed"; }

// Takes the names by value to sort them, so callers may list them in any order. An extra name,
// such as a temporary file left behind, fails the comparison as a missing one does.
void expect_only(const Context& c, std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  EXPECT_EQ(folder_names(c.dir), names);
}

// The one name in the folder besides the target.
std::string other_name(const Context& c) {
  // Gives the first name that differs from the target, or an empty string if there is none. Where
  // the name must be the sole other one, the case adds expect_only.
  for (const std::string& n : folder_names(c.dir))
    if (n != c.target) return n;
  return {};
}

// Returns -1 when the time variable cannot be read, so a check for more than 0 rows fails then
// too.
long logged_rows(const Context& c) {
  matfile::Array t;
  return matfile::read_variable(c.dir / c.target, "tout", t).ok() ? static_cast<long>(t.dims[0]) : -1;
}

// ---- what a case does -------------------------------------------------------------------------

void as_user(uid_t uid, gid_t gid, std::vector<gid_t> groups) {
  // The order matters: once setuid has given up root, the process may no longer change its groups.
  // An empty list drops all supplementary groups.
  if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
    skip_in_child("cannot switch to another user");
}

std::string needs_root() { return ::geteuid() == 0 ? "" : "only root can give a file to another user"; }

// A solver-options file (slvrOpts) in the writer's folder that keeps every row.
void keep_every_row(const Context& c, const char* format) {
  matfile::Array opts = matfile::make_struct({1, 1}, {"MaxDataPoints", "SaveFormat"});
  opts.name = "slvrOpts";
  const double zero = 0.0;
  matfile::set_field(opts, "MaxDataPoints", 0, matfile::make_double(1, 1, &zero));
  matfile::set_field(opts, "SaveFormat", 0, matfile::make_char(format));
  const matfile::Array* vars[] = {&opts};
  // ASSERT_EQ returns from the enclosing function without a value, so this helper is void and the
  // cases return prepare's string themselves.
  ASSERT_EQ(matfile::write_file(c.dir / "keep.mat", vars).error, "");
}

// Limits the address space to what the process holds now and 48 MiB more.
void little_memory(const Context&) {
  if (kAddressSanitizer) {
    std::fputs("an address-space limit does not fit the sanitizer's shadow memory", stderr);
    ::_exit(kSkip);
  }
  unsigned long pages = 0;
  // The first number in statm is the size of the whole address space, in pages. If it cannot be
  // read, pages is 0 and the case is skipped below.
  std::ifstream("/proc/self/statm") >> pages;
  // With pages of 4096 bytes, a process of 10000 pages gets 40960000 + 50331648 = 91291648 bytes.
  // Taking the current size as the base leaves the same headroom however large the test program
  // is.
  const rlim_t bytes = pages * static_cast<unsigned long>(::sysconf(_SC_PAGESIZE)) + (48ul << 20);
  const rlimit limit{bytes, bytes};
  if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) skip_in_child("cannot limit the address space");
}

void out_of_memory_check(const Context& c) {
  EXPECT_EQ(c.run.status, 1) << c.run.err;
  // rfind with position 0 can match at the start alone, so a result of 0 means that the text
  // begins with this prefix. The same form is used in other checks here.
  EXPECT_EQ(c.run.err.rfind("Error: out of memory (at t = ", 0), 0u) << c.run.err;
  EXPECT_FALSE(contains(c.run.err, "Error writing")) << c.run.err;
  expect_complete(c, c.dir / c.target);
  // Shows that the rows held when memory ran out were written, not just a well-formed file with
  // few of them.
  EXPECT_GT(logged_rows(c), 100000) << "the rows logged before memory ran out";
  expect_only(c, {c.target, "keep.mat"});
}

// The calls of a replacement, as bent entries saw them (a file in the test's own folder).
int g_callLog = -1;

// The replaced entries capture nothing, so they find the log through a global descriptor. It is
// opened in the child; the parent's copy stays -1. Writing with ::write directly keeps the log
// independent of the table.
void log_call(const char* what) {
  if (::write(g_callLog, what, std::strlen(what)) < 0) ::_exit(126);
}

// The list is static because each Row keeps a pointer to one of its elements for as long as the
// tests run.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"SignalsDuringTheWrite",
       {Writer::results, Writer::params, Writer::state},
       {},
       {"-tf", "0.05"},
       // every signal the programs handle comes while the file is written ...
       [](const Context&) {
         // The static flag limits the signals to the first write; later calls just pass through.
         // The real write follows the signals, so the file can still be completed after they have
         // arrived.
         matfile::system_calls().write = [](int fd, const void* data, size_t n) {
           static bool raised = false;
           if (!raised) {
             raised = true;
             for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::raise(sig);
           }
           return ::write(fd, data, n);
         };
       },
       {},
       // ... and acts once the file is whole and in place
       [](const Context& c) {
         // Any of the three may be the one that ends the program: 129 for SIGHUP, 130 for SIGINT
         // or 143 for SIGTERM.
         EXPECT_TRUE(c.run.status == 128 + SIGHUP || c.run.status == 128 + SIGINT || c.run.status == 128 + SIGTERM)
             << c.run.status << " " << c.run.err;
         expect_complete(c, c.dir / c.target);
         expect_only(c, {c.target});
       }},
      {"ClosedTerminal",
       {Writer::results},
       {},
       {"-tf", "inf"},
       {},
       [](pid_t pid) {
         ::kill(pid, wait_until_handled(pid, SIGHUP) ? SIGHUP : SIGKILL);
       },
       [](const Context& c) {
         // The run has no end time, so the signal is what ends it, and that counts as success. If
         // no handler ever appeared, the child got SIGKILL instead and this fails with 137 rather
         // than hanging.
         EXPECT_EQ(c.run.status, 0) << c.run.err;
         expect_complete(c, c.dir / c.target);
         EXPECT_GT(logged_rows(c), 0);
         expect_only(c, {c.target});
       }},
      {"RunStartedWithNohupOutlivesItsTerminal",
       {Writer::results},
       {},
       {"-tf", "inf"},
       [](const Context&) { std::signal(SIGHUP, SIG_IGN); },
       [](pid_t pid) {
         // SIGHUP stays ignored; SIGTERM still stops the run
         const bool ignored = wait_until_handled(pid, SIGTERM) && ignores(pid, SIGHUP);
         ::kill(pid, ignored ? SIGTERM : SIGKILL);
       },
       [](const Context& c) {
         // A run that took SIGHUP back from being ignored was sent SIGKILL, so its status here
         // would be 137.
         EXPECT_EQ(c.run.status, 0) << c.run.err;
         expect_complete(c, c.dir / c.target);
       }},
      {"OutOfMemoryWhileLogging",
       {Writer::results},
       [](Context& c) {
         // With no row dropped, memory use grows with the simulated time until the limit from
         // little_memory stops it, long before the end time of 1e9.
         keep_every_row(c, "Array");
         return std::string();
       },
       {"-S", "keep.mat", "-tf", "1e9"},
       little_memory,
       {},
       out_of_memory_check},
      {"OutOfMemoryWhileLoggingStructures",
       {Writer::results},
       [](Context& c) {
         keep_every_row(c, "StructureWithTime");
         return std::string();
       },
       {"-S", "keep.mat", "-tf", "1e9"},
       little_memory,
       {},
       out_of_memory_check},
      {"RefusedRenameKeepsTheCompleteFile",
       {Writer::results, Writer::params, Writer::state},
       {},
       {"-tf", "0.05"},
       [](const Context&) {
         // The comma expression sets errno first and then yields -1, as a failing system call
         // would.
         matfile::system_calls().rename = [](const char*, const char*) { return errno = EBUSY, -1; };
       },
       {},
       [](const Context& c) {
         EXPECT_EQ(c.run.status, 1);
         // The new data is complete but could not take the target's name, so it stays under a name
         // beginning with r.mat.partial-, and the message has to tell the user that name.
         const std::string kept = other_name(c);
         EXPECT_EQ(kept.rfind(c.target + ".partial-", 0), 0u) << kept;
         EXPECT_TRUE(contains(c.run.err, "Device or resource busy; ")) << c.run.err;
         EXPECT_TRUE(contains(c.run.err, " in '" + kept + "'")) << c.run.err;
         expect_complete(c, c.dir / kept);
         expect_earlier_kept(c);
         expect_only(c, {c.target, kept});
       }},
      {"AnotherUsersFileInAStickyFolderIsRefusedBeforeTheRun",
       {Writer::results, Writer::params, Writer::state},
       [](Context& c) {
         ::chmod(c.dir.c_str(), 01777);
         // Mode 0666 lets user 1 write to the file itself, so what stands in the way is the
         // folder's sticky bit, which reserves renaming over a file to its owner, the folder's
         // owner or root.
         if (::chown((c.dir / c.target).c_str(), 65534, 65534) != 0) return needs_root();
         ::chmod((c.dir / c.target).c_str(), 0666);
         return std::string();
       },
       {"-tf", "0.05"},
       [](const Context&) { as_user(1, 1, {}); },
       {},
       [](const Context& c) {
         EXPECT_EQ(c.run.status, 1);
         EXPECT_TRUE(contains(c.run.err, "Operation not permitted (another user's file, in a folder where only a "
                                         "file's owner may replace it)"))
             << c.run.err;
         // This prefix places the refusal at the start of logging, before a simulation whose
         // results could not be stored. The other writers have no such message to check.
         if (c.writer == Writer::results) {
           EXPECT_EQ(c.run.err.rfind("Error starting data logging: ", 0), 0u) << c.run.err;
         }
         expect_earlier_kept(c);
         expect_only(c, {c.target});
       }},
      {"AFileMountedOnTheTargetIsRefusedBeforeTheRun",
       {Writer::results, Writer::params, Writer::state},
       [](Context& c) {
         std::ofstream(c.dir / "other.mat") << "mounted\n";
         return std::string();
       },
       {"-tf", "0.05"},
       [](const Context& c) {
         // The mount belongs to the child's own namespace and goes away with it, so the parent
         // needs no unmounting.
         if (::unshare(CLONE_NEWNS) != 0) skip_in_child("no mount namespace");
         // Without private propagation, a bind mount made here could spread back to the namespace
         // of the parent.
         if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) skip_in_child("no private mounts");
         if (::mount("other.mat", c.target.c_str(), nullptr, MS_BIND, nullptr) != 0) skip_in_child("no bind mount");
       },
       {},
       [](const Context& c) {
         EXPECT_EQ(c.run.status, 1);
         EXPECT_TRUE(contains(c.run.err, "Device or resource busy (a file is mounted on it)")) << c.run.err;
         if (c.writer == Writer::results) {
           EXPECT_EQ(c.run.err.rfind("Error starting data logging: ", 0), 0u) << c.run.err;
         }
         // The parent does not see the child's mount, so this reads the file that lay beneath it.
         expect_earlier_kept(c);
         expect_only(c, {c.target, "other.mat"});
       }},
      {"OwnerGroupModeAndAttributesAreKept",
       {Writer::results, Writer::params, Writer::state},
       [](Context& c) {
         const std::string file = (c.dir / c.target).string();
         if (::chown(file.c_str(), 65534, 65534) != 0) return needs_root();
         ::chmod(file.c_str(), 0664);
         // Not every file system takes user attributes. If setting it fails, the check leaves the
         // attribute out and still tests the owner, group and mode.
         c.attribute = ::setxattr(file.c_str(), "user.note", "kept", 4, 0) == 0;
         return std::string();
       },
       {"-tf", "0.05"},
       {},
       {},
       [](const Context& c) {
         EXPECT_EQ(c.run.status, 0) << c.run.err;
         EXPECT_EQ(c.run.err, "");
         const std::string file = (c.dir / c.target).string();
         struct stat st {};
         ASSERT_EQ(::stat(file.c_str(), &st), 0);
         EXPECT_EQ(st.st_uid, 65534u);
         EXPECT_EQ(st.st_gid, 65534u);
         // The mask removes the file-type bits from st_mode and keeps the permission, set-id and
         // sticky bits.
         EXPECT_EQ(st.st_mode & 07777, 0664u);
         if (c.attribute) {
           // The attribute was stored as 4 bytes without a terminator; the zeroed buffer supplies
           // it for the string comparison.
           char note[8] = {};
           EXPECT_EQ(::getxattr(file.c_str(), "user.note", note, sizeof note), 4);
           EXPECT_STREQ(note, "kept");
         }
         expect_complete(c, file);
       }},
      {"AMemberOfTheFilesGroupKeepsTheGroupAndIsToldOfTheOwner",
       {Writer::results, Writer::params, Writer::state},
       [](Context& c) {
         ::chmod(c.dir.c_str(), 0777);
         // User 1 gets at the file through the supplementary group 50 alone. A member may give a
         // new file to that group, but giving it to user 65534 takes privilege, so the group is
         // kept and the owner becomes user 1.
         if (::chown((c.dir / c.target).c_str(), 65534, 50) != 0) return needs_root();
         ::chmod((c.dir / c.target).c_str(), 0660);
         return std::string();
       },
       {"-tf", "0.05"},
       [](const Context&) { as_user(1, 1, {50}); },
       {},
       [](const Context& c) {
         EXPECT_EQ(c.run.status, 0) << c.run.err;
         EXPECT_TRUE(contains(c.run.err, "is written, but its owner (user 65534) could not be kept: Operation not "
                                         "permitted\n"))
             << c.run.err;
         struct stat st {};
         ASSERT_EQ(::stat((c.dir / c.target).c_str(), &st), 0);
         EXPECT_EQ(st.st_uid, 1u);
         EXPECT_EQ(st.st_gid, 50u) << "the colleagues' group";
         EXPECT_EQ(st.st_mode & 07777, 0660u);
         expect_complete(c, c.dir / c.target);
       }},
      {"AFailedModeChangeFailsTheWrite",
       {Writer::results, Writer::params, Writer::state},
       {},
       {"-tf", "0.05"},
       [](const Context&) {
         // Fails for every descriptor. The error has to come before the rename, since the check
         // expects the earlier file and no temporary one beside it.
         matfile::system_calls().fchmod = [](int, mode_t) { return errno = EPERM, -1; };
       },
       {},
       [](const Context& c) {
         EXPECT_EQ(c.run.status, 1);
         EXPECT_TRUE(contains(c.run.err, "Operation not permitted")) << c.run.err;
         expect_earlier_kept(c);
         expect_only(c, {c.target});
       }},
      {"ALinkToAFileNotThereYetIsFollowed",
       {Writer::results, Writer::params, Writer::state},
       [](Context& c) {
         fs::remove(c.dir / c.target);
         c.earlier.clear();
         c.target = "l.mat";
         fs::create_directory(c.dir / "sub");
         // The chain runs from l.mat to sub/next.mat and from there to sub/new.mat, as a relative
         // link counts from the folder that holds it. Resolving the second link from the working
         // folder would create new.mat beside l.mat, which expect_only would report.
         fs::create_symlink("sub/next.mat", c.dir / "l.mat");
         fs::create_symlink("new.mat", c.dir / "sub/next.mat");  // from its own folder
         return std::string();
       },
       {"-tf", "0.05"},
       {},
       {},
       [](const Context& c) {
         EXPECT_EQ(c.run.status, 0) << c.run.err;
         EXPECT_TRUE(fs::is_symlink(c.dir / "l.mat"));
         EXPECT_TRUE(fs::is_symlink(c.dir / "sub/next.mat"));
         expect_complete(c, c.dir / "sub/new.mat");
         expect_only(c, {"l.mat", "sub"});
         EXPECT_EQ(folder_names(c.dir / "sub"), (std::vector<std::string>{"new.mat", "next.mat"}));
       }},
      {"AKillBeforeTheWriteLeavesNothing",
       {Writer::results},
       {},
       {"-tf", "inf"},
       {},
       [](pid_t pid) {
         // Once SIGINT has a handler the program is under way, and with an infinite end time it
         // does not reach the writing of results by itself.
         wait_until_handled(pid, SIGINT);
         ::kill(pid, SIGKILL);
       },
       [](const Context& c) {
         EXPECT_EQ(c.run.status, 128 + SIGKILL);
         expect_earlier_kept(c);
         expect_only(c, {c.target});
       }},
      {"TheLongestNameIsAccepted",
       {Writer::results, Writer::params, Writer::state},
       [](Context& c) {
         fs::remove(c.dir / c.target);
         c.earlier.clear();
         // 251 + 4 = 255 bytes, the usual limit for one name on Linux. A temporary name made by
         // adding a suffix to the whole target name would exceed it, so the writer must cope with
         // that.
         c.target = std::string(251, 'n') + ".mat";  // 255 bytes
         return std::string();
       },
       {"-tf", "0.05"},
       {},
       {},
       [](const Context& c) {
         EXPECT_EQ(c.run.status, 0) << c.run.err;
         expect_complete(c, c.dir / c.target);
         expect_only(c, {c.target});
       }},
      {"TheFolderIsSyncedAfterTheRename",
       {Writer::results, Writer::params, Writer::state},
       {},
       {"-tf", "0.05"},
       [](const Context& c) {
         g_callLog = ::open((c.side / "calls").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
         matfile::SystemCalls& calls = matfile::system_calls();
         // fstat tells a folder's descriptor from a file's, which the log needs to show the order.
         // The real call still follows, so the replacement goes through.
         calls.fsync = [](int fd) {
           struct stat st {};
           log_call(::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? "fsync(folder) " : "fsync(file) ");
           return ::fsync(fd);
         };
         calls.rename = [](const char* from, const char* to) {
           log_call("rename ");
           return ::rename(from, to);
         };
       },
       {},
       [](const Context& c) {
         EXPECT_EQ(c.run.status, 0) << c.run.err;
         // The data must be on disk before the rename gives it the target's name, and the folder
         // is synced last so that the rename itself lasts. Comparing the whole text also rejects
         // an extra or repeated call.
         EXPECT_EQ(file_bytes(c.side / "calls"), "fsync(file) rename fsync(folder) ");
         expect_complete(c, c.dir / c.target);
       }},
      {"ATemporaryFileThatCannotBeRemovedIsReported",
       {Writer::results, Writer::params, Writer::state},
       {},
       {"-tf", "0.05"},
       [](const Context&) {
         matfile::SystemCalls& calls = matfile::system_calls();
         // The return type is spelled out because the expression would otherwise give int, where
         // write returns ssize_t.
         calls.write = [](int, const void*, size_t) -> ssize_t { return errno = ENOSPC, -1; };
         calls.unlink = [](const char*) { return errno = EACCES, -1; };
       },
       {},
       [](const Context& c) {
         EXPECT_EQ(c.run.status, 1);
         // The temporary file is meant to remain here, since unlink was made to fail, so the case
         // does not call expect_only.
         const std::string temp = other_name(c);
         EXPECT_TRUE(contains(c.run.err, "No space left on device; the temporary file '")) << c.run.err;
         EXPECT_TRUE(contains(c.run.err, temp + "' could not be removed: Permission denied")) << c.run.err;
         expect_earlier_kept(c);
       }},
  };
  return all;
}

struct Row {
  const Case* c;
  Writer writer;
};

// GoogleTest finds this overload by the argument's type and uses it to name the parameter in its
// messages instead of dumping its bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.c->name << " " << writer_name(r.writer); }

// A case with three writers, such as SignalsDuringTheWrite, gives three rows; ClosedTerminal gives
// one.
std::vector<Row> rows() {
  std::vector<Row> all;
  for (const Case& c : cases())
    for (Writer w : c.writers) all.push_back({&c, w});
  return all;
}

class Writers : public ::testing::TestWithParam<Row> {};

TEST_P(Writers, KeepTheEarlierFileOrPutAWholeNewOneInItsPlace) {
  const Case& k = *GetParam().c;
  if (GetParam().writer == Writer::state && !fs::exists(bin_dir() / "Brennick_sfun.mexa64"))
    GTEST_SKIP() << "Brennick_sfun.mexa64 is not built";
  Context c(GetParam().writer);
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // prepare changes its owner, mode or name.
  std::ofstream(c.dir / c.target) << c.earlier;
  if (k.prepare)
    if (const std::string skip = k.prepare(c); !skip.empty()) GTEST_SKIP() << skip;
  c.run = run_writer(c, k);
  // Comes before the check, which would otherwise take status 77 for a failure of the writer.
  if (c.run.status == kSkip) GTEST_SKIP() << c.run.err;
  k.check(c);
}

// Joins both parts into names such as ClosedTerminal_Results. They must be unique within the suite
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Writers, ::testing::ValuesIn(rows()), [](const auto& info) {
  return std::string(info.param.c->name) + "_" + writer_name(info.param.writer);
});

}  // namespace
