// SPDX-License-Identifier: MIT
/* How much processor time a set of cores gives at once, against one of
 * them alone, for reading the parallel rows of the benchmark:
 *   cores CPULIST        (a taskset list: "0,1", "0-7")
 * runs the same fixed loop on the first core of the list alone (the best
 * of three), then on every core of the list at the same time, one process
 * per core (the middle of three), and prints how many lone cores' worth of
 * work the list did.  On a virtual
 * machine whose processors share physical cores, or whose host is busy,
 * two cores may give well under 2. */
#define _GNU_SOURCE
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* About 100 ms of arithmetic on one core. */
static double spin(void) {
  double t0 = now_ms();
  volatile unsigned long x = 0;
  for (unsigned long i = 0; i < 150000000UL; ++i) x += i * i;
  return now_ms() - t0;
}

static void pin(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) {
    perror("sched_setaffinity");
    exit(1);
  }
}

/* Runs spin on every listed core at once; their times go to times. */
static void together(const int* cpus, int n, double* times) {
  int fds[64][2];
  for (int i = 0; i < n; ++i) {
    if (pipe(fds[i]) != 0) exit(1);
    if (fork() == 0) {
      pin(cpus[i]);
      double t = spin();
      if (write(fds[i][1], &t, sizeof t) != sizeof t) _exit(1);
      _exit(0);
    }
    close(fds[i][1]);
  }
  for (int i = 0; i < n; ++i) {
    if (read(fds[i][0], &times[i], sizeof times[i]) != sizeof times[i]) times[i] = 0;
    close(fds[i][0]);
  }
  while (wait(NULL) > 0) {
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s CPULIST\n", argv[0]);
    return 2;
  }
  int cpus[64], n = 0;
  for (char* part = strtok(argv[1], ","); part != NULL && n < 64; part = strtok(NULL, ",")) {
    int lo, hi;
    if (sscanf(part, "%d-%d", &lo, &hi) != 2) lo = hi = atoi(part);
    for (int c = lo; c <= hi && n < 64; ++c) cpus[n++] = c;
  }
  if (n == 0) return 2;
  /* A lone core at its best, against the middle of three runs together. */
  double alone = 0;
  for (int r = 0; r < 3; ++r) {
    double t;
    together(cpus, 1, &t);
    if (alone == 0 || (t > 0 && t < alone)) alone = t;
  }
  double work[3];
  for (int r = 0; r < 3; ++r) {
    double times[64];
    together(cpus, n, times);
    work[r] = 0;
    for (int i = 0; i < n; ++i)
      if (times[i] > 0) work[r] += alone / times[i];
  }
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (work[j] < work[i]) {
        double t = work[i];
        work[i] = work[j];
        work[j] = t;
      }
  printf("%.2f\n", work[1]);
  return 0;
}
