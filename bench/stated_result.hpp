// What every benchmark does before it times anything: it runs its body once on its stated
// inputs and checks that the body gives the stated result, so that the figures are those of
// the computation they name (and not of one on inputs the optimiser folded, or never stored).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

namespace bench {

// The values as %.17g, between braces.
inline std::string values_text(std::span<const double> v) {
  std::string text = "{";
  for (std::size_t k = 0; k < v.size(); ++k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%.17g", k ? ", " : "", v[k]);
    text += buf;
  }
  return text + "}";
}

// True when `got` is `stated` to the bit; otherwise the benchmark stops with both.
inline bool gives_stated_result(benchmark::State& state, std::span<const double> got, std::span<const double> stated) {
  if (got.size() == stated.size() && std::memcmp(got.data(), stated.data(), got.size_bytes()) == 0) return true;
  const std::string text = "the body gives " + values_text(got) + " for its stated inputs, not " + values_text(stated);
  state.SkipWithError(text.c_str());
  return false;
}

// Hands an address to the optimiser as unknown: an asm statement that may read and write all
// memory gets it in a register. Before a pass, on the inputs: the pass reads them anew, and
// nothing of it is computed ahead from them or once for all passes. After it, on the outputs:
// they are stored. (benchmark::DoNotOptimize on a local double that the body then reads is
// not enough: with GCC 12 at -O2 its "r,m" operand can leave the body reading a value that
// was never stored.)
inline void opaque(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

}  // namespace bench
