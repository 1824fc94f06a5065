// Whether this processor has the wider instructions that the plug-ins' inner loops can use. Each
// question reads what the compiler runtime found out about the processor once, at start-up; the
// loops choose their form once, on their first call.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#define PLUGINS_X86 1

namespace cpu {

// Every x86-64 processor has SSE2; 32-bit code must ask.
inline bool ProcessorHasSse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}

inline bool ProcessorHasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

inline bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// AVX-512 with byte and word lanes, whose per-lane masks take a row of opaque bits as they are.
inline bool ProcessorHasAvx512bw() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw");
}

// Shifts by a count in any register, which frees the one register the older shifts take theirs
// from (there are few on a 32-bit processor).
inline bool ProcessorHasBmi2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi2");
}

}  // namespace cpu

// For functions compiled for one of them. 32-bit Windows keeps the stack 4-byte aligned, so
// there they also realign it for their vector spills.
#if defined(__i386__)
#define PLUGINS_TARGET(features) __attribute__((target(features), force_align_arg_pointer))
#else
#define PLUGINS_TARGET(features) __attribute__((target(features)))
#endif

#endif
