// SPDX-License-Identifier: MIT
/* Builds a large Opus board for the COMPILE benchmark:
 *   compile_makeboard ROOT AREAS MSGS USERS [lower] [to=N]
 * ROOT/OPUS/USER.BBS with USERS users, SYSTEMnn.BBS for areas 1..AREAS,
 * ROOT/OPUS/AREAnn/1.MSG .. MSGS.MSG ("1.msg" with "lower"), each
 * addressed to one of the users in turn (of the first N with "to=N"),
 * every 50th to nobody. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void die(const char* what) {
  perror(what);
  exit(1);
}

static void put(const char* path, const void* bytes, size_t n) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, bytes, n) != (ssize_t)n || close(fd) != 0) die(path);
}

static void user_name(int u, char* out) { snprintf(out, 36, "User %05d Bench", u); }

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s ROOT AREAS MSGS USERS [lower]\n", argv[0]);
    return 2;
  }
  const char* root = argv[1];
  int areas = atoi(argv[2]), msgs = atoi(argv[3]), users = atoi(argv[4]);
  int lower = 0, to = 0;
  for (int k = 5; k < argc; ++k) {
    if (strcmp(argv[k], "lower") == 0) lower = 1;
    if (strncmp(argv[k], "to=", 3) == 0) to = atoi(argv[k] + 3);
  }
  if (to <= 0 || to > users) to = users;
  char path[4096];
  snprintf(path, sizeof path, "%s/OPUS", root);
  if (mkdir(path, 0755) != 0 && errno != EEXIST) die(path);

  unsigned char* ufile = calloc((size_t)users, 180);
  for (int u = 0; u < users; ++u) {
    user_name(u + 1, (char*)ufile + (size_t)u * 180);
    ufile[(size_t)u * 180 + 140] = 10;
  }
  snprintf(path, sizeof path, "%s/OPUS/USER.BBS", root);
  put(path, ufile, (size_t)users * 180);

  unsigned char msg[190 + 64];
  int serial = 0;
  for (int a = 1; a <= areas; ++a) {
    unsigned char sys[64] = {0};
    sys[2] = 0xFE;
    snprintf((char*)sys + 4, 40, "C:\\OPUS\\AREA%02d\\", a);
    snprintf(path, sizeof path, "%s/OPUS/SYSTEM%d.BBS", root, a);
    put(path, sys, sizeof sys);
    snprintf(path, sizeof path, "%s/OPUS/AREA%02d", root, a);
    if (mkdir(path, 0755) != 0 && errno != EEXIST) die(path);
    for (int i = 1; i <= msgs; ++i) {
      memset(msg, 0, sizeof msg);
      strcpy((char*)msg, "Sysop");
      ++serial;
      if (serial % 50 == 0)
        strcpy((char*)msg + 36, "Nobody Here");
      else
        user_name(serial % to + 1, (char*)msg + 36);
      strcpy((char*)msg + 72, "Benchmark");
      strcpy((char*)msg + 144, "01 Jan 26  12:00:00");
      strcpy((char*)msg + 190, "Some text of a message.\r");
      snprintf(path, sizeof path, "%s/OPUS/AREA%02d/%d.%s", root, a, i, lower ? "msg" : "MSG");
      put(path, msg, 190 + strlen((char*)msg + 190) + 1);
    }
  }
  free(ufile);
  return 0;
}
