// SPDX-License-Identifier: MIT
// Faults the system cannot be made to give on demand, for end-to-end
// tests: preloaded (LD_PRELOAD) into a program run, it fails or stops the
// calls on a file whose path holds a given text.
//
//   VL3_FAULT_EIO=text   read() and pread() of such a file fail with EIO;
//                        with VL3_FAULT_EIO_FROM=n only those that reach
//                        past its first n bytes (a read that stops there
//                        is whole)
//   VL3_FAULT_KILL=text  opening such a file kills the process (SIGKILL),
//                        as a supervisor kills a run stuck on a mount
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int Holds(const char* path, const char* variable) {
  const char* text = getenv(variable);
  return path != NULL && text != NULL && *text != '\0' && strstr(path, text) != NULL;
}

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

static void KillIfNamed(const char* path) {
  if (Holds(path, "VL3_FAULT_KILL")) raise(SIGKILL);
}

static mode_t ModeOf(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(ap, int) : 0;
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);
typedef ssize_t (*ReadFn)(int, void*, size_t);
typedef ssize_t (*PreadFn)(int, void*, size_t, off_t);

// The call the program would have made without the shim.
#define NEXT(name, type)   \
  static type next_##name; \
  if (next_##name == NULL) next_##name = (type)dlsym(RTLD_NEXT, #name)

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  KillIfNamed(path);
  NEXT(open, OpenFn);
  return next_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  KillIfNamed(path);
  NEXT(open64, OpenFn);
  return next_open64(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  KillIfNamed(path);
  NEXT(openat, OpenAtFn);
  return next_openat(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  KillIfNamed(path);
  NEXT(openat64, OpenAtFn);
  return next_openat64(dir, path, flags, mode);
}

ssize_t read(int fd, void* buf, size_t n) {
  if (FailsToRead(fd, lseek(fd, 0, SEEK_CUR), n)) {
    errno = EIO;
    return -1;
  }
  NEXT(read, ReadFn);
  return next_read(fd, buf, n);
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  if (FailsToRead(fd, at, n)) {
    errno = EIO;
    return -1;
  }
  NEXT(pread, PreadFn);
  return next_pread(fd, buf, n, at);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t at) {
  if (FailsToRead(fd, at, n)) {
    errno = EIO;
    return -1;
  }
  NEXT(pread64, PreadFn);
  return next_pread64(fd, buf, n, at);
}
