// The counting allocator: replaces operator new for the whole program that links it (bench_counting_allocator in
// CMakeLists.txt), so that bench::Allocations() reads every heap allocation. Only the programs that report
// allocations link it; the others keep the library's allocator and their timings.
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bench_support.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
std::atomic<bool> g_trap{false};
}  // namespace

// The nothrow forms call these (aligned ones go to the library's own and are not counted). Kept out of line: inlined, g++ pairs the free below with the
// new-expression at the call site and warns of a mismatch.
__attribute__((noinline)) void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (g_trap.load(std::memory_order_relaxed)) std::raise(SIGTRAP);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t n) { return operator new(n); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace bench {

uint64_t Allocations() { return g_allocations.load(); }
void TrapAllocations(bool on) { g_trap = on; }

}  // namespace bench
