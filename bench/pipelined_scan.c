// SPDX-License-Identifier: MIT
// The scan's kernel work (list every area, then for every N.MSG open, read
// the first 187 bytes and close) in the fastest arrangement measured on
// this kind of machine, for the benchmark's reference rows: what the same
// opens and reads cost when nothing else is done.
//
//   pipelined_scan MODE OPUSDIR AREAS [key=value ...]
//
// The areas are OPUSDIR/AREA01 .. AREAnn, as bench/compile_makeboard.c
// makes them.  The bench runs it as
//   pipelined_scan uring OPUSDIR 40 t=N chain=2 close=none batch=32 consume=1
// (the reads of batch k and the opens of batch k+1 in one submission, into
// the two halves of a fixed-file table, slots replaced instead of closed,
// and one serial consumer taking every head in order, as COMPILE's main
// thread does).
//
// MODE   sync   plain openat/read(or pread)/close on T threads
//        uring  one io_uring per thread, OPENAT_DIRECT + READ + CLOSE_DIRECT linked
// keys   t=N          threads (default 1; 1 = the calling thread only)
//        lower=0|1    the message files are named "N.msg" (default 0: "N.MSG")
//        parts=P      each area split into P work items (default 1: whole areas)
//        noatime=0|1  O_NOATIME on the opens (default 1)
//        unshare=0|1  sync: each thread unshare(CLONE_FILES) (private fd table)
//        pread=0|1    sync: pread instead of read
//        ownfd=0|1    each thread opens its own descriptor of the area directory (default 1)
//        dents=BYTES  getdents64 buffer (default 262144)
//        batch=B      uring: files per submission (default 256)
//        close=link|none|update   uring: linked CLOSE_DIRECT, none (next open into the
//                     slot replaces the file), or one
//                     IORING_REGISTER_FILES_UPDATE of -1s per batch
//        skip=0|1     uring: IOSQE_CQE_SKIP_SUCCESS on open and close (close=link)
//        task=coop|defer|none   uring setup: COOP_TASKRUN|SINGLE_ISSUER, DEFER_TASKRUN|SINGLE_ISSUER
//        sqpoll=0|1   uring: SQPOLL (one kernel poller per ring)
//        regbuf=0|1   uring: registered buffer + READ_FIXED
//        regring=0|1  uring: io_uring_register_ring_fd
//        consume=0|1  a serial consumer (main thread) takes every head in order
//                     after the workers: hashes the to-name and looks it up in
//                     a user table
// Prints "files bytes matched".
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <liburing.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#define HEAD 187
#define SLOT 192  // bytes kept per head
#define MAXAREA 100
#define MAXMSG 10000

static const char *root;
static int areas, T = 1, parts = 1, noatime = 1, unshare_fd = 0, use_pread = 0, ownfd = 1;
static size_t dents = 262144;
static int batch = 256, closemode = 0 /*0 link,1 none,2 update*/, skip = 0, taskmode = 0 /*0 coop 1 defer 2 none*/;
static int sqpoll = 0, regbuf = 0, regring = 0, consume = 0, lower = 0;

struct area {
  char path[512];
  int top;                 // -1 until listed
  _Atomic int listed;      // 0 not, 1 listing claimed, 2 done
  uint8_t *heads;          // (top+1) * SLOT, when consume
  _Atomic uint32_t *done;  // per part: files done (consumer waits)
  int shared_fd;
};
static struct area A[MAXAREA + 1];
static _Atomic int next_item;

static long fwait(_Atomic uint32_t *p, uint32_t v) {
  return syscall(SYS_futex, p, FUTEX_WAIT_PRIVATE, v, NULL, NULL, 0);
}
static long fwake(_Atomic uint32_t *p) { return syscall(SYS_futex, p, FUTEX_WAKE_PRIVATE, 1 << 30, NULL, NULL, 0); }

// Lists an area: highest number of the *.MSG names (below 9999), as the floor does.
static int list_top(int dfd, char *buf) {
  lseek(dfd, 0, SEEK_SET);
  int top = 0;
  for (;;) {
    long n = syscall(SYS_getdents64, dfd, buf, dents);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      struct dirent64 *e = (struct dirent64 *)(buf + at);
      at += e->d_reclen;
      const char *nm = e->d_name;
      size_t l = strlen(nm);
      if (l > 4 && strcasecmp(nm + l - 4, ".MSG") == 0) {
        int v = atoi(nm);
        if (v > top && v < 9999) top = v;
      }
    }
  }
  return top;
}

static inline int msgname(char *p, int i) {  // "%d.MSG", returns length
  char tmp[8];
  int k = 0;
  do { tmp[k++] = (char)('0' + i % 10); i /= 10; } while (i);
  int l = 0;
  while (k) p[l++] = tmp[--k];
  memcpy(p + l, lower ? ".msg" : ".MSG", 5);
  return l + 4;
}

// Claim the next work item: area a, part p.  The listing of an area is done by
// whoever claims its part 0; the others wait for it (items are claimed in order).
static int claim(int *a, int *p) {
  int it = atomic_fetch_add(&next_item, 1);
  if (it >= areas * parts) return 0;
  *a = it / parts + 1;
  *p = it % parts;
  return 1;
}

struct worker {
  int id;
  char *dbuf;
  int dfds[MAXAREA + 1];
  struct io_uring ring;
  uint8_t *bufs;  // batch * SLOT (uring, no consume)
  char *names;    // batch * 16
  long files, bytes;
};

static int area_dfd(struct worker *w, int a) {
  if (!ownfd) return A[a].shared_fd;
  if (w->dfds[a] < 0) w->dfds[a] = open(A[a].path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return w->dfds[a];
}

// A thread's own descriptor of an area is closed when its item is done: kept
// open, 8 threads x 40 areas would grow the shared fd table past 64 and then
// 128 and 256 slots, and each growth waits for an RCU grace period.
static void drop_dfd(struct worker *w, int a) {
  if (ownfd && w->dfds[a] >= 0) { close(w->dfds[a]); w->dfds[a] = -1; }
}

static void ensure_listed(struct worker *w, int a) {
  int expect = 0;
  if (atomic_compare_exchange_strong(&A[a].listed, &expect, 1)) {
    int dfd = area_dfd(w, a);
    int top = list_top(dfd, w->dbuf);
    A[a].top = top;
    if (consume) {
      A[a].heads = calloc((size_t)top + 1, SLOT);
    }
    atomic_store(&A[a].listed, 2);
    fwake((_Atomic uint32_t *)&A[a].listed);
  } else {
    while (atomic_load(&A[a].listed) != 2) fwait((_Atomic uint32_t *)&A[a].listed, 1);
  }
}

static void range_of(int a, int p, int *lo, int *hi) {
  int top = A[a].top;
  *lo = 1 + (int)((long)top * p / parts);
  *hi = (int)((long)top * (p + 1) / parts);  // inclusive
}

static void publish(int a, int p, int n) {
  if (!consume) return;
  atomic_store_explicit(&A[a].done[p], (uint32_t)n + 1, memory_order_release);
  fwake(&A[a].done[p]);
}

// ---------------------------------------------------------------- sync
static void run_sync(struct worker *w) {
  if (unshare_fd && unshare(CLONE_FILES) != 0) perror("unshare");
  const int fl = O_RDONLY | O_CLOEXEC | (noatime ? O_NOATIME : 0);
  uint8_t local[SLOT];
  int a, p;
  while (claim(&a, &p)) {
    ensure_listed(w, a);
    int dfd = area_dfd(w, a);
    int lo, hi;
    range_of(a, p, &lo, &hi);
    char name[16];
    for (int i = lo; i <= hi; ++i) {
      msgname(name, i);
      int fd = openat(dfd, name, fl);
      if (fd < 0) continue;
      uint8_t *dst = consume ? A[a].heads + (size_t)i * SLOT : local;
      ssize_t r = use_pread ? pread(fd, dst, HEAD, 0) : read(fd, dst, HEAD);
      close(fd);
      w->files++;
      if (r > 0) w->bytes += r;
    }
    publish(a, p, hi - lo + 1);
    drop_dfd(w, a);
  }
}

// ---------------------------------------------------------------- uring
static void ring_setup(struct worker *w) {
  struct io_uring_params pr;
  memset(&pr, 0, sizeof pr);
  unsigned entries = 1;
  while (entries < (unsigned)(3 * batch)) entries <<= 1;
  if (taskmode == 0) pr.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_COOP_TASKRUN;
  if (taskmode == 1) pr.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
  if (sqpoll) {
    pr.flags = IORING_SETUP_SQPOLL;
    pr.sq_thread_idle = 50;
  }
  pr.flags |= IORING_SETUP_CQSIZE;
  pr.cq_entries = entries * 2;
  int rc = io_uring_queue_init_params(entries, &w->ring, &pr);
  if (rc < 0) { fprintf(stderr, "queue_init: %s\n", strerror(-rc)); exit(1); }
  rc = io_uring_register_files_sparse(&w->ring, (unsigned)(2 * batch));
  if (rc < 0) { fprintf(stderr, "files_sparse: %s\n", strerror(-rc)); exit(1); }
  if (regring) io_uring_register_ring_fd(&w->ring);
  if (!consume || regbuf) {
    w->bufs = aligned_alloc(4096, ((size_t)batch * SLOT + 4095) & ~4095UL);
    memset(w->bufs, 0, (size_t)batch * SLOT);
  }
  if (regbuf) {
    if (consume) { fprintf(stderr, "regbuf with consume not supported\n"); exit(1); }
    struct iovec iv = {w->bufs, (size_t)batch * SLOT};
    rc = io_uring_register_buffers(&w->ring, &iv, 1);
    if (rc < 0) { fprintf(stderr, "register_buffers: %s\n", strerror(-rc)); exit(1); }
  }
  w->names = malloc((size_t)batch * 32);
}

static __thread int opens_counted;
static __thread int failed_note;
static int reap(struct worker *w, unsigned want) {
  unsigned seen = 0;
  while (seen < want) {
    struct io_uring_cqe *cqe;
    int rc = io_uring_submit_and_wait(&w->ring, 1);
    if (rc < 0 && rc != -EINTR && rc != -EAGAIN && rc != -EBUSY) { fprintf(stderr, "submit: %s\n", strerror(-rc)); exit(1); }
    unsigned head, got = 0;
    io_uring_for_each_cqe(&w->ring, head, cqe) {
      uint64_t ud = cqe->user_data;
      if ((ud & 3) == 1) {  // read
        if (cqe->res > 0) { w->files++; w->bytes += cqe->res; }
        seen++;
      } else if ((ud & 3) == 0) {  // open
        if (opens_counted) seen++;
        if (cqe->res < 0 && !failed_note++) fprintf(stderr, "open failed: %s\n", strerror(-cqe->res));
      } else if ((ud & 3) == 2) {
        if (skip == 0) seen++;
      }
      got++;
    }
    io_uring_cq_advance(&w->ring, got);
  }
  return 0;
}

static int chain = 1;  // 2: pipelined (see run_uring_pipe)  // 1: open->read->close linked; 0: opens, then reads (+closes) unlinked
static void uring_batch(struct worker *w, int dfd, int a, int from, int n) {
  const int fl = O_RDONLY | (noatime ? O_NOATIME : 0);  // no O_CLOEXEC: refused for direct descriptors
  if (!chain) {
    for (int k = 0; k < n; ++k) {
      char *nm = w->names + (size_t)k * 16;
      msgname(nm, from + k);
      struct io_uring_sqe *s = io_uring_get_sqe(&w->ring);
      io_uring_prep_openat_direct(s, dfd, nm, fl, 0, (unsigned)k);
      s->user_data = 0;
    }
    opens_counted = 1;
    reap(w, (unsigned)n);
    opens_counted = 0;
  }
  for (int k = 0; k < n; ++k) {
    uint8_t *dst = consume ? A[a].heads + (size_t)(from + k) * SLOT : w->bufs + (size_t)k * SLOT;
    struct io_uring_sqe *s;
    if (chain) {
      char *nm = w->names + (size_t)k * 16;
      msgname(nm, from + k);
      s = io_uring_get_sqe(&w->ring);
      io_uring_prep_openat_direct(s, dfd, nm, fl, 0, (unsigned)k);
      s->flags |= IOSQE_IO_LINK | (skip >= 2 ? IOSQE_CQE_SKIP_SUCCESS : 0);
      s->user_data = 0;
    }
    s = io_uring_get_sqe(&w->ring);
    if (regbuf)
      io_uring_prep_read_fixed(s, k, dst, HEAD, 0, 0);
    else
      io_uring_prep_read(s, k, dst, HEAD, 0);
    s->flags |= IOSQE_FIXED_FILE | (closemode == 0 && chain ? IOSQE_IO_LINK : 0);
    s->user_data = 1;
    if (closemode == 0) {
      s = io_uring_get_sqe(&w->ring);
      io_uring_prep_close_direct(s, (unsigned)k);
      s->flags |= skip ? IOSQE_CQE_SKIP_SUCCESS : 0;
      s->user_data = 2;
    }
  }
  // wanted completions: reads always; closes unless skipped (a failed open
  // cancels its read, which still posts)
  unsigned want = (unsigned)n * (closemode == 0 && !skip ? 2 : 1);
  reap(w, want);
  if (closemode == 2) {
    static __thread int *minus;
    if (!minus) { minus = malloc(sizeof(int) * (size_t)batch); for (int k = 0; k < batch; ++k) minus[k] = -1; }
    io_uring_register_files_update(&w->ring, 0, minus, (unsigned)n);
  }
}

// chain=2: one submission per batch: the reads (and closes) of batch k, then
// the opens of batch k+1 into the other half of the slots; no links.
static void run_uring_pipe(struct worker *w) {
  const int fl = O_RDONLY | (noatime ? O_NOATIME : 0);
  int a, p;
  while (claim(&a, &p)) {
    ensure_listed(w, a);
    int dfd = area_dfd(w, a);
    int lo, hi;
    range_of(a, p, &lo, &hi);
    int prev_from = 0, prev_n = 0, half = 0;
    for (int i = lo;; i += batch) {
      int n = i <= hi ? (hi - i + 1 < batch ? hi - i + 1 : batch) : 0;
      unsigned want = 0;
      // reads of the previous batch (slots of the other half)
      for (int k = 0; k < prev_n; ++k) {
        int slot = (half ^ 1) * batch + k;
        uint8_t *dst = consume ? A[a].heads + (size_t)(prev_from + k) * SLOT : w->bufs + (size_t)k * SLOT;
        struct io_uring_sqe *s = io_uring_get_sqe(&w->ring);
        io_uring_prep_read(s, slot, dst, HEAD, 0);
        s->flags |= IOSQE_FIXED_FILE;
        s->user_data = 1;
        want++;
        if (closemode == 0) {
          s = io_uring_get_sqe(&w->ring);
          io_uring_prep_close_direct(s, (unsigned)slot);
          s->flags |= IOSQE_CQE_SKIP_SUCCESS;
          s->user_data = 2;
        }
      }
      for (int k = 0; k < n; ++k) {
        char *nm = w->names + (size_t)(half * batch + k) * 16;
        msgname(nm, i + k);
        struct io_uring_sqe *s = io_uring_get_sqe(&w->ring);
        io_uring_prep_openat_direct(s, dfd, nm, fl, 0, (unsigned)(half * batch + k));
        s->user_data = 0;
        want++;
      }
      if (want == 0) break;
      opens_counted = 1;
      skip = 1;  // closes are not counted
      reap(w, want);
      prev_from = i;
      prev_n = n;
      half ^= 1;
      if (n == 0) break;
    }
    publish(a, p, hi - lo + 1);
    drop_dfd(w, a);
  }
  io_uring_queue_exit(&w->ring);
}

static void run_uring(struct worker *w) {
  ring_setup(w);
  if (chain == 2) { run_uring_pipe(w); return; }
  int a, p;
  while (claim(&a, &p)) {
    ensure_listed(w, a);
    int dfd = area_dfd(w, a);
    int lo, hi;
    range_of(a, p, &lo, &hi);
    for (int i = lo; i <= hi; i += batch) {
      int n = hi - i + 1 < batch ? hi - i + 1 : batch;
      uring_batch(w, dfd, a, i, n);
    }
    publish(a, p, hi - lo + 1);
    drop_dfd(w, a);
  }
  io_uring_queue_exit(&w->ring);
}

// ---------------------------------------------------------------- consumer
// User table: names "User%05d"; a small open-addressing hash of 4096.
static char unames[4096][36];
static int uhash[8192];
static uint32_t h32(const char *s) {
  uint32_t h = 2166136261u;
  for (; *s; ++s) h = (h ^ (uint8_t)(*s | 0x20)) * 16777619u;
  return h;
}
static int nusers;
static void load_users(void) {
  char p[600];
  snprintf(p, sizeof p, "%s/USER.BBS", root);
  FILE *f = fopen(p, "rb");
  if (!f) return;
  uint8_t rec[180];
  while (fread(rec, 180, 1, f) == 1 && nusers < 4095) {
    ++nusers;
    memcpy(unames[nusers], rec, 35);
    unames[nusers][35] = 0;
    uint32_t h = h32(unames[nusers]) & 8191;
    while (uhash[h]) h = (h + 1) & 8191;
    uhash[h] = nusers;
  }
  fclose(f);
}
static long matched;
static void consume_all(void) {
  for (int a = 1; a <= areas; ++a) {
    while (atomic_load(&A[a].listed) != 2) fwait((_Atomic uint32_t *)&A[a].listed, atomic_load(&A[a].listed));
    for (int p = 0; p < parts; ++p) {
      int lo, hi;
      range_of(a, p, &lo, &hi);
      uint32_t v;
      while ((v = atomic_load_explicit(&A[a].done[p], memory_order_acquire)) == 0) fwait(&A[a].done[p], 0);
      for (int i = lo; i <= hi; ++i) {
        const uint8_t *hd = A[a].heads + (size_t)i * SLOT;
        char to[37];
        memcpy(to, hd + 36, 36);
        to[36] = 0;
        uint32_t h = h32(to) & 8191;
        while (uhash[h]) {
          if (strcasecmp(unames[uhash[h]], to) == 0) { matched++; break; }
          h = (h + 1) & 8191;
        }
      }
    }
    free(A[a].heads);
  }
}

static struct worker W[64];
static void *thread_main(void *arg) {
  struct worker *w = arg;
  w->dbuf = malloc(dents);
  for (int a = 0; a <= MAXAREA; ++a) w->dfds[a] = -1;
  return NULL;
}

static int mode_uring;
static void *worker_entry(void *arg) {
  struct worker *w = arg;
  thread_main(w);
  if (mode_uring) run_uring(w); else run_sync(w);
  return NULL;
}

int main(int argc, char **argv) {
  if (argc < 4) { fprintf(stderr, "usage: proto sync|uring ROOT AREAS [k=v...]\n"); return 2; }
  mode_uring = strcmp(argv[1], "uring") == 0;
  root = argv[2];
  areas = atoi(argv[3]);
  for (int i = 4; i < argc; ++i) {
    char *eq = strchr(argv[i], '=');
    if (!eq) continue;
    *eq = 0;
    const char *k = argv[i], *v = eq + 1;
    if (!strcmp(k, "t")) T = atoi(v);
    else if (!strcmp(k, "parts")) parts = atoi(v);
    else if (!strcmp(k, "noatime")) noatime = atoi(v);
    else if (!strcmp(k, "unshare")) unshare_fd = atoi(v);
    else if (!strcmp(k, "pread")) use_pread = atoi(v);
    else if (!strcmp(k, "ownfd")) ownfd = atoi(v);
    else if (!strcmp(k, "dents")) dents = (size_t)atol(v);
    else if (!strcmp(k, "batch")) batch = atoi(v);
    else if (!strcmp(k, "close")) closemode = !strcmp(v, "none") ? 1 : !strcmp(v, "update") ? 2 : 0;
    else if (!strcmp(k, "skip")) skip = atoi(v);
    else if (!strcmp(k, "task")) taskmode = !strcmp(v, "defer") ? 1 : !strcmp(v, "none") ? 2 : 0;
    else if (!strcmp(k, "sqpoll")) sqpoll = atoi(v);
    else if (!strcmp(k, "regbuf")) regbuf = atoi(v);
    else if (!strcmp(k, "regring")) regring = atoi(v);
    else if (!strcmp(k, "consume")) consume = atoi(v);
    else if (!strcmp(k, "lower")) lower = atoi(v);
    else if (!strcmp(k, "chain")) chain = atoi(v);
    else { fprintf(stderr, "unknown key %s\n", k); return 2; }
  }
  if (closemode == 1 && skip) skip = 0;
  for (int a = 1; a <= areas; ++a) {
    snprintf(A[a].path, sizeof A[a].path, "%s/AREA%02d", root, a);
    A[a].top = -1;
    A[a].done = calloc((size_t)parts, sizeof(uint32_t));
    A[a].shared_fd = ownfd ? -1 : open(A[a].path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (consume) load_users();
  pthread_t th[64];
  if (T == 1 && !consume) {
    worker_entry(&W[0]);
  } else {
    for (int i = 0; i < T; ++i) {
      W[i].id = i;
      pthread_create(&th[i], NULL, worker_entry, &W[i]);
    }
    if (consume) consume_all();
    for (int i = 0; i < T; ++i) pthread_join(th[i], NULL);
  }
  long files = 0, bytes = 0;
  for (int i = 0; i < (T < 1 ? 1 : T); ++i) { files += W[i].files; bytes += W[i].bytes; }
  printf("%ld %ld %ld\n", files, bytes, matched);
  return 0;
}
