// Whether this processor has the wider instructions that the block loops use. Each question
// reads what the compiler runtime found out about the processor once, at start-up.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#define VEILBOX_X86 1

namespace veilbox {

inline bool ProcessorHasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

inline bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace veilbox

// For functions compiled for one of them. 32-bit Windows keeps the stack 4-byte aligned, so
// there they also realign it for their vector spills.
#if defined(__i386__)
#define VEILBOX_TARGET(features) __attribute__((target(features), force_align_arg_pointer))
#else
#define VEILBOX_TARGET(features) __attribute__((target(features)))
#endif

#endif
