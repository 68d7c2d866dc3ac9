// SPDX-License-Identifier: MIT
// Faults the system cannot be made to give on demand, for the scan's
// end-to-end tests: preloaded (LD_PRELOAD) into a program run, it makes
// chosen calls fail.  Each variable names a file or directory by its last
// path component.
//
//   VL3_FAULT_OPEN=NAME:ERRNO[:worker]  every openat of NAME fails with
//       ERRNO (on threads other than the main one only, with "worker")
//   VL3_FAULT_READ=NAME:ERRNO           every read of a file opened as NAME
//   VL3_FAULT_REMOVE=DIR:WHEN           removes directory DIR with all in it,
//       once: WHEN "enter" just before the program enters it, "entered"
//       just after, or a file name: at the first openat of that name
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static const char* Base(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// "NAME:NUMBER[:TAIL]" from variable var: name and number out, tail or "".
static int Setting(const char* var, char* name, size_t room, int* number, const char** tail) {
  const char* v = getenv(var);
  if (v == NULL) return 0;
  const char* colon = strchr(v, ':');
  if (colon == NULL || (size_t)(colon - v) >= room) return 0;
  memcpy(name, v, (size_t)(colon - v));
  name[colon - v] = 0;
  char* end;
  *number = (int)strtol(colon + 1, &end, 10);
  *tail = *end == ':' ? end + 1 : end;
  return 1;
}

static int OnWorker(void) { return (pid_t)syscall(SYS_gettid) != getpid(); }

// Descriptors opened as the file whose reads fail.
static _Atomic int failing_fd[1024];

static atomic_flag removed = ATOMIC_FLAG_INIT;

static void RemoveTree(const char* path) {
  DIR* d = opendir(path);
  if (d != NULL) {
    struct dirent* e;
    while ((e = readdir(d)) != NULL) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      char sub[PATH_MAX];
      snprintf(sub, sizeof sub, "%s/%s", path, e->d_name);
      struct stat st;
      if (lstat(sub, &st) == 0 && S_ISDIR(st.st_mode))
        RemoveTree(sub);
      else
        unlink(sub);
    }
    closedir(d);
  }
  rmdir(path);
}

// The directory of VL3_FAULT_REMOVE, removed once when dir_path is it and
// its WHEN is when.
static void MaybeRemove(const char* dir_path, const char* when) {
  char dir[256];
  const char* v = getenv("VL3_FAULT_REMOVE");
  if (v == NULL) return;
  const char* colon = strchr(v, ':');
  if (colon == NULL || (size_t)(colon - v) >= sizeof dir) return;
  memcpy(dir, v, (size_t)(colon - v));
  dir[colon - v] = 0;
  if (strcmp(colon + 1, when) != 0 || strcmp(Base(dir_path), dir) != 0) return;
  if (atomic_flag_test_and_set(&removed)) return;
  RemoveTree(dir_path);
}

// At the open of a file: the directory it is opened in.
static void MaybeRemoveAt(int dir_fd, const char* path) {
  if (getenv("VL3_FAULT_REMOVE") == NULL || strchr(path, '/') != NULL) return;
  char dir[PATH_MAX];
  if (dir_fd == AT_FDCWD) {
    if (getcwd(dir, sizeof dir) == NULL) return;
  } else {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dir_fd);
    const ssize_t n = readlink(link, dir, sizeof dir - 1);
    if (n <= 0) return;
    dir[n] = 0;
  }
  MaybeRemove(dir, path);
}

static int (*RealOpenat(void))(int, const char*, int, ...) {
  static int (*real)(int, const char*, int, ...);
  if (real == NULL) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  return real;
}

static int Openat(int dir_fd, const char* path, int flags, mode_t mode) {
  MaybeRemoveAt(dir_fd, path);
  char name[256];
  int err;
  const char* tail;
  if (Setting("VL3_FAULT_OPEN", name, sizeof name, &err, &tail) && strcmp(Base(path), name) == 0 &&
      (strcmp(tail, "worker") != 0 || OnWorker())) {
    errno = err;
    return -1;
  }
  const int fd = RealOpenat()(dir_fd, path, flags, mode);
  if (fd >= 0 && fd < 1024) {
    const int fails = Setting("VL3_FAULT_READ", name, sizeof name, &err, &tail) &&
                      strcmp(Base(path), name) == 0;
    atomic_store(&failing_fd[fd], fails ? err : 0);
  }
  return fd;
}

int openat(int dir_fd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return Openat(dir_fd, path, flags, mode);
}

int openat64(int dir_fd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return Openat(dir_fd, path, flags, mode);
}

ssize_t read(int fd, void* buf, size_t n) {
  static ssize_t (*real)(int, void*, size_t);
  if (real == NULL) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  if (fd >= 0 && fd < 1024) {
    const int err = atomic_load(&failing_fd[fd]);
    if (err != 0) {
      errno = err;
      return -1;
    }
  }
  return real(fd, buf, n);
}

int close(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
  if (fd >= 0 && fd < 1024) atomic_store(&failing_fd[fd], 0);
  return real(fd);
}

int chdir(const char* path) {
  static int (*real)(const char*);
  if (real == NULL) real = (int (*)(const char*))dlsym(RTLD_NEXT, "chdir");
  MaybeRemove(path, "enter");
  const int rc = real(path);
  if (rc == 0) MaybeRemove(path, "entered");
  return rc;
}
