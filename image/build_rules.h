// How the image loops are built, and why. These macros and constants are the only place a loop
// learns which program it is in; the compile options that go with the rules are set in
// image/CMakeLists.txt, and nowhere else.
//
// - Instruction sets. Every build assumes SSE2 (every machine the 32-bit program runs on has it),
//   so no loop has a branch without it. The SSSE3 and AVX2 loops are compiled for their
//   instruction set function by function (GLIMVAR_SSSE3, GLIMVAR_AVX2) and run only when the
//   processor offers it. The AVX2 loops keep 32-byte vectors on the stack, which the Windows
//   targets do not align to 32 bytes, so there the assembler writes every vector move as the
//   unaligned kind.
// - Which loops each program carries (GLIMVAR_WIDE_REGISTER_LOOPS, kWideRegisterLoops): the
//   64-bit builds carry two more, the AVX2 reach loop and the SSSE3 pixel pairs. The 32-bit
//   program leaves them out to stay within 64 KB: with its eight vector registers the AVX2 loop
//   measured no faster there, and the pixel-pair loop serves only sizes whose width shrinks to
//   three quarters or less while the height grows. For the same reason the 32-bit program takes
//   whole quarter steps before the reach loops (faster there), and its bands read up to ten
//   source rows rather than six (kBandSourceRows): it keeps a band's blends in memory rather than
//   in registers anyway, and growths by a little measured faster so.
// - What is inlined where: the pieces the band loops share (GLIMVAR_SHARED_HELPER) are inlined in
//   the 64-bit builds, and the 32-bit program keeps one copy of each. The row loop of the
//   small-block averaging (GLIMVAR_ROW_LOOP) is a function of its own per shape and row count in
//   the 64-bit builds: inlined into the walk of the rows, the blocks of ten columns took a
//   seventh longer. The 32-bit program is faster with it inlined.
// - Optimisation levels, in the Windows programs (the native builds keep their preset's): the
//   image loops at -O2, as fast as -O3 in the 32-bit program on the benchmark's cases (faster on
//   large shrinks) and a third smaller; the quarter-step loop at -O3, as at -O2 the 32-bit
//   program's growths by 4/3, 2 and 4 took up to a fifth longer; and -Os for the loops of sizes
//   seldom met (blocks of 2^24 pixels and more, sources one to five pixels wide or wider than 21
//   million, targets a few columns narrower than the source) and the code that runs once a
//   resize (the block's header, the processor's level, the choice of loop), which are made small
//   rather than fast.
#pragma once

#include <cstdint>

#define GLIMVAR_SSSE3 __attribute__((target("ssse3")))
#define GLIMVAR_AVX2 __attribute__((target("avx2")))

#if defined(__x86_64__)
#define GLIMVAR_WIDE_REGISTER_LOOPS 1
#define GLIMVAR_SHARED_HELPER inline
#define GLIMVAR_ROW_LOOP __attribute__((noinline))
#else
#define GLIMVAR_WIDE_REGISTER_LOOPS 0
#define GLIMVAR_SHARED_HELPER inline __attribute__((noinline))
#define GLIMVAR_ROW_LOOP
#endif
inline constexpr bool kWideRegisterLoops = GLIMVAR_WIDE_REGISTER_LOOPS;
inline constexpr int32_t kBandSourceRows = kWideRegisterLoops ? 6 : 10;
