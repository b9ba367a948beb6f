#pragma once
// The ratio summary every benchmark here prints after the usual report: each
// case per iteration and as a ratio to a baseline of the same run. With
// repetitions the figures are the medians (the other aggregates, a mean pulled
// by one slow repetition or a coefficient of variation, are no time at all);
// without them, the one run. The summary says which it used and on how many
// cores the process was allowed to run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace bench {

// The cores this process may run on (taskset narrows them).
inline int cores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Cpu, Real };

    struct Options {
        std::string baseline;       // function name of the baseline benchmark
        std::string title;          // what one iteration is, e.g. "one frame"
        Clock clock = Clock::Cpu;
        double unitNs = 1000;       // the unit of the table, in nanoseconds
        std::string unitName = "us";
        // A note after a row (e.g. over a budget); none by default.
        std::function<std::string(const std::string& name, double ns)> note;
    };

    explicit RatioReporter(Options o) : o_(std::move(o)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.str();
            Entry& e = entries_[name];
            if (e.order < 0) {
                e.order = next_++;
                e.function = r.run_name.function_name;
            }
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name != "median") continue;
                e.median = Sample{timeNs(r), r.counters};
                e.repetitions = std::max<int64_t>(e.repetitions, r.repetitions);
            } else {
                e.runs.push_back(Sample{timeNs(r), r.counters});
                e.repetitions = std::max<int64_t>(e.repetitions, r.repetitions);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        print();
    }

    // The figure of a case in nanoseconds per iteration: the median of its repetitions, or its one run.
    std::optional<double> ns(const std::string& name) const {
        const Entry* e = find(name);
        if (!e) return std::nullopt;
        return e->figure().ns;
    }

    // A user counter of a case, read like its time.
    std::optional<double> counter(const std::string& name, const std::string& counter) const {
        const Entry* e = find(name);
        if (!e) return std::nullopt;
        const Sample s = e->figure(counter);
        auto it = s.counters.find(counter);
        if (it == s.counters.end()) return std::nullopt;
        return double(it->second);
    }

    // Which figure the summary used, said in words.
    std::string basis() const {
        int64_t reps = 1;
        bool aggregated = false;
        for (const auto& [name, e] : entries_) {
            reps = std::max(reps, e.repetitions);
            aggregated = aggregated || e.median.has_value();
        }
        std::string out = reps > 1 ? "the median of " + std::to_string(reps) + " repetitions" : "one run each";
        if (reps > 1 && !aggregated) out += " (worked out from the runs)";
        out += ", " + std::string(o_.clock == Clock::Cpu ? "CPU" : "wall") + " time, on " + std::to_string(cores()) +
               (cores() == 1 ? " core" : " cores");
        return out;
    }

    // Extra lines after the table (a ratio of a counter, an aim).
    std::function<void(const RatioReporter&)> after;

private:
    struct Sample {
        double ns = 0;
        benchmark::UserCounters counters;
    };
    struct Entry {
        int order = -1;
        std::string function;
        std::optional<Sample> median;
        std::vector<Sample> runs;
        int64_t repetitions = 1;
        // The median aggregate when there is one, else the median of the runs.
        Sample figure(const std::string& counter = {}) const {
            if (median) return *median;
            if (runs.empty()) return {};
            std::vector<Sample> sorted = runs;
            auto key = [&counter](const Sample& s) {
                if (counter.empty()) return s.ns;
                auto it = s.counters.find(counter);
                return it == s.counters.end() ? 0.0 : double(it->second);
            };
            std::sort(sorted.begin(), sorted.end(), [&](const Sample& a, const Sample& b) { return key(a) < key(b); });
            const size_t n = sorted.size();
            if (n % 2 == 1) return sorted[n / 2];
            Sample mid = sorted[n / 2];
            const Sample& low = sorted[n / 2 - 1];
            mid.ns = (mid.ns + low.ns) / 2;
            for (auto& [k, c] : mid.counters) {
                auto it = low.counters.find(k);
                if (it != low.counters.end()) c = benchmark::Counter((double(c) + double(it->second)) / 2);
            }
            return mid;
        }
    };

    double timeNs(const Run& r) const {
        const double t = o_.clock == Clock::Cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
        return t * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }

    // By full name, else the first case of that function.
    const Entry* find(const std::string& name) const {
        if (auto it = entries_.find(name); it != entries_.end()) return &it->second;
        const Entry* best = nullptr;
        for (const auto& [n, e] : entries_)
            if (e.function == name && (!best || e.order < best->order)) best = &e;
        return best;
    }

    void print() const {
        std::vector<std::pair<std::string, const Entry*>> rows;
        for (const auto& [name, e] : entries_) rows.emplace_back(name, &e);
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
        const auto base = ns(o_.baseline);
        size_t width = o_.title.size();
        for (const auto& row : rows) width = std::max(width, row.first.size());
        const std::string unit = o_.unitName + " each";
        std::printf("\n%-*s %14s %12s\n", int(width), o_.title.c_str(), unit.c_str(), "x baseline");
        for (const auto& [name, e] : rows) {
            const double v = e->figure().ns;
            const std::string note = o_.note ? o_.note(name, v) : std::string();
            if (base && *base > 0)
                std::printf("%-*s %14.2f %12.2f%s\n", int(width), name.c_str(), v / o_.unitNs, v / *base, note.c_str());
            else
                std::printf("%-*s %14.2f %12s%s\n", int(width), name.c_str(), v / o_.unitNs, "-", note.c_str());
        }
        if (!base || *base <= 0) std::printf("(the baseline %s did not run: no ratios)\n", o_.baseline.c_str());
        std::printf("baseline %s; figures: %s\n", o_.baseline.c_str(), basis().c_str());
        if (after) after(*this);
        std::fflush(stdout);
    }

    Options o_;
    std::map<std::string, Entry> entries_;
    int next_ = 0;
};

} // namespace bench
