#include "instruction_sets.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>

namespace stationdim::detail {

bool processor_has(InstructionSet set) {
  switch (set) {
    case InstructionSet::Portable:
      return true;
#if defined(__x86_64__)
    case InstructionSet::Sse2:
      return true;
    case InstructionSet::Avx2:
      // The check may run before the constructors that would set it up.
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
#else
    default:
      return false;
#endif
  }
  return false;
}

bool processor_has_fast_bit_deposit() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  // BMI1 comes with BMI2 on every processor; the walk by blocks uses both.
  return __builtin_cpu_supports("bmi") != 0 && __builtin_cpu_supports("bmi2") != 0 &&
         !(__builtin_cpu_is("amdfam15h") || __builtin_cpu_is("amdfam17h"));
#else
  return false;
#endif
}

namespace {
std::atomic<InstructionSet> limit{InstructionSet::Avx2};
}  // namespace

// The set STATIONDIM_INSTRUCTION_SET names ("portable", "sse2", "avx2"), or
// the widest there is when it names none.
InstructionSet asked_for() {
  const char* name = std::getenv("STATIONDIM_INSTRUCTION_SET");
  if (name == nullptr) return InstructionSet::Avx2;
  const std::string_view asked(name);
  if (asked == "portable") return InstructionSet::Portable;
  if (asked == "sse2") return InstructionSet::Sse2;
  return InstructionSet::Avx2;
}

InstructionSet widest_instruction_set() {
  // Read once, when a program first needs it.
  static const InstructionSet widest =
      std::min(asked_for(), processor_has(InstructionSet::Avx2)   ? InstructionSet::Avx2
                            : processor_has(InstructionSet::Sse2) ? InstructionSet::Sse2
                                                                  : InstructionSet::Portable);
  return std::min(widest, limit.load(std::memory_order_relaxed));
}

void limit_instruction_set(InstructionSet set) { limit.store(set, std::memory_order_relaxed); }

}  // namespace stationdim::detail
