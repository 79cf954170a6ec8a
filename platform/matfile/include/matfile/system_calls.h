// The system calls through which a file is replaced (matfile::ReplacementFile), held in one
// table so that a test can put a failing or otherwise bent call in the place of any of them.
// Programs leave the table as it is.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace matfile {

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);  // the folder's probe and its sync
  int (*mkostemp)(char* name_template, int flags);        // the temporary file
  ssize_t (*write)(int fd, const void* data, size_t bytes);
  int (*fsync)(int fd);  // the temporary file, then the folder
  int (*fstat)(int fd, struct stat* st);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
};

// The table in use (at first the system's own calls).
SystemCalls& system_calls();

}  // namespace matfile
