// Loopback client for the PUT and event rows, the same for the host and for the floor server.
//   bench_client put    PORT DOCUMENT SECONDS
//   bench_client events PORT STREAMS DOCUMENT SECONDS MAX_PUTS
//   bench_client stall  PORT STREAMS DOCUMENT PUTS SERVER_PID
// DOCUMENT is compact JSON holding "updatedAt":1000000000000000 once; every PUT writes a fresh,
// rising stamp over those 16 digits so the host's ordering rule accepts it. Prints key=value lines.
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// Drives a loopback server over HTTP/1.1 and measures it. main picks a mode and loads the document
// once; every mode then sends PUTs through send_put, which first rewrites the stamp digits in
// place. The put mode times request–answer round trips on one connection. The events mode opens
// many event streams, waits for their first event, then times how long each PUT takes to reach
// every stream. The stall mode leaves streams unread while a sampler thread tracks the server's
// resident memory; port, doc, doc_size and stamp_at are set before any mode runs and shared by
// all.
static int port;
static char* doc;
static size_t doc_size;
// Points at the first of the 16 stamp digits inside doc; next_stamp overwrites them in place, so
// doc_size never changes.
static char* stamp_at;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Milliseconds as a double from a monotonic clock, so only differences between calls mean
  // anything.
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void die(const char* what) {
  perror(what);
  exit(1);
}

static void load_document(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) die(path);
  fseek(f, 0, SEEK_END);
  doc_size = (size_t)ftell(f);
  fseek(f, 0, SEEK_SET);
  // One extra byte holds the NUL that lets strstr below scan doc as a string.
  doc = malloc(doc_size + 1);
  if (fread(doc, 1, doc_size, f) != doc_size) die("read document");
  doc[doc_size] = 0;
  fclose(f);
  // Only the first occurrence is used; a second placeholder in the document would be sent
  // unchanged.
  stamp_at = strstr(doc, "\"updatedAt\":1000000000000000");
  if (!stamp_at) {
    fprintf(stderr, "%s holds no stamp placeholder\n", path);
    exit(2);
  }
  // Moves past the key so stamp_at lands on the digits themselves.
  stamp_at += strlen("\"updatedAt\":");
}

// Microseconds since the epoch: above any stamp a page writes, and rising across runs.
static void next_stamp(void) {
  static unsigned long long last;
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  unsigned long long s =
      (unsigned long long)t.tv_sec * 1000000ull + (unsigned long long)t.tv_nsec / 1000;
  // Two calls in the same microsecond, or a clock step backwards, still give a strictly larger
  // value: with last = 5 and s = 5 the stamp becomes 6.
  if (s <= last) s = last + 1;
  last = s;
  char digits[17];
  // Zero-padded to exactly 16 digits so the copy fills the placeholder's width; the 17th byte
  // holds snprintf's NUL, which is not copied.
  snprintf(digits, sizeof digits, "%016llu", s);
  memcpy(stamp_at, digits, 16);
}

static int connect_to(int rcvbuf) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) die("socket");
  // A positive rcvbuf shrinks the kernel receive buffer before connecting; the stall mode passes
  // 1, which the kernel raises to its own minimum.
  if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  int one = 1;
  // Disables Nagle's delay so small requests leave at once and latencies are not inflated by
  // coalescing.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  struct sockaddr_in a = {.sin_family = AF_INET, .sin_port = htons((uint16_t)port)};
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (struct sockaddr*)&a, sizeof a) != 0) die("connect");
  return fd;
}

// Sends head then body with writev, resuming after partial writes; body may be NULL when body_len
// is 0.
static void send_all(int fd, const char* head, size_t head_len, const char* body, size_t body_len) {
  size_t sent = 0, total = head_len + body_len;
  while (sent < total) {
    struct iovec iov[2];
    int n = 0;
    if (sent < head_len) iov[n++] = (struct iovec){(char*)head + sent, head_len - sent};
    // Offset into the body once the head is fully sent: with head_len 100 and sent 130, writing
    // resumes at body byte 30 and only one iovec is used.
    size_t off = sent > head_len ? sent - head_len : 0;
    if (body_len > off) iov[n++] = (struct iovec){(char*)body + off, body_len - off};
    ssize_t w = writev(fd, iov, n);
    if (w < 0) {
      // A signal interrupting writev retries; any other error ends the process.
      if (errno == EINTR) continue;
      die("write");
    }
    sent += (size_t)w;
  }
}

static void send_put(int fd) {
  // The stamp is rewritten before each request, so every PUT carries a value above the previous
  // one.
  next_stamp();
  char head[256];
  int n = snprintf(head, sizeof head,
                   "PUT /api/state HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: "
                   "application/json\r\nContent-Length: %zu\r\n\r\n",
                   port, doc_size);
  send_all(fd, head, (size_t)n, doc, doc_size);
}

// Reads one answer with a length (the PUT's); returns its status.
static int read_answer(int fd) {
  static char* buf;
  static size_t cap;
  // One 4 MiB buffer, allocated on first use and kept for every later call; each answer is read
  // from its start.
  if (!buf) cap = 4 << 20, buf = malloc(cap);
  size_t len = 0;
  char* end = NULL;
  // Reads until the blank line that ends the head; a closed connection or read error ends the
  // process.
  while (!(end = memmem(buf, len, "\r\n\r\n", 4))) {
    ssize_t r = read(fd, buf + len, cap - len);
    if (r <= 0) die("read answer");
    len += (size_t)r;
  }
  size_t head = (size_t)(end - buf) + 4, body = 0;
  // Only a header at the start of a line counts; the last Content-Length seen wins, and without
  // one the body is taken as empty.
  for (char* p = buf; p < end; p++)
    if ((p == buf || p[-1] == '\n') && strncasecmp(p, "content-length:", 15) == 0)
      body = strtoul(p + 15, NULL, 10);
  while (len < head + body) {
    // Reads no further than the body's end, capped by the space left in the buffer.
    ssize_t r = read(fd, buf + len, cap - len < head + body - len ? cap - len : head + body - len);
    if (r <= 0) die("read body");
    len += (size_t)r;
  }
  // The status code starts after the 9 bytes of "HTTP/1.1 ": "HTTP/1.1 200 OK" gives 200.
  return atoi(buf + 9);
}

static int cmp_double(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}
// Sorts v in place and picks the value at floor(p percent of n), clamped to the last: with n = 10,
// p = 50 gives index 5 and p = 99 gives index 9; an empty set gives 0.
static double pct(double* v, size_t n, double p) {
  if (n == 0) return 0;
  qsort(v, n, sizeof *v, cmp_double);
  size_t i = (size_t)(p / 100 * (double)n);
  return v[i < n ? i : n - 1];
}

static void raise_fd_limit(void) {
  struct rlimit r;
  // Raises the soft open-file limit to the hard one so many stream sockets fit; a failure is
  // ignored.
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

static int run_put(double seconds) {
  int fd = connect_to(0);
  size_t cap = 1 << 16, n = 0;
  double* lat = malloc(cap * sizeof *lat);
  double start = now_ms();
  // Runs for the given time but always makes at least one PUT, so the rate below never reports a
  // zero count.
  while (now_ms() - start < seconds * 1e3 || n == 0) {
    double t0 = now_ms();
    send_put(fd);
    int status = read_answer(fd);
    if (status != 200) {
      fprintf(stderr, "PUT answered %d\n", status);
      return 1;
    }
    // Doubles the latency array when full, starting from 65536 entries.
    if (n == cap) lat = realloc(lat, (cap *= 2) * sizeof *lat);
    lat[n++] = now_ms() - t0;
  }
  double elapsed = (now_ms() - start) / 1e3;
  printf("saves_per_s=%.1f\ncount=%zu\n", (double)n / elapsed, n);
  printf("p50_ms=%.3f\n", pct(lat, n, 50));
  close(fd);
  return 0;
}

// An event-stream reader: skips the answer head, undoes the chunked coding and counts the blank
// lines that end events.
typedef struct Stream {
  int fd;
  // Set once the head's closing blank line has passed; every later byte is chunked body.
  int in_body;
  // The last four head bytes, slid one byte at a time so CRLF CRLF is found even when split across
  // reads.
  char head_tail[4];
  size_t chunk_left;  // bytes of chunk data still to come
  int size_state;     // 0 reading hex digits, 1 skipping to LF, 2 expecting CRLF after data
  size_t size_value;
  // The previous chunk-data byte, kept across chunks and reads, so two newlines split over two
  // reads still count as one event.
  char last;
  // run_events first waits for 1 here, then for puts + 2 after each PUT.
  int events;
} Stream;

static void feed(Stream* s, const char* p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    char ch = p[i];
    if (!s->in_body) {
      memmove(s->head_tail, s->head_tail + 1, 3);
      s->head_tail[3] = ch;
      if (memcmp(s->head_tail, "\r\n\r\n", 4) == 0) s->in_body = 1;
      continue;
    }
    // Inside chunk data: consumes as much of it as this read holds, counting each newline that
    // follows another newline as one event's end.
    if (s->chunk_left > 0) {
      size_t take = n - i < s->chunk_left ? n - i : s->chunk_left;
      for (size_t k = 0; k < take; k++) {
        if (p[i + k] == '\n' && s->last == '\n') s->events++;
        s->last = p[i + k];
      }
      s->chunk_left -= take;
      // Minus one because the for loop's own increment steps past the last byte taken.
      i += take - 1;
      // After the data comes a CRLF that belongs to no size line.
      if (s->chunk_left == 0) s->size_state = 2;
      continue;
    }
    if (s->size_state == 2) {  // the CRLF after a chunk's data
      // Waits for the LF, then starts a fresh size line.
      if (ch == '\n') s->size_state = 0, s->size_value = 0;
      continue;
    }
    if (s->size_state == 0 &&
        ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))) {
      s->size_value = s->size_value * 16 + (size_t)(ch <= '9' ? ch - '0' : (ch | 32) - 'a' + 10);
    } else if (ch == '\n') {
      s->chunk_left = s->size_value;
      s->size_state = 0;
      s->size_value = 0;
    } else {
      s->size_state = 1;
    }
  }
}

// Opens count connections, each sending one event-stream request while still blocking; with ep >=
// 0 each is then made non-blocking and registered with its Stream as epoll data, and with ep < 0
// they are never read.
static Stream* open_streams(int count, int rcvbuf, int ep) {
  // calloc leaves every Stream reading its head with no events.
  Stream* all = calloc((size_t)count, sizeof *all);
  char req[128];
  int n = snprintf(req, sizeof req, "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n", port);
  for (int i = 0; i < count; i++) {
    all[i].fd = connect_to(rcvbuf);
    send_all(all[i].fd, req, (size_t)n, NULL, 0);
    if (ep >= 0) {
      fcntl(all[i].fd, F_SETFL, O_NONBLOCK);
      struct epoll_event ev = {.events = EPOLLIN, .data.ptr = &all[i]};
      epoll_ctl(ep, EPOLL_CTL_ADD, all[i].fd, &ev);
    }
  }
  return all;
}

// Reads streams until every one has seen `target` events; records when each got there.
static int wait_events(int ep, Stream* all, int count, int target, double t0, double* lat,
                       size_t* nlat, double* last) {
  static char buf[1 << 16];
  int reached = 0;
  // Streams already at target count at once, so only new arrivals are waited for.
  for (int i = 0; i < count; i++) reached += all[i].events >= target;
  struct epoll_event evs[256];
  while (reached < count) {
    // Ten seconds with no readable stream counts as failure, as does an epoll error.
    int n = epoll_wait(ep, evs, 256, 10000);
    if (n <= 0) return -1;
    for (int k = 0; k < n; k++) {
      Stream* s = evs[k].data.ptr;
      for (;;) {
        // Drains each ready socket until it would block; a closed stream fails the whole wait,
        // while any read error only moves on.
        ssize_t r = read(s->fd, buf, sizeof buf);
        if (r <= 0) {
          if (r == 0) return -1;
          break;
        }
        int before = s->events;
        feed(s, buf, (size_t)r);
        // A time is recorded only on the read that crosses target, so each stream adds one latency
        // per call, and *last ends as the time the final stream got there.
        if (before < target && s->events >= target) {
          double t = now_ms() - t0;
          if (lat) lat[(*nlat)++] = t;
          if (last) *last = t;
          reached++;
        }
      }
    }
  }
  return 0;
}

static int run_events(int count, double seconds, int max_puts) {
  raise_fd_limit();
  int ep = epoll_create1(EPOLL_CLOEXEC);
  Stream* all = open_streams(count, 0, ep);
  // Every stream must see its first event before timing starts.
  if (wait_events(ep, all, count, 1, now_ms(), NULL, NULL, NULL) != 0) {
    fprintf(stderr, "streams did not all get their first event\n");
    return 1;
  }
  int put_fd = connect_to(0);
  // Room for one latency per stream per PUT, plus one all-streams time per PUT.
  double* lat = malloc((size_t)max_puts * (size_t)count * sizeof *lat);
  double* whole = malloc((size_t)max_puts * sizeof *whole);
  size_t nlat = 0;
  int puts = 0;
  double start = now_ms();
  // Stops at max_puts or once the time is up, but makes at least one PUT.
  while (puts < max_puts && (puts == 0 || now_ms() - start < seconds * 1e3)) {
    double t0 = now_ms();
    send_put(put_fd);
    // The events are awaited before the PUT's answer is read, so each time runs from sending to
    // event arrival.
    if (wait_events(ep, all, count, puts + 2, t0, lat, &nlat, &whole[puts]) != 0) {
      fprintf(stderr, "events did not arrive within 10 s\n");
      return 1;
    }
    int status = read_answer(put_fd);
    if (status != 200) {
      fprintf(stderr, "PUT answered %d\n", status);
      return 1;
    }
    puts++;
  }
  printf("puts=%d\n", puts);
  printf("p50_ms=%.3f\n", pct(lat, nlat, 50));
  printf("p99_ms=%.3f\n", pct(lat, nlat, 99));
  printf("all_streams_p50_ms=%.3f\n", pct(whole, (size_t)puts, 50));
  return 0;
}

static pid_t server_pid;
static atomic_long peak_kib;
static atomic_int sampling = 1;

// Reads VmRSS, in KiB, from the server's status file; -1 when the file cannot be opened or has no
// such line.
static long rss_kib(void) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/status", (int)server_pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  long v = -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmRSS:", 6) == 0) v = strtol(line + 6, NULL, 10);
  fclose(f);
  return v;
}

static void* sample_rss(void* unused) {
  (void)unused;
  while (atomic_load(&sampling)) {
    long v = rss_kib();
    // Only this thread writes peak_kib once sampling starts, so the load-then-store keeps the
    // highest value seen.
    if (v > atomic_load(&peak_kib)) atomic_store(&peak_kib, v);
    // Samples every 10 ms until main clears sampling.
    usleep(10000);
  }
  return NULL;
}

// Streams that never read: the smallest receive buffer, so the host's sends back up at once.
static int run_stall(int count, int puts) {
  raise_fd_limit();
  // Memory before any stream exists, then after the streams are open and the server has had 300 ms
  // to take them.
  long idle = rss_kib();
  // rcvbuf 1 and no epoll: these streams are never read, so their data backs up in the server.
  Stream* all = open_streams(count, 1, -1);
  usleep(300000);
  long with_streams = rss_kib();
  atomic_store(&peak_kib, with_streams);
  pthread_t sampler;
  pthread_create(&sampler, NULL, sample_rss, NULL);
  int fd = connect_to(0);
  double worst = 0;
  for (int i = 0; i < puts; i++) {
    double t0 = now_ms();
    send_put(fd);
    int status = read_answer(fd);
    double t = now_ms() - t0;
    if (status != 200) {
      fprintf(stderr, "PUT answered %d\n", status);
      return 1;
    }
    // Keeps the slowest round trip across all PUTs.
    if (t > worst) worst = t;
  }
  // A pause before the sampler stops, so growth after the last answer is still caught.
  usleep(300000);
  atomic_store(&sampling, 0);
  pthread_join(sampler, NULL);
  // Memory while the stalled streams stay open; the after-close figure is taken 500 ms after they
  // are closed.
  long held = rss_kib();
  for (int i = 0; i < count; i++) close(all[i].fd);
  close(fd);
  usleep(500000);
  printf("idle_rss_kib=%ld\nstreams_rss_kib=%ld\npeak_rss_kib=%ld\nheld_rss_kib=%ld\n", idle,
         with_streams, atomic_load(&peak_kib), held);
  printf("after_close_rss_kib=%ld\nput_max_ms=%.1f\n", rss_kib(), worst);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 5 && strcmp(argv[1], "put") == 0) {
    port = atoi(argv[2]);
    load_document(argv[3]);
    return run_put(atof(argv[4]));
  }
  if (argc >= 7 && strcmp(argv[1], "events") == 0) {
    port = atoi(argv[2]);
    load_document(argv[4]);
    return run_events(atoi(argv[3]), atof(argv[5]), atoi(argv[6]));
  }
  if (argc >= 7 && strcmp(argv[1], "stall") == 0) {
    port = atoi(argv[2]);
    load_document(argv[4]);
    server_pid = (pid_t)atoi(argv[6]);
    return run_stall(atoi(argv[3]), atoi(argv[5]));
  }
  // Too few arguments or an unknown mode prints usage and exits with status 2.
  fprintf(stderr,
          "usage: %s put PORT DOCUMENT SECONDS | events PORT STREAMS DOCUMENT SECONDS MAX_PUTS | "
          "stall PORT STREAMS DOCUMENT PUTS SERVER_PID\n",
          argv[0]);
  return 2;
}
