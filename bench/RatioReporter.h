// The console reporter that also collects each benchmark's real-time factor (its "x_realtime"
// counter), so that a program can print ratios against the raw decode after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
  // With --benchmark_repetitions the medians are kept, otherwise the single runs.
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const auto& run : Runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      auto it = run.counters.find("x_realtime");
      if (it != run.counters.end()) Factors[run.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> Factors;
};
