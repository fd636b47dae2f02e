#pragma once
// Busy-wait help for threads that hand work to each other microseconds apart.

namespace engine {

// Tells the core this thread is spinning on a flag: it yields the pipeline to a sibling thread and saves power
// without giving up the core.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace engine
