#pragma once
// The figure of each benchmark that a benchmark's ratios compare: with repetitions the
// median of them (a shared machine's stray slow run moves a mean, not a median), else
// its one run. Keyed by the benchmark's name without an aggregate's suffix, e.g.
// "BM_ExpatAlone/attributes:1".

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class MedianFigures : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    figures_[name] = run.GetAdjustedRealTime();
                    fromMedian_.insert(name);
                }
            } else if (!fromMedian_.count(name)) {
                figures_[name] = run.GetAdjustedRealTime();
            }
        }
    }

    // In the benchmark's time unit; none when it did not run.
    std::optional<double> operator[](const std::string& name) const {
        auto found = figures_.find(name);
        if (found == figures_.end()) return std::nullopt;
        return found->second;
    }

private:
    std::map<std::string, double> figures_;
    std::set<std::string> fromMedian_;
};
