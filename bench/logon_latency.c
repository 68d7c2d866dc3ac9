// SPDX-License-Identifier: MIT
/* The logon path through vl3watch: from the close of LASTUSE1.BBS to the
 * end of the report it starts (the watcher's log line for it, which comes
 * after getvl3 has ended).
 *   logon_latency watch VL3WATCH OPUS_DIR ROUNDS
 *   logon_latency alone GETVL3 OPUS_DIR ROUNDS
 * "watch" runs vl3watch --lines 1 in OPUS_DIR (the environment gives the
 * drive mapping) and writes LASTUSE1.BBS ROUNDS times, for a different
 * user of the bench board each time; "alone" runs GETVL3 1 itself after
 * each write, for the same callers.  One time in microseconds per round. */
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

static FILE* log_in;

/* Reads log lines until one holding want; 0 when the log ends first. */
static int wait_for(const char* want) {
  char line[1024];
  while (fgets(line, sizeof line, log_in) != NULL)
    if (strstr(line, want) != NULL) {
      if (strstr(line, "exit 0,") == NULL) fprintf(stderr, "logon_latency: %s", line);
      return 1;
    }
  return 0;
}

static void write_caller(const char* path, int i) {
  unsigned char rec[180] = {0};
  snprintf((char*)rec, 36, "User %05d Bench", i % 2500 + 1);
  rec[140] = 10;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, rec, sizeof rec) != (ssize_t)sizeof rec) exit(1);
  close(fd);
}

static int alone(const char* getvl3, const char* opus, int rounds) {
  char path[4096];
  snprintf(path, sizeof path, "%s/LASTUSE1.BBS", opus);
  for (int i = 0; i < rounds; ++i) {
    write_caller(path, i);
    long long t0 = now_us();
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      if (chdir(opus) != 0) _exit(126);
      execl(getvl3, getvl3, "1", (char*)NULL);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    printf("%lld\n", now_us() - t0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 5 || (strcmp(argv[1], "watch") != 0 && strcmp(argv[1], "alone") != 0)) {
    fprintf(stderr, "usage: %s watch|alone PROGRAM OPUS_DIR ROUNDS\n", argv[0]);
    return 2;
  }
  const int rounds = atoi(argv[4]);
  if (strcmp(argv[1], "alone") == 0) return alone(argv[2], argv[3], rounds);
  argv++;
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
  log_in = fdopen(fds[0], "r");
  const char* done = "line 1: getvl3 1: exit";
  if (!wait_for(done)) {
    fprintf(stderr, "logon_latency: vl3watch did not start\n");
    return 1;
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/LASTUSE1.BBS", argv[2]);
  for (int i = 0; i < rounds; ++i) {
    write_caller(path, i);
    long long t0 = now_us();
    if (!wait_for(done)) {
      fprintf(stderr, "logon_latency: vl3watch ended\n");
      return 1;
    }
    printf("%lld\n", now_us() - t0);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
