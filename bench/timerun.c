// SPDX-License-Identifier: MIT
/* One timed run of a program, for the benchmark:
 *   timerun CMD [ARG...]
 * prints "WALL_US BLOCKS_READ PEAK_KB": the wall time from just before the
 * fork to the end of the wait, the blocks the run read from the disk (a
 * run that read any was not served from the cache), and its peak resident
 * memory.  CMD's standard output and error go to /dev/null; a run that
 * does not end with 0 prints "fail" and its status. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s CMD [ARG...]\n", argv[0]);
    return 2;
  }
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    printf("fail %d\n", status);
    return 1;
  }
  printf("%ld %ld %ld\n", (long)((t1.tv_sec - t0.tv_sec) * 1000000L + (t1.tv_nsec - t0.tv_nsec) / 1000),
         (long)ru.ru_inblock, (long)ru.ru_maxrss);
  return 0;
}
