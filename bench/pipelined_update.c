// SPDX-License-Identifier: MIT
// UPDATE with no new messages in the fastest arrangement measured on this
// kind of machine, for the benchmark's reference row: every area listed
// for its top number (T threads, getdents64 with a large buffer) while the
// main thread reads both index files and the board's user file; then both
// index files written the safe way (temporary, fsync, rename) into OUTDIR.
//
//   pipelined_update AREADIR_PATTERN AREAS INDEXDIR OUTDIR THREADS sync|nosync [DENTS_BYTES [USER.BBS]]
//
// AREADIR_PATTERN is a printf pattern of the area number
// ("/board/OPUS/AREA%02d").
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static const char *pattern;
static int areas, T, dosync;
static size_t dents = 262144;
static _Atomic int next_area = 1;
static int tops[128];

static void *lister(void *arg) {
  (void)arg;
  char *buf = malloc(dents);
  for (;;) {
    int a = atomic_fetch_add(&next_area, 1);
    if (a > areas) break;
    char dir[4096];
    snprintf(dir, sizeof dir, pattern, a);
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    int top = 0;
    for (;;) {
      long n = syscall(SYS_getdents64, fd, buf, dents);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        struct dirent64 *e = (struct dirent64 *)(buf + at);
        at += e->d_reclen;
        size_t l = strlen(e->d_name);
        if (l > 4 && strcasecmp(e->d_name + l - 4, ".MSG") == 0) {
          int v = atoi(e->d_name);
          if (v > top && v < 9999) top = v;
        }
      }
    }
    close(fd);
    tops[a] = top;
  }
  free(buf);
  return NULL;
}

static char *slurp(const char *path, size_t *len) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) { perror(path); exit(1); }
  struct stat st;
  fstat(fd, &st);
  char *b = malloc((size_t)st.st_size + 1);
  size_t got = 0;
  ssize_t r;
  while ((r = read(fd, b + got, (size_t)st.st_size + 1 - got)) > 0) got += (size_t)r;
  close(fd);
  *len = got;
  return b;
}

static void put(const char *dir, const char *name, const char *data, size_t len) {
  char tmp[4096], fin[4096];
  snprintf(tmp, sizeof tmp, "%s/%s.$$$", dir, name);
  snprintf(fin, sizeof fin, "%s/%s.BBS", dir, name);
  int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, data, len) != (ssize_t)len) { perror(tmp); exit(1); }
  if (dosync) fsync(fd);
  close(fd);
  if (rename(tmp, fin) != 0) { perror(fin); exit(1); }
}

int main(int argc, char **argv) {
  if (argc < 7) { fprintf(stderr, "usage\n"); return 2; }
  pattern = argv[1];
  areas = atoi(argv[2]);
  T = atoi(argv[5]);
  dosync = strcmp(argv[6], "sync") == 0;
  if (argc > 7) dents = (size_t)atol(argv[7]);
  pthread_t th[64];
  for (int i = 0; i < T; ++i) pthread_create(&th[i], NULL, lister, NULL);
  char path[4096];
  size_t dlen, ulen;
  snprintf(path, sizeof path, "%s/VL3_Data.BBS", argv[3]);
  char *data = slurp(path, &dlen);
  snprintf(path, sizeof path, "%s/VL3_USER.BBS", argv[3]);
  char *user = slurp(path, &ulen);
  if (argc > 8) {  // and the board's user file, as UPDATE reads it (its names hashed)
    size_t blen;
    char *board_users = slurp(argv[8], &blen);
    unsigned h = 0;
    for (size_t i = 0; i + 180 <= blen; i += 180)
      for (size_t k = 0; k < 36 && board_users[i + k]; ++k) h = h * 31 + (unsigned char)board_users[i + k];
    if (h == 1) puts("");
    free(board_users);
  }
  if (T == 0) lister(NULL);
  for (int i = 0; i < T; ++i) pthread_join(th[i], NULL);
  long sum = 0;
  for (int a = 1; a <= areas; ++a) sum += tops[a];
  // (the area records with the new tops would be patched into data here)
  put(argv[4], "VL3_Data", data, dlen);
  put(argv[4], "VL3_USER", user, ulen);
  printf("%ld %zu %zu\n", sum, dlen, ulen);
  return 0;
}
