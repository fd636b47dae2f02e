// Tells the GL driver's heap apart from ours, for the memory benchmark's window run (LD_PRELOAD=libheap_split.so).
//
// In window mode the software GL driver (llvmpipe: LLVM compiling shaders, the rasteriser's bins) allocates on the
// same heap as the game, so no reading from outside can say whose the heap is. This library stands in front of
// malloc and friends, and for every block walks the call stack up to the first frame that decides: a GL driver
// library (LLVM, the DRI/gallium driver, libGL, GLX, EGL, glapi, gbm, drm) makes it the driver's; the game's own
// program or SDL makes it ours; the C and C++ runtimes and the X client libraries are passed over (they serve
// both). A block no frame decides within kDepth frames counts as ours, so the split never flatters the game.
//
// The live bytes of each side are published in a small file (HEAP_SPLIT_COUNTERS, a path) that the benchmark reads
// while the game runs, together with what the allocator holds from the system and where this library's own
// bookkeeping lies, so that the anonymous memory outside the allocator can be told apart too. Blocks are sized with malloc_usable_size, so a block is counted as what
// the allocator holds for it.
//
// What must hold: nothing here allocates through the hooked functions (the table and the maps cache are mmap'd,
// the maps are read with raw read(2)); a thread inside a hook calls the real allocator directly (backtrace() may
// allocate the first time it runs); the table is one lock's.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

enum { kOurs = 1, kDriver = 2 };
enum { kDepth = 24 };                 // stack frames looked at per block
enum { kSlots = 1 << 22 };            // live blocks tracked at once (64 MB of table, touched as needed)
enum { kMaxRanges = 2048 };           // executable mappings remembered
enum { kSystemEvery = 256 };          // blocks between readings of the allocator's own totals

// Published to the benchmark; written under the lock, read torn-tolerantly from outside.
struct Counters {
  uint64_t ours_live, driver_live;    // bytes
  uint64_t ours_peak, driver_peak;    // bytes
  uint64_t table_addr, table_len;     // this library's table, to leave out of the anonymous total
  uint64_t untracked;                 // blocks not tracked (the table was full)
  uint64_t system_bytes;              // what the allocator holds from the system (mallinfo2: arena + hblkhd),
                                      // refreshed every kSystemEvery blocks
};

struct Slot {
  uintptr_t ptr;                      // 0 empty, 1 deleted
  uint32_t size;                      // usable bytes (blocks over 4 GB are not expected)
  uint32_t side;
};

struct Range {
  uintptr_t lo, hi;
  int side;                           // kOurs, kDriver or 0 (passed over)
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct Counters dummy_counters;
static struct Counters* counters = &dummy_counters;
static struct Slot* table;
static struct Range* ranges;
static int range_count;
static int ready;
static __thread int inside;

static int Contains(const char* s, const char* part) { return strstr(s, part) != NULL; }

static int SideOf(const char* path, const char* self_exe) {
  static const char* const driver[] = {"libLLVM", "_dri.so", "libgallium", "libGL.so", "libGLX", "libEGL",
                                       "libglapi", "libGLdispatch", "libgbm", "libdrm", "libvulkan", "libz3",
                                       "libelf", "libsensors"};
  for (size_t i = 0; i < sizeof driver / sizeof *driver; ++i)
    if (Contains(path, driver[i])) return kDriver;
  if (strcmp(path, self_exe) == 0 || Contains(path, "libSDL2")) return kOurs;
  return 0;
}

// Reads /proc/self/maps into `ranges` (executable mappings only), without allocating.
static void ReadMaps(void) {
  static char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = 0;
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  static char buf[1 << 16];
  static char line[8192];
  size_t len = 0;
  range_count = 0;
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buf[i] != '\n') {
        if (len < sizeof line - 1) line[len++] = buf[i];
        continue;
      }
      line[len] = 0;
      len = 0;
      // "lo-hi perms offset dev inode path"
      char* end = NULL;
      uintptr_t lo = strtoull(line, &end, 16);
      if (!end || *end != '-') continue;
      uintptr_t hi = strtoull(end + 1, &end, 16);
      const char* perms = end + 1;
      if (strlen(perms) < 4 || perms[2] != 'x') continue;
      const char* path = strchr(perms, '/');
      if (!path || range_count >= kMaxRanges) continue;
      ranges[range_count++] = (struct Range){lo, hi, SideOf(path, exe)};
    }
  }
  close(fd);
}

// -1: in no known mapping.
static int SideOfAddress(uintptr_t a) {
  for (int i = 0; i < range_count; ++i)
    if (a >= ranges[i].lo && a < ranges[i].hi) return ranges[i].side;
  return -1;
}

static int Decide(void) {
  void* frames[kDepth];
  int n = backtrace(frames, kDepth);
  int reread = 0;
  for (int i = 1; i < n; ++i) {
    int side = SideOfAddress((uintptr_t)frames[i]);
    if (side < 0 && !reread) {  // a library loaded since the last reading
      ReadMaps();
      reread = 1;
      side = SideOfAddress((uintptr_t)frames[i]);
    }
    if (side > 0) return side;
  }
  return kOurs;
}

static void Init(void) {
  table = mmap(NULL, sizeof(struct Slot) * (size_t)kSlots, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS |
               MAP_NORESERVE, -1, 0);
  ranges = mmap(NULL, sizeof(struct Range) * kMaxRanges, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                0);
  if (table == MAP_FAILED || ranges == MAP_FAILED) return;
  const char* path = getenv("HEAP_SPLIT_COUNTERS");
  if (path) {
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0 && ftruncate(fd, sizeof(struct Counters)) == 0) {
      void* m = mmap(NULL, sizeof(struct Counters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (m != MAP_FAILED) counters = m;
    }
    if (fd >= 0) close(fd);
  }
  counters->table_addr = (uintptr_t)table;
  counters->table_len = sizeof(struct Slot) * (size_t)kSlots;
  ReadMaps();
  ready = 1;
}

static size_t Hash(uintptr_t p) { return (size_t)((p >> 4) * 0x9E3779B97F4A7C15ull >> 42) & (kSlots - 1); }

static void Track(void* p) {
  if (!p) return;
  if (inside) return;
  inside = 1;
  pthread_mutex_lock(&lock);
  if (!ready) Init();
  if (ready) {
    const int side = Decide();
    const size_t size = malloc_usable_size(p);
    size_t h = Hash((uintptr_t)p);
    int placed = 0;
    for (size_t k = 0; k < 64; ++k, h = (h + 1) & (kSlots - 1)) {
      if (table[h].ptr <= 1) {
        table[h] = (struct Slot){(uintptr_t)p, (uint32_t)size, (uint32_t)side};
        placed = 1;
        break;
      }
    }
    static unsigned blocks;
    if (++blocks % kSystemEvery == 1) {
      const struct mallinfo2 mi = mallinfo2();
      counters->system_bytes = mi.arena + mi.hblkhd;
    }
    if (!placed) {
      ++counters->untracked;
    } else if (side == kDriver) {
      counters->driver_live += size;
      if (counters->driver_live > counters->driver_peak) counters->driver_peak = counters->driver_live;
    } else {
      counters->ours_live += size;
      if (counters->ours_live > counters->ours_peak) counters->ours_peak = counters->ours_live;
    }
  }
  pthread_mutex_unlock(&lock);
  inside = 0;
}

static void Untrack(void* p) {
  if (!p || !ready) return;
  pthread_mutex_lock(&lock);
  size_t h = Hash((uintptr_t)p);
  for (size_t k = 0; k < 64; ++k, h = (h + 1) & (kSlots - 1)) {
    if (table[h].ptr == (uintptr_t)p) {
      if (table[h].side == kDriver)
        counters->driver_live -= table[h].size;
      else
        counters->ours_live -= table[h].size;
      table[h].ptr = 1;
      break;
    }
    if (table[h].ptr == 0) break;
  }
  pthread_mutex_unlock(&lock);
}

void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  Track(p);
  return p;
}

void* calloc(size_t a, size_t b) {
  void* p = __libc_calloc(a, b);
  Track(p);
  return p;
}

void* realloc(void* old, size_t n) {
  if (old && !inside) Untrack(old);
  void* p = __libc_realloc(old, n);
  if (p)
    Track(p);
  else if (old && n && !inside)
    Track(old);  // the old block stays when realloc fails
  return p;
}

void free(void* p) {
  if (!inside) Untrack(p);
  __libc_free(p);
}

void* memalign(size_t align, size_t n) {
  void* p = __libc_memalign(align, n);
  Track(p);
  return p;
}

void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }

int posix_memalign(void** out, size_t align, size_t n) {
  void* p = memalign(align < sizeof(void*) ? sizeof(void*) : align, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}

void* valloc(size_t n) { return memalign((size_t)sysconf(_SC_PAGESIZE), n); }

void* pvalloc(size_t n) {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  return memalign(page, (n + page - 1) / page * page);
}
