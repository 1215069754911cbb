#pragma once

// Runs the registered benchmarks, then prints, for each pair named "<case>/ours" and
// "<case>/<reference>", the time ratio ours / reference (below 1: ours is faster). With
// --benchmark_repetitions the ratio is of the medians. --ratio_time=cpu takes CPU time instead of
// real time (single-threaded cases on a loaded machine, where real time counts descheduling).
// A program whose reference does more than "ours" (say, a string pull with every portal crossing)
// names the row of ours that does the same work: that row's ratio is printed in its place.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_ratio {

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            // With repetitions, the median stands for the case (it is reported after the runs).
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate ? !median : r.iterations == 0 || r.repetitions > 1) continue;
            // "<case>/<impl>[/iterations:N][/real_time|/manual_time][/threads:N]": a thread count
            // stays with the case.
            std::string name = r.run_name.str(), suffix;
            for (;;) {
                size_t slash = name.rfind('/');
                if (slash == std::string::npos) break;
                std::string last = name.substr(slash + 1);
                if (last == "real_time" || last == "manual_time" || last.compare(0, 11, "iterations:") == 0) {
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
            times[name.substr(0, slash) + suffix][name.substr(slash + 1)] =
                cpu_time ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const {
        std::printf("\nratio (ours / reference %s time):\n", cpu_time ? "CPU" : "real");
        for (const auto &[name, by_impl] : times) {
            if (by_impl.find("ours") == by_impl.end()) continue;
            for (const auto &[impl, t] : by_impl) {
                if (impl == "ours") continue;
                auto same_work = ours_doing.find(impl);
                const std::string ours = same_work == ours_doing.end() ? "ours" : same_work->second;
                auto our_time = by_impl.find(ours);
                if (our_time == by_impl.end() || impl == ours) continue;
                const std::string label = ours == "ours" ? name : name + " " + ours;
                std::printf("  %-40s vs %-16s %.2f\n", label.c_str(), impl.c_str(), our_time->second / t);
            }
        }
    }
    std::map<std::string, std::map<std::string, double>> times;
    // Reference row -> the row of ours doing the same work, where it is not "ours".
    std::map<std::string, std::string> ours_doing;
    bool cpu_time = false;
};

inline int main(int argc, char **argv, std::map<std::string, std::string> ours_doing = {}) {
    Reporter reporter;
    reporter.ours_doing = std::move(ours_doing);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--ratio_time=cpu")
            reporter.cpu_time = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench_ratio
