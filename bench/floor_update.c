// SPDX-License-Identifier: MIT
/* The least an UPDATE with no new messages has to do, for the benchmark's
 * comparison:
 *   floor_update OPUSDIR AREAS
 * list each area directory OPUSDIR/AREAnn and take the highest number of
 * its *.MSG names, read VL3_Data.BBS whole, then write both index files
 * as UPDATE does (a new file each, flushed to the disk, renamed into
 * place), with the bytes read back for the data file and a user index
 * of 17 bytes per mail record. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static void put(const char* dir, const char* tmp, const char* name, const char* bytes, size_t n) {
  char t[4096], f[4096];
  snprintf(t, sizeof t, "%s/%s", dir, tmp);
  snprintf(f, sizeof f, "%s/%s", dir, name);
  int fd = open(t, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, bytes, n) != (ssize_t)n || fsync(fd) != 0 || close(fd) != 0 ||
      rename(t, f) != 0) {
    perror(t);
    exit(1);
  }
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s OPUSDIR AREAS\n", argv[0]);
    return 2;
  }
  int areas = atoi(argv[2]);
  long tops = 0;
  for (int a = 1; a <= areas; ++a) {
    char dir[4096];
    snprintf(dir, sizeof dir, "%s/AREA%02d", argv[1], a);
    DIR* d = opendir(dir);
    if (!d) continue;
    int top = 0;
    struct dirent* e;
    while ((e = readdir(d)) != NULL) {
      size_t n = strlen(e->d_name);
      if (n > 4 && strcasecmp(e->d_name + n - 4, ".MSG") == 0) {
        int v = atoi(e->d_name);
        if (v > top && v < 9999) top = v;
      }
    }
    closedir(d);
    tops += top;
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/VL3_Data.BBS", argv[1]);
  int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(path);
    return 1;
  }
  char* data = malloc((size_t)st.st_size + 1);
  if (read(fd, data, (size_t)st.st_size) != st.st_size) {
    perror(path);
    return 1;
  }
  close(fd);
  size_t records = (size_t)st.st_size / 154;
  char* users = calloc(records + 1, 17);
  put(argv[1], "floor_data.tmp", "floor_Data.BBS", data, (size_t)st.st_size);
  put(argv[1], "floor_user.tmp", "floor_USER.BBS", users, records * 17);
  printf("%ld listed, %zu records\n", tops, records);
  free(data);
  free(users);
  return 0;
}
