#pragma once

// Runs the registered benchmarks, then prints, for each pair named "<case>/ours" and
// "<case>/<reference>", the time ratio ours / reference (below 1: ours is faster); the medians'
// ratio when the benchmarks are repeated.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench_ratio {

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            // With repetitions, the median stands for the case (it is reported after the runs).
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            if (r.iterations == 0) continue;
            // "<case>/<impl>[/real_time][/threads:N]": a thread count stays with the case.
            std::string name = r.run_name.str(), suffix;
            for (;;) {
                size_t slash = name.rfind('/');
                if (slash == std::string::npos) break;
                std::string last = name.substr(slash + 1);
                if (last == "real_time") {
                    name.resize(slash);
                } else if (last.compare(0, 8, "threads:") == 0) {
                    suffix = "/" + last + suffix;
                    name.resize(slash);
                } else {
                    break;
                }
            }
            size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            times[name.substr(0, slash) + suffix][name.substr(slash + 1)] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const {
        std::printf("\nratio (ours / reference time):\n");
        for (const auto &[name, by_impl] : times) {
            auto ours = by_impl.find("ours");
            if (ours == by_impl.end()) continue;
            for (const auto &[impl, t] : by_impl)
                if (impl != "ours")
                    std::printf("  %-40s vs %-16s %.2f\n", name.c_str(), impl.c_str(), ours->second / t);
        }
    }
    std::map<std::string, std::map<std::string, double>> times;
};

inline int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench_ratio
