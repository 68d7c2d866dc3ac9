// SPDX-License-Identifier: MIT
// Faults the system cannot be made to give on demand, for end-to-end
// tests: preloaded (LD_PRELOAD) into a program run, it fails or stops the
// calls the variables below name.  Without any of them set it changes
// nothing.
//
// By a text anywhere in the file's path:
//   VL3_FAULT_EIO=text   read() and pread() of such a file fail with EIO;
//                        with VL3_FAULT_EIO_FROM=n only those that reach
//                        past its first n bytes (a read that stops there
//                        is whole)
//   VL3_FAULT_KILL=text  opening such a file kills the process (SIGKILL),
//                        as a supervisor kills a run stuck on a mount
// By the last path component (NAME):
//   VL3_FAULT_OPEN=NAME:ERRNO[:worker]  every open of NAME fails with
//       ERRNO (on threads other than the main one only, with "worker")
//   VL3_FAULT_READ=NAME:ERRNO           every read of a file opened as NAME
//   VL3_FAULT_REMOVE=DIR:WHEN           removes directory DIR with all in it,
//       once: WHEN "enter" just before the program enters it, "entered"
//       just after, or a file name: at the first open of that name
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

// The call the program would have made without the shim.
#define NEXT(name, type)   \
  static type next_##name; \
  if (next_##name == NULL) next_##name = (type)dlsym(RTLD_NEXT, #name)

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);
typedef ssize_t (*ReadFn)(int, void*, size_t);
typedef ssize_t (*PreadFn)(int, void*, size_t, off_t);
typedef int (*CloseFn)(int);
typedef int (*ChdirFn)(const char*);

static const char* Base(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

static int Holds(const char* path, const char* variable) {
  const char* text = getenv(variable);
  return path != NULL && text != NULL && *text != '\0' && strstr(path, text) != NULL;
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

// ---- VL3_FAULT_EIO: by the path the descriptor stands for

static int FailsToRead(int fd, off_t at, size_t n) {
  const char* text = getenv("VL3_FAULT_EIO");
  if (text == NULL || *text == '\0') return 0;
  const char* from = getenv("VL3_FAULT_EIO_FROM");
  if (from != NULL && *from != '\0' && at + (off_t)n <= (off_t)atoll(from)) return 0;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t got = readlink(link, path, sizeof path - 1);
  if (got <= 0) return 0;
  path[got] = '\0';
  return strstr(path, text) != NULL;
}

// ---- VL3_FAULT_READ: descriptors opened as the file whose reads fail

static _Atomic int failing_fd[1024];

static int ReadFault(int fd) {
  if (fd >= 0 && fd < 1024) return atomic_load(&failing_fd[fd]);
  return 0;
}

// ---- VL3_FAULT_REMOVE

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

// ---- the wrapped calls

// Before an open: -1 with errno set when it is to fail, else 0.
static int BeforeOpen(int dir_fd, const char* path) {
  if (Holds(path, "VL3_FAULT_KILL")) raise(SIGKILL);
  MaybeRemoveAt(dir_fd, path);
  char name[256];
  int err;
  const char* tail;
  if (Setting("VL3_FAULT_OPEN", name, sizeof name, &err, &tail) && strcmp(Base(path), name) == 0 &&
      (strcmp(tail, "worker") != 0 || OnWorker())) {
    errno = err;
    return -1;
  }
  return 0;
}

static int AfterOpen(int fd, const char* path) {
  if (fd >= 0 && fd < 1024) {
    char name[256];
    int err;
    const char* tail;
    const int fails =
        Setting("VL3_FAULT_READ", name, sizeof name, &err, &tail) && strcmp(Base(path), name) == 0;
    atomic_store(&failing_fd[fd], fails ? err : 0);
  }
  return fd;
}

static mode_t ModeOf(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(ap, int) : 0;
}

#define WRAP_OPEN(name)                                     \
  int name(const char* path, int flags, ...) {              \
    va_list ap;                                             \
    va_start(ap, flags);                                    \
    const mode_t mode = ModeOf(flags, ap);                  \
    va_end(ap);                                             \
    if (BeforeOpen(AT_FDCWD, path) != 0) return -1;         \
    NEXT(name, OpenFn);                                     \
    return AfterOpen(next_##name(path, flags, mode), path); \
  }

#define WRAP_OPENAT(name)                                        \
  int name(int dir, const char* path, int flags, ...) {          \
    va_list ap;                                                  \
    va_start(ap, flags);                                         \
    const mode_t mode = ModeOf(flags, ap);                       \
    va_end(ap);                                                  \
    if (BeforeOpen(dir, path) != 0) return -1;                   \
    NEXT(name, OpenAtFn);                                        \
    return AfterOpen(next_##name(dir, path, flags, mode), path); \
  }

WRAP_OPEN(open)
WRAP_OPEN(open64)
WRAP_OPENAT(openat)
WRAP_OPENAT(openat64)

ssize_t read(int fd, void* buf, size_t n) {
  const int err = ReadFault(fd);
  if (err != 0 || FailsToRead(fd, lseek(fd, 0, SEEK_CUR), n)) {
    errno = err != 0 ? err : EIO;
    return -1;
  }
  NEXT(read, ReadFn);
  return next_read(fd, buf, n);
}

#define WRAP_PREAD(name)                                \
  ssize_t name(int fd, void* buf, size_t n, off_t at) { \
    if (FailsToRead(fd, at, n)) {                       \
      errno = EIO;                                      \
      return -1;                                        \
    }                                                   \
    NEXT(name, PreadFn);                                \
    return next_##name(fd, buf, n, at);                 \
  }

WRAP_PREAD(pread)
WRAP_PREAD(pread64)

int close(int fd) {
  if (fd >= 0 && fd < 1024) atomic_store(&failing_fd[fd], 0);
  NEXT(close, CloseFn);
  return next_close(fd);
}

int chdir(const char* path) {
  MaybeRemove(path, "enter");
  NEXT(chdir, ChdirFn);
  const int rc = next_chdir(path);
  if (rc == 0) MaybeRemove(path, "entered");
  return rc;
}
