// SPDX-License-Identifier: MIT
/* The least a COMPILE has to do, for the benchmark's comparison:
 *   floor_scan OPUSDIR AREAS [lower]
 * for each area directory OPUSDIR/AREAnn: list it, take the highest
 * number of the *.MSG names, then open, read 187 bytes and close every
 * number from 1 up to it. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s OPUSDIR AREAS [lower]\n", argv[0]);
    return 2;
  }
  int areas = atoi(argv[2]);
  const char* ext = argc > 3 && strcmp(argv[3], "lower") == 0 ? "msg" : "MSG";
  long opened = 0, matched = 0;
  unsigned char header[187];
  for (int a = 1; a <= areas; ++a) {
    char dir[4096];
    snprintf(dir, sizeof dir, "%s/AREA%02d", argv[1], a);
    if (chdir(dir) != 0) continue;
    DIR* d = opendir(".");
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
    for (int i = 1; i <= top; ++i) {
      char name[32];
      snprintf(name, sizeof name, "%d.%s", i, ext);
      int fd = open(name, O_RDONLY);
      if (fd < 0) continue;
      if (read(fd, header, sizeof header) > 47 && header[36] == 'U') ++matched;
      close(fd);
      ++opened;
    }
  }
  printf("%ld opened %ld matched\n", opened, matched);
  return 0;
}
