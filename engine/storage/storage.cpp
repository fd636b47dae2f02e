#include "engine/storage/storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage_thread.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

struct DirState {
  std::optional<fs::path> override;
  fs::path current;  // what Get() last returned (kept so that it can hand out a reference)
  bool created = false;
  std::function<fs::path()> platformDefault;
};

DirState& Dirs() {
  static DirState state;
  return state;
}

void CreateDir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw StorageError(fmt::format("{}: cannot create data directory: {}", dir.string(), ec.message()));
}

std::atomic<WriteFault> g_fault{WriteFault::None};

// True when the test hook asked this stage to fail; the hook is spent by the write that sees it.
bool Injected(WriteFault stage) {
  WriteFault expected = stage;
  if (!g_fault.compare_exchange_strong(expected, WriteFault::None)) return false;
  errno = EIO;
  return true;
}

[[noreturn]] void Fail(const fs::path& file, std::string_view what, int err, bool injected) {
  throw StorageError(fmt::format("{}: {}: {}{}", file.string(), what, std::strerror(err),
                                 injected ? " (injected fault)" : ""));
}

// Writes all of `bytes`, riding out short writes and signals. False with errno set on failure.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool SyncFd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Makes `bak` a copy of `file` without `file` ever being missing: a hard link under a temp name, renamed over the
// old backup. Where hard links are not supported the bytes are copied (and synced) instead. False with errno set.
bool KeepBackup(const fs::path& file, const fs::path& bak) {
  const fs::path staging = fs::path(bak.string() + ".tmp");
  ::unlink(staging.c_str());
  if (::link(file.c_str(), staging.c_str()) != 0) {
    const int err = errno;
    if (err != EPERM && err != EXDEV && err != ENOTSUP && err != EOPNOTSUPP && err != EMLINK) return false;
    int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
      const int e = errno;
      ::close(in);
      errno = e;
      return false;
    }
    char buf[16384];
    bool ok = true;
    for (;;) {
      ssize_t n = ::read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) { ok = false; break; }
      if (n == 0) break;
      if (!WriteAll(out, std::string_view(buf, static_cast<size_t>(n)))) { ok = false; break; }
    }
    if (ok) ok = SyncFd(out);
    const int e = errno;
    ::close(in);
    if (::close(out) != 0 && ok) ok = false;
    if (!ok) {
      ::unlink(staging.c_str());
      errno = e;
      return false;
    }
  }
  if (::rename(staging.c_str(), bak.c_str()) != 0) {
    const int e = errno;
    ::unlink(staging.c_str());
    errno = e;
    return false;
  }
  return true;
}

}  // namespace

const fs::path& DataDir::Get() {
  DirState& s = Dirs();
  fs::path want = s.override ? *s.override : Default();
  if (!s.created || want != s.current) {
    CreateDir(want);
    s.current = std::move(want);
    s.created = true;
  }
  return s.current;
}

void DataDir::Set(const fs::path& dir) {
  CreateDir(dir);
  DirState& s = Dirs();
  s.override = dir;
  s.current = dir;
  s.created = true;
}

void DataDir::SetPlatformDefault(std::function<fs::path()> provider) { Dirs().platformDefault = std::move(provider); }

fs::path DataDir::Default() {
  if (const auto& platform = Dirs().platformDefault) {
    if (fs::path dir = platform(); !dir.empty()) return dir;
  }
  // XDG says a relative $XDG_DATA_HOME is invalid and must be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') return fs::path(xdg) / "shopgame";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return fs::path(home) / ".local" / "share" / "shopgame";
  return fs::path("shopgame-data");
}

void DataDir::Reset() {
  DirState& s = Dirs();
  s.override.reset();
  s.created = false;
  s.current.clear();
}

fs::path BackupPath(const fs::path& file) { return fs::path(file.string() + ".bak"); }

void InjectWriteFault(WriteFault fault) { g_fault.store(fault); }

void AtomicWrite(const fs::path& file, std::string_view bytes) {
  // The save file must never get ahead of the preferences: commit them first. A failure here throws before the
  // file is touched. Flush waits for the storage thread's queue too.
  if (Preferences::IsOpen()) {
    Preferences::Instance().Flush();
  } else if (StorageThread::Running() && !StorageThread::Wait(kStorageFlushLimit)) {
    throw StorageError(fmt::format("{}: not written: the storage thread is still busy with earlier writes",
                                   file.string()));
  }
  WriteWholeFile(file, bytes);
}

void WriteWholeFile(const fs::path& file, std::string_view bytes) {
  const fs::path temp = fs::path(file.string() + ".tmp");
  bool injected = Injected(WriteFault::OpenTemp);
  int fd = injected ? -1 : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    Fail(file, fmt::format("cannot create {}", temp.string()), err, injected);
  }

  // From here on every failure removes the temp file and leaves `file` as it was.
  // Callers read errno into `err` before building the message (which may itself touch errno): the order in which
  // a call's arguments are evaluated is unspecified.
  auto abandon = [&](int err, bool inj, bool closeFd, const std::string& what) {
    if (closeFd) ::close(fd);
    ::unlink(temp.c_str());
    Fail(file, what, err, inj);
  };

  bool ok;
  injected = Injected(WriteFault::WriteTemp);
  if (injected) {
    WriteAll(fd, bytes.substr(0, bytes.size() / 2));  // a torn write, as a full disk would leave it
    errno = EIO;
    ok = false;
  } else {
    ok = WriteAll(fd, bytes);
  }
  if (!ok) {
    const int err = errno;
    abandon(err, injected, true, fmt::format("cannot write {}", temp.string()));
  }

  injected = Injected(WriteFault::SyncTemp);
  ok = !injected && SyncFd(fd);
  if (!ok) {
    const int err = errno;
    abandon(err, injected, true, fmt::format("cannot sync {}", temp.string()));
  }
  if (::close(fd) != 0) {
    const int err = errno;
    abandon(err, false, false, fmt::format("cannot close {}", temp.string()));
  }

  struct stat st;
  if (::stat(file.c_str(), &st) == 0) {
    if (!KeepBackup(file, BackupPath(file))) {
      const int err = errno;
      abandon(err, false, false, fmt::format("cannot keep the previous copy as {}", BackupPath(file).string()));
    }
  } else if (errno != ENOENT) {
    const int err = errno;
    abandon(err, false, false, "cannot inspect the current file");
  }

  injected = Injected(WriteFault::Rename);
  if (injected || ::rename(temp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    abandon(err, injected, false, fmt::format("cannot rename {} over it", temp.string()));
  }

  // Make the rename itself durable. The new content is already in place and complete, so a failure here is not a
  // failed write (throwing would claim the old file is still there): it is logged.
  fs::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0 || !SyncFd(dfd)) {
    const int err = errno;
    Log::Error("{}: cannot sync directory {}: {}", file.string(), dir.string(), std::strerror(err));
  }
  if (dfd >= 0) ::close(dfd);
}

std::unique_ptr<DataDirLock> DataDirLock::Acquire(const fs::path& dir, std::string& error) {
  const fs::path file = dir / "shopgame.lock";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    error = fmt::format("{}: cannot create the lock file: {}", file.string(), std::strerror(err));
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    std::string holder;
    char buf[32] = {};
    if (::pread(fd, buf, sizeof buf - 1, 0) > 0) holder = std::string(buf).substr(0, std::string(buf).find('\n'));
    ::close(fd);
    if (err == EWOULDBLOCK) {
      error = fmt::format("another copy of the game{} is already using the data folder {}; close it first, or "
                          "give this one another folder with --data-dir",
                          holder.empty() ? "" : fmt::format(" (process {})", holder), dir.string());
    } else {
      error = fmt::format("{}: cannot lock: {}", file.string(), std::strerror(err));
    }
    return nullptr;
  }
  // Only the pid for the message: a failed write changes nothing about the lock.
  const std::string pid = fmt::format("{}\n", ::getpid());
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
  return std::unique_ptr<DataDirLock>(new DataDirLock(fd));
}

DataDirLock::~DataDirLock() { ::close(fd_); }

std::optional<std::string> ReadFile(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return std::nullopt;
    throw StorageError(fmt::format("{}: cannot open: {}", file.string(), std::strerror(err)));
  }
  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw StorageError(fmt::format("{}: cannot read: {}", file.string(), std::strerror(err)));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace engine
