// The main of every benchmark program: Google Benchmark's own steps, with the
// program's setUp() before the runs and its judge() after them, reading the
// medians that MedianReporter kept.

#include <benchmark/benchmark.h>

#include "BenchReport.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  if (!sprout::bench::setUp()) {
    return 1;
  }
  sprout::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  sprout::bench::judge(reporter);
  benchmark::Shutdown();
  return 0;
}
