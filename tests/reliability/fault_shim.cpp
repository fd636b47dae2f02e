// A fault-injecting file layer, preloaded (LD_PRELOAD) into the game: it counts the calls that change files under
// one folder and, at the Nth, kills the process (SIGKILL, as a phone's task killer or a power cut would end it) or
// makes that one call fail. Reads are passed through uncounted: the sweep is about what a write in flight leaves.
//
// Environment:
//   SHIM_DIR    the folder whose files count (absolute, no trailing slash); nothing counts without it
//   SHIM_AT     the 1-based index of the call to act on; 0 or unset: only count
//   SHIM_MODE   "kill" (default), "eio" (that call fails with EIO) or "enospc" (that call and every later one fail
//               with ENOSPC, as a disk that filled up)
//   SHIM_COUNT  a file (outside SHIM_DIR) that receives the number of counted calls at exit
//   SHIM_TRACE  a file (outside SHIM_DIR) that gets one line per rename into SHIM_DIR that completed, with the
//               call index ("<index> <new path>"), written before the next call can act
//   SHIM_SNAPSHOT  a folder (outside SHIM_DIR): after the k-th completed rename onto a file named "Data", that
//               file's bytes are copied there as "Data.<k>" (k from 1), so a sweep knows every save a run made
//   SHIM_FSYNCS a file (outside SHIM_DIR) that receives, at exit, "<on the main thread> <on other threads>": the
//               fsync and fdatasync calls on files under SHIM_DIR, by the thread that made them
// Counted: open/openat/creat (any mode), write, pwrite, writev, fsync, fdatasync, ftruncate, rename, link, unlink.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr int kMaxFd = 65536;
unsigned char g_tracked[kMaxFd];  // fds opened on a path under SHIM_DIR

const char* g_dir = nullptr;
size_t g_dirLen = 0;
long g_at = 0;
int g_mode = 0;  // 0 kill, 1 eio, 2 enospc
long g_count = 0;
long g_mainSyncs = 0;   // fsync/fdatasync under SHIM_DIR on the main thread (whose thread id is the process id)
long g_otherSyncs = 0;  // ... on any other thread
const char* g_syncsFile = nullptr;
const char* g_countFile = nullptr;
const char* g_traceFile = nullptr;
bool g_ready = false;

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Init() {
  if (g_ready) return;
  g_ready = true;
  g_dir = getenv("SHIM_DIR");
  if (g_dir && *g_dir) g_dirLen = strlen(g_dir); else g_dir = nullptr;
  if (const char* at = getenv("SHIM_AT")) g_at = strtol(at, nullptr, 10);
  if (const char* mode = getenv("SHIM_MODE")) g_mode = strcmp(mode, "eio") == 0 ? 1 : strcmp(mode, "enospc") == 0 ? 2 : 0;
  g_countFile = getenv("SHIM_COUNT");
  g_traceFile = getenv("SHIM_TRACE");
  g_syncsFile = getenv("SHIM_FSYNCS");
}

void CountSync() {
  const bool main = static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
  __atomic_add_fetch(main ? &g_mainSyncs : &g_otherSyncs, 1, __ATOMIC_SEQ_CST);
}

bool Under(const char* path) {
  Init();
  if (!g_dir || !path) return false;
  return strncmp(path, g_dir, g_dirLen) == 0 && (path[g_dirLen] == '/' || path[g_dirLen] == '\0');
}

bool Tracked(int fd) { return fd >= 0 && fd < kMaxFd && g_tracked[fd]; }

// Counts one call; true when this call must fail (errno is then set). Kills at the chosen call.
bool Hit() {
  const long n = __atomic_add_fetch(&g_count, 1, __ATOMIC_SEQ_CST);
  if (g_at <= 0) return false;
  if (g_mode == 2 && n >= g_at) {
    errno = ENOSPC;
    return true;
  }
  if (n != g_at) return false;
  if (g_mode == 0) kill(getpid(), SIGKILL);
  errno = EIO;
  return true;
}

void AppendLine(const char* file, const char* line) {
  static auto realOpen = Next<int (*)(const char*, int, ...)>("open");
  static auto realWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
  const int fd = realOpen(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  realWrite(fd, line, strlen(line));
  close(fd);
}

int Opened(int fd, const char* path) {
  if (fd >= 0 && fd < kMaxFd) g_tracked[fd] = Under(path) ? 1 : 0;
  return fd;
}

__attribute__((destructor)) void Report() {
  char line[64];
  if (g_syncsFile) {
    snprintf(line, sizeof line, "%ld %ld\n", __atomic_load_n(&g_mainSyncs, __ATOMIC_SEQ_CST),
             __atomic_load_n(&g_otherSyncs, __ATOMIC_SEQ_CST));
    AppendLine(g_syncsFile, line);
  }
  if (!g_countFile) return;
  snprintf(line, sizeof line, "%ld\n", g_count);
  AppendLine(g_countFile, line);
}

int OpenCommon(const char* fnName, int dirfd, const char* path, int flags, mode_t mode, bool at) {
  if (Under(path) && Hit()) return -1;
  int fd;
  if (at) {
    static auto real = Next<int (*)(int, const char*, int, ...)>("openat");
    fd = real(dirfd, path, flags, mode);
  } else {
    static auto real = Next<int (*)(const char*, int, ...)>("open");
    fd = real(path, flags, mode);
  }
  (void)fnName;
  return Opened(fd, path);
}

mode_t ModeArg(int flags, va_list ap) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenCommon("open", AT_FDCWD, path, flags, mode, false);
}
int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenCommon("open64", AT_FDCWD, path, flags, mode, false);
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenCommon("openat", dirfd, path, flags, mode, true);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenCommon("openat64", dirfd, path, flags, mode, true);
}
int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

int close(int fd) {
  static auto real = Next<int (*)(int)>("close");
  if (fd >= 0 && fd < kMaxFd) g_tracked[fd] = 0;
  return real(fd);
}

ssize_t write(int fd, const void* buf, size_t n) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (Tracked(fd) && Hit()) return -1;
  return real(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (Tracked(fd) && Hit()) return -1;
  return real(fd, buf, n, off);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t off) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (Tracked(fd) && Hit()) return -1;
  return real(fd, buf, n, off);
}
ssize_t writev(int fd, const struct iovec* iov, int cnt) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (Tracked(fd) && Hit()) return -1;
  return real(fd, iov, cnt);
}
int fsync(int fd) {
  static auto real = Next<int (*)(int)>("fsync");
  if (Tracked(fd)) CountSync();
  if (Tracked(fd) && Hit()) return -1;
  return real(fd);
}
int fdatasync(int fd) {
  static auto real = Next<int (*)(int)>("fdatasync");
  if (Tracked(fd)) CountSync();
  if (Tracked(fd) && Hit()) return -1;
  return real(fd);
}
int ftruncate(int fd, off_t len) {
  static auto real = Next<int (*)(int, off_t)>("ftruncate");
  if (Tracked(fd) && Hit()) return -1;
  return real(fd, len);
}
int ftruncate64(int fd, off64_t len) {
  static auto real = Next<int (*)(int, off64_t)>("ftruncate64");
  if (Tracked(fd) && Hit()) return -1;
  return real(fd, len);
}
int rename(const char* from, const char* to) {
  static auto real = Next<int (*)(const char*, const char*)>("rename");
  const bool counted = Under(from) || Under(to);
  if (counted && Hit()) return -1;
  const int rc = real(from, to);
  if (rc == 0 && counted && g_traceFile && Under(to)) {
    char line[4200];
    snprintf(line, sizeof line, "%ld %s\n", __atomic_load_n(&g_count, __ATOMIC_SEQ_CST), to);
    AppendLine(g_traceFile, line);
  }
  const char* base = strrchr(to, '/');
  const char* snapshots = getenv("SHIM_SNAPSHOT");
  if (rc == 0 && snapshots && Under(to) && base && strcmp(base, "/Data") == 0) {
    static long saves = 0;
    char target[4200];
    snprintf(target, sizeof target, "%s/Data.%ld", snapshots, ++saves);
    static auto realOpen = Next<int (*)(const char*, int, ...)>("open");
    static auto realRead = Next<ssize_t (*)(int, void*, size_t)>("read");
    static auto realWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
    const int in = realOpen(to, O_RDONLY | O_CLOEXEC);
    const int out = realOpen(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    char buf[8192];
    ssize_t n;
    while (in >= 0 && out >= 0 && (n = realRead(in, buf, sizeof buf)) > 0) realWrite(out, buf, static_cast<size_t>(n));
    if (in >= 0) close(in);
    if (out >= 0) close(out);
  }
  return rc;
}
int link(const char* from, const char* to) {
  static auto real = Next<int (*)(const char*, const char*)>("link");
  if ((Under(from) || Under(to)) && Hit()) return -1;
  return real(from, to);
}
int unlink(const char* path) {
  static auto real = Next<int (*)(const char*)>("unlink");
  if (Under(path) && Hit()) return -1;
  return real(path);
}

}  // extern "C"
