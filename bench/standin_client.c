// SPDX-License-Identifier: MIT
/* A DOS stand-in's logon, as GETVL3.COM does it, from Linux: the board
 * writes LASTUSE1.BBS, then its batch runs GETVL3 1, which writes its
 * request into GETVL3_1.REQ and polls that file every millisecond until
 * vl3watch has written the answer.  One time in microseconds per round,
 * from the request's close to the complete answer read back.
 *   standin_client VL3WATCH OPUS_DIR ROUNDS
 * vl3watch runs with --lines 1 in OPUS_DIR (the environment gives the
 * drive mapping); each round is for a different user of the bench board. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

static void write_file(const char* path, const void* bytes, size_t n) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, bytes, n) != (ssize_t)n) exit(1);
  close(fd);
}

/* The answer's exit code once it is complete, else -1. */
static int answer(const char* path) {
  char buf[8192];
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n < 12 || buf[0] != '!') return -1;
  buf[n] = 0;
  int code = 0, length = 0;
  if (sscanf(buf + 1, "%3d %5d", &code, &length) != 2 || n < 12 + length) return -1;
  return code;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s VL3WATCH OPUS_DIR ROUNDS\n", argv[0]);
    return 2;
  }
  const int rounds = atoi(argv[3]);
  int fds[2];
  if (pipe(fds) != 0) return 1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    if (chdir(argv[2]) != 0) _exit(126);
    execl(argv[1], argv[1], "--lines", "1", (char*)NULL);
    _exit(127);
  }
  close(fds[1]);
  FILE* log_in = fdopen(fds[0], "r");
  char line[1024];
  int started = 0;
  while (!started && fgets(line, sizeof line, log_in) != NULL)
    started = strstr(line, "line 1: getvl3 1: exit") != NULL;
  if (!started) {
    fprintf(stderr, "standin_client: vl3watch did not start\n");
    return 1;
  }
  /* The log is read no more; it stays far below what the pipe holds. */
  char caller[4096], request[4096];
  snprintf(caller, sizeof caller, "%s/LASTUSE1.BBS", argv[2]);
  snprintf(request, sizeof request, "%s/GETVL3_1.REQ", argv[2]);
  const char ask[] = "? 5 GETVL3 1\r\n";
  int status = 0;
  for (int i = 0; i < rounds; ++i) {
    unsigned char rec[180] = {0};
    snprintf((char*)rec, 36, "User %05d Bench", i % 2500 + 1);
    rec[140] = 10;
    write_file(caller, rec, sizeof rec);
    long long t0 = now_us();
    write_file(request, ask, sizeof ask - 1);
    int code;
    while ((code = answer(request)) < 0) {
      if (now_us() - t0 > 5000000) {
        fprintf(stderr, "standin_client: no answer within 5 s\n");
        status = 1;
        break;
      }
      struct timespec ms = {0, 1000000};
      nanosleep(&ms, NULL);
    }
    if (code != 0) status = 1;
    printf("%lld\n", now_us() - t0);
  }
  kill(pid, SIGTERM);
  int end = 0;
  waitpid(pid, &end, 0);
  return status == 0 && WIFEXITED(end) && WEXITSTATUS(end) == 0 ? 0 : 1;
}
