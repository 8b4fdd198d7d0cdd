// The floor the host is measured against: one epoll thread speaking the host's wire form for
// GET/PUT /api/state and GET /api/events, with the same durable save (write, fsync, rename, fsync
// of the folder) and a fan-out that shares one event buffer between all streams. It never parses
// the document: whatever it costs beyond this is the host's own overhead. Usage: floor_server PORT
// DATA_FOLDER INITIAL_DOCUMENT_FILE
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

// Runs one event loop in which each connection reads requests into a growing buffer, handle
// answers every complete one, and answers wait in a small ring of Out entries that flush writes as
// the socket allows. All bytes sent sit in reference-counted Shared buffers, so one event chunk is
// built per PUT and queued on every stream without copying. A PUT replaces document and
// document_event and fans out only after its save succeeds. Streams whose write fails during that
// fan-out get want_out = -1 and are closed after the current epoll batch.
enum { kQueueCap = 32, kMaxBody = 2097152 };

// A reference-counted byte buffer: the current document, its answers and its events are shared.
typedef struct Shared {
  // A plain int count: every reference is taken and dropped on the one loop thread.
  int refs;
  size_t size;
  // The data follows the header in the same allocation.
  char bytes[];
} Shared;

static Shared* shared_new(size_t size) {
  Shared* s = malloc(sizeof(Shared) + size);
  if (!s) abort();
  s->refs = 1;
  s->size = size;
  return s;
}
static Shared* shared_ref(Shared* s) {
  s->refs++;
  return s;
}
static void shared_unref(Shared* s) {
  // NULL is allowed, so entries without a body drop cleanly; the last reference frees the buffer.
  if (s && --s->refs == 0) free(s);
}

typedef struct Out {
  Shared* head;  // owned, per answer
  Shared* body;  // shared, may be NULL
  // Bytes of head then body already written, so a partial write resumes mid-buffer.
  size_t sent;
} Out;

typedef struct Conn {
  int fd;
  int stream;  // an event stream: takes no more requests
  // Raw request bytes; handle removes each request once answered, leaving any pipelined rest.
  char* in;
  size_t in_len, in_cap;
  Out queue[kQueueCap];
  // Ring indices: live entries run from q_start for q_len slots, modulo kQueueCap.
  int q_start, q_len;
  // Whether EPOLLOUT is registered; -1 marks a connection found dead during a fan-out and awaiting
  // close.
  int want_out;
  // Links in the streams list, used only while stream is set.
  struct Conn *prev_stream, *next_stream;
} Conn;

static int epfd;
static Shared* document;
static Shared* document_event;  // the current document as one event, shared by every stream
static const char* folder;
static Conn* streams;

static void set_events(Conn* c, int out) {
  // Skips the system call when the registration already matches.
  if (c->want_out == out) return;
  c->want_out = out;
  struct epoll_event ev = {.events = EPOLLIN | (out ? EPOLLOUT : 0), .data.ptr = c};
  epoll_ctl(epfd, EPOLL_CTL_MOD, c->fd, &ev);
}

static void drop_out(Out* o) {
  shared_unref(o->head);
  shared_unref(o->body);
}

static void close_conn(Conn* c) {
  // Unlinks from the doubly linked stream list, moving the list head when c was first.
  if (c->stream) {
    if (c->prev_stream)
      c->prev_stream->next_stream = c->next_stream;
    else
      streams = c->next_stream;
    if (c->next_stream) c->next_stream->prev_stream = c->prev_stream;
  }
  // Releases the references still queued, walking the ring from q_start.
  for (int i = 0; i < c->q_len; i++) drop_out(&c->queue[(c->q_start + i) % kQueueCap]);
  close(c->fd);
  free(c->in);
  free(c);
}

// Writes what the socket takes; returns -1 when the peer is gone.
static int flush(Conn* c) {
  // A connection already marked dead is not written again.
  if (c->want_out == -1) return -1;
  while (c->q_len > 0) {
    Out* o = &c->queue[c->q_start];
    struct iovec iov[2];
    int n = 0;
    size_t head = o->head ? o->head->size : 0, sent = o->sent;
    if (sent < head) iov[n++] = (struct iovec){o->head->bytes + sent, head - sent};
    if (o->body) {
      size_t off = sent > head ? sent - head : 0;
      // The body always goes from off to its end, after any unsent head bytes in the same writev.
      iov[n++] = (struct iovec){o->body->bytes + off, o->body->size - off};
    }
    ssize_t w = writev(c->fd, iov, n);
    if (w < 0) {
      // The socket is full: the rest waits for EPOLLOUT.
      if (errno == EAGAIN) break;
      return -1;
    }
    o->sent += (size_t)w;
    // Only a fully written entry leaves the ring and gives up its references.
    if (o->sent == head + (o->body ? o->body->size : 0)) {
      drop_out(o);
      c->q_start = (c->q_start + 1) % kQueueCap;
      c->q_len--;
    }
  }
  // Asks for EPOLLOUT exactly while something is left to write.
  set_events(c, c->q_len > 0);
  return 0;
}

// Queues an answer part; a stalled stream keeps at most kQueueCap of them, dropping the oldest not
// yet begun, as the host's channel does.
static void enqueue(Conn* c, Shared* head, Shared* body) {
  if (c->q_len == kQueueCap) {
    // The oldest entry goes unless it has started sending, since cutting it would break the byte
    // stream; then the second goes. Example: 32 queued with the front half written, so entry 1 is
    // dropped and entries 2 to 31 shift down one slot.
    int victim = c->q_len > 1 && c->queue[c->q_start].sent > 0 ? 1 : 0;
    int at = (c->q_start + victim) % kQueueCap;
    drop_out(&c->queue[at]);
    for (int i = victim; i + 1 < c->q_len; i++)
      c->queue[(c->q_start + i) % kQueueCap] = c->queue[(c->q_start + i + 1) % kQueueCap];
    c->q_len--;
  }
  // Takes over the caller's references to head and body.
  c->queue[(c->q_start + c->q_len) % kQueueCap] = (Out){head, body, 0};
  c->q_len++;
}

static Shared* text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static Shared* text(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // The formatted bytes are copied without a NUL, sized by what vsnprintf reports; the new buffer
  // holds one reference.
  Shared* s = shared_new((size_t)n);
  memcpy(s->bytes, buf, (size_t)n);
  return s;
}

static void answer_json(Conn* c, Shared* body) {
  // A fresh head per answer, while the body only gains one more reference.
  enqueue(c,
          text("HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: %zu\r\n\r\n",
               body->size),
          shared_ref(body));
}

// One chunk of the event stream: "data: " + document + "\n\n", chunked.
static Shared* event_of(Shared* doc) {
  // 8 extra bytes: 6 for "data: " and 2 for the blank line ending the event. A 100-byte document
  // gives payload 108, size line "6c" plus CRLF, and 4 + 108 + 2 = 114 bytes in all.
  size_t payload = doc->size + 8;
  char size_line[32];
  int n = snprintf(size_line, sizeof size_line, "%zx\r\n", payload);
  Shared* e = shared_new((size_t)n + payload + 2);
  char* p = e->bytes;
  memcpy(p, size_line, (size_t)n), p += n;
  memcpy(p, "data: ", 6), p += 6;
  memcpy(p, doc->bytes, doc->size), p += doc->size;
  // Two newlines end the event, and CRLF ends the chunk.
  memcpy(p, "\n\n\r\n", 4);
  return e;
}

static int save(const char* bytes, size_t size) {
  char tmp[4096], dst[4096];
  snprintf(tmp, sizeof tmp, "%s/state.tmp", folder);
  snprintf(dst, sizeof dst, "%s/state.json", folder);
  // O_NOFOLLOW makes the open fail if the temporary path is a symbolic link.
  int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t w = write(fd, bytes + done, size - done);
    if (w <= 0) return close(fd), -1;
    done += (size_t)w;
  }
  // The data is synced before the rename, so the renamed file already holds all of it on disk.
  if (fsync(fd) != 0) return close(fd), -1;
  close(fd);
  if (rename(tmp, dst) != 0) return -1;
  int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  // Syncing the folder makes the rename itself durable; its result, 0 on success, is the
  // function's result.
  int ok = fsync(dir);
  close(dir);
  return ok;
}

static const char* find_header(const char* head, size_t len, const char* name) {
  size_t nl = strlen(name);
  // Matches only at a line start with the colon right after the name; the returned pointer follows
  // the colon, and strtoul skips any spaces.
  for (const char* p = head; p + nl < head + len; p++) {
    if ((p == head || p[-1] == '\n') && strncasecmp(p, name, nl) == 0 && p[nl] == ':')
      return p + nl + 1;
  }
  return NULL;
}

// Handles every complete request in the input; returns -1 to close.
static int handle(Conn* c) {
  for (;;) {
    if (c->stream) {
      // Once a connection is a stream, whatever else it sends is discarded.
      c->in_len = 0;  // a stream's peer sends nothing more that matters
      return 0;
    }
    char* end = memmem(c->in, c->in_len, "\r\n\r\n", 4);
    // No complete head yet: waits, unless more than 64 KiB has piled up without one, which closes
    // the connection.
    if (!end) return c->in_len > 65536 ? -1 : 0;
    size_t head_len = (size_t)(end - c->in) + 4;
    size_t body_len = 0;
    const char* cl = find_header(c->in, head_len, "content-length");
    if (cl) body_len = strtoul(cl, NULL, 10);
    // A body above kMaxBody closes the connection before it is buffered in full.
    if (body_len > kMaxBody) return -1;
    // Waits until the whole body has arrived.
    if (c->in_len < head_len + body_len) return 0;
    const char* body = c->in + head_len;

    // Routes by method and path including the trailing space, so a path with a query or suffix
    // falls through to 404.
    if (strncmp(c->in, "GET /api/state ", 15) == 0) {
      answer_json(c, document);
    } else if (strncmp(c->in, "PUT /api/state ", 15) == 0) {
      // On a failed save the old document stays and the client gets 500.
      if (save(body, body_len) != 0) {
        enqueue(c, text("HTTP/1.1 500 Internal Server Error\r\ncontent-length: 0\r\n\r\n"), NULL);
      } else {
        // Answers still queued keep the old document alive through their own references.
        shared_unref(document);
        document = shared_new(body_len);
        memcpy(document->bytes, body, body_len);
        shared_unref(document_event);
        document_event = event_of(document);
        for (Conn* s = streams; s; s = s->next_stream) {
          enqueue(s, NULL, shared_ref(document_event));
          // Not closed here: close_conn would free s while the loop still reads s->next_stream.
          if (flush(s) != 0) s->want_out = -1;  // closed below, once the walk is over
        }
        // The answer echoes the stored document.
        answer_json(c, document);
      }
    } else if (strncmp(c->in, "GET /api/events ", 16) == 0) {
      // A new stream first gets the current document's event, so it starts from the present state.
      enqueue(c,
              text("HTTP/1.1 200 OK\r\ncontent-type: text/event-stream\r\ncache-control: "
                   "no-cache\r\ntransfer-encoding: chunked\r\n\r\n"),
              shared_ref(document_event));
      // The connection joins the front of the stream list and handles no more requests.
      c->stream = 1;
      c->next_stream = streams;
      if (streams) streams->prev_stream = c;
      streams = c;
    } else {
      enqueue(c, text("HTTP/1.1 404 Not Found\r\ncontent-length: 0\r\n\r\n"), NULL);
    }
    // Removes the answered request, keeping any pipelined bytes after it for the next pass.
    memmove(c->in, c->in + head_len + body_len, c->in_len - head_len - body_len);
    c->in_len -= head_len + body_len;
    // A flush failure closes the connection.
    if (flush(c) != 0) return -1;
  }
}

// Any failure to open or read exits the process; the file becomes the starting document.
static Shared* read_file(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) perror(path), exit(1);
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  Shared* s = shared_new((size_t)size);
  if (fread(s->bytes, 1, (size_t)size, f) != (size_t)size) exit(1);
  fclose(f);
  return s;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s PORT DATA_FOLDER INITIAL_DOCUMENT_FILE\n", argv[0]);
    return 2;
  }
  // Writes to a closed peer then fail with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  folder = argv[2];
  document = read_file(argv[3]);
  document_event = event_of(document);

  int lfd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in addr = {.sin_family = AF_INET, .sin_port = htons((uint16_t)atoi(argv[1]))};
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(lfd, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(lfd, 4096) != 0) {
    perror("listen");
    return 1;
  }
  epfd = epoll_create1(EPOLL_CLOEXEC);
  // A NULL data pointer marks the listening socket; every connection carries its Conn.
  struct epoll_event lev = {.events = EPOLLIN, .data.ptr = NULL};
  epoll_ctl(epfd, EPOLL_CTL_ADD, lfd, &lev);

  struct epoll_event events[256];
  for (;;) {
    int n = epoll_wait(epfd, events, 256, -1);
    for (int i = 0; i < n; i++) {
      Conn* c = events[i].data.ptr;
      if (!c) {
        int fd;
        // Accepts every pending connection until accept4 fails.
        while ((fd = accept4(lfd, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
          setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          // calloc gives an empty input buffer and no EPOLLOUT registration.
          Conn* nc = calloc(1, sizeof(Conn));
          nc->fd = fd;
          struct epoll_event ev = {.events = EPOLLIN, .data.ptr = nc};
          epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev);
        }
        continue;
      }
      // A stream marked dead during a fan-out earlier in this batch gets no more I/O.
      int gone = c->want_out == -1;
      if (!gone && events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        for (;;) {
          // Keeps at least 64 KiB free before each read: the first buffer is 128 KiB and each
          // growth doubles it.
          if (c->in_cap - c->in_len < 65536) {
            c->in_cap = c->in_cap ? c->in_cap * 2 : 131072;
            c->in = realloc(c->in, c->in_cap);
          }
          ssize_t r = read(c->fd, c->in + c->in_len, c->in_cap - c->in_len);
          if (r > 0) {
            c->in_len += (size_t)r;
            continue;
          }
          // End of file or any error but EAGAIN ends the connection; EAGAIN means the socket is
          // drained.
          if (r == 0 || errno != EAGAIN) gone = 1;
          break;
        }
        if (!gone && handle(c) != 0) gone = 1;
      }
      // A writable socket flushes what is still queued.
      if (!gone && (events[i].events & EPOLLOUT) && flush(c) != 0) gone = 1;
      if (gone) close_conn(c);
    }
    // Streams whose write failed during a fan-out.
    for (Conn *s = streams, *next; s; s = next) {
      next = s->next_stream;
      // close_conn unlinks s, so next is taken first.
      if (s->want_out == -1) close_conn(s);
    }
  }
}
