// The instruction sets the hot loops are built for, beside the portable code
// every processor runs. One is chosen when the program starts, the widest the
// processor has, or a narrower one that the environment variable
// STATIONDIM_INSTRUCTION_SET names ("portable", "sse2"); each gives the same
// bits as the portable code.
#pragma once

namespace stationdim::detail {

enum class InstructionSet {
  Portable,  // plain C++, whatever the compiler makes of it
  Sse2,      // every x86-64 processor
  Avx2,      // with FMA beside it, as processors have them
};

// Whether the processor runs code built for `set` (and the build has it).
bool processor_has(InstructionSet set);

// Whether the processor has BMI2's bit deposit (pdep) at the speed of an
// addition: every one with BMI2 but AMD's before Zen 3, where it is
// microcoded and slow. Only speed depends on it, never a result.
bool processor_has_fast_bit_deposit();

// The widest set the processor has, found once, no wider than the one
// STATIONDIM_INSTRUCTION_SET names and than the limit.
InstructionSet widest_instruction_set();

// Sets that limit (the widest set there is, unless told): tests run the
// narrower code on processors that have the wider.
void limit_instruction_set(InstructionSet limit);

}  // namespace stationdim::detail
