// SPDX-License-Identifier: MIT
/* Drops the cached data of every file under the given directories:
 *   evict DIR...
 * posix_fadvise(POSIX_FADV_DONTNEED) on each regular file, so the next
 * run reads the file data from the disk again (directories and inodes
 * stay cached, as they mostly do on a board between nightly runs). */
#define _XOPEN_SOURCE 700
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <unistd.h>

static long dropped;

static int drop(const char* path, const struct stat* st, int type, struct FTW* ftw) {
  (void)st;
  (void)ftw;
  if (type != FTW_F) return 0;
  int fd = open(path, O_RDONLY);
  if (fd < 0) return 0;
  if (posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0) ++dropped;
  close(fd);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DIR...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; ++i)
    if (nftw(argv[i], drop, 64, FTW_PHYS) != 0) perror(argv[i]);
  fprintf(stderr, "%ld files evicted\n", dropped);
  return 0;
}
