#include "platform/linux/base/band_workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::base {

namespace {

// 0, or the band count a test set.
std::atomic<int> overridden{0};

// Whether this thread is running a part of a band job.
thread_local bool inBandJob = false;

// A part of a job, marked as such for the thread that runs it.
void runPart(const std::function<void(int)>& job, int part) {
    inBandJob = true;
    job(part);
    inBandJob = false;
}

int allowedCpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}

// Threads that wait for a job, run their part of it and report back. They
// start with the first job that needs them and end with the process.
class Workers {
public:
    ~Workers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        start_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void run(int parts, const std::function<void(int)>& job) {
        std::lock_guard<std::mutex> turn(turn_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (static_cast<int>(threads_.size()) < parts - 1) {
                const int index = static_cast<int>(threads_.size()) + 1;
                threads_.emplace_back([this, index] { work(index); });
            }
            job_ = &job;
            parts_ = parts;
            pending_ = parts - 1;
            ++generation_;
        }
        start_.notify_all();
        runPart(job, 0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        job_ = nullptr;
    }

private:
    void work(int index) {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            if (index >= parts_) continue;
            const std::function<void(int)>* job = job_;
            lock.unlock();
            runPart(*job, index);
            lock.lock();
            if (--pending_ == 0) done_.notify_one();
        }
    }

    std::mutex turn_;  // one job at a time
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* job_ = nullptr;
    int parts_ = 0;
    int pending_ = 0;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
};

}  // namespace

BandCountOverride::BandCountOverride(int bands) : previous_(overridden.exchange(std::clamp(bands, 1, kMostBands))) {}

BandCountOverride::~BandCountOverride() { overridden = previous_; }

int bandsFor(unsigned rows, unsigned leastRows) {
    if (const int forced = overridden.load(); forced != 0) return forced;
    static const int cpus = allowedCpus();
    const unsigned byRows = leastRows > 0 ? rows / leastRows : rows;
    return static_cast<int>(
        std::clamp<unsigned>(std::min<unsigned>(byRows, static_cast<unsigned>(cpus)), 1, kMostBands));
}

void runInBands(int parts, const std::function<void(int part)>& job) {
    if (inBandJob) {
        for (int part = 0; part < parts; ++part) job(part);
        return;
    }
    if (parts <= 1) {
        job(0);
        return;
    }
    static Workers workers;
    workers.run(parts, job);
}

void bandOf(unsigned top, unsigned bottom, int parts, int part, unsigned align, unsigned& from, unsigned& to) {
    auto edge = [&](int i) -> unsigned {
        if (i >= parts) return bottom;
        const std::uint64_t span = bottom - top;
        unsigned at = top + static_cast<unsigned>(span * static_cast<unsigned>(i) / static_cast<unsigned>(parts));
        if (align > 1) at = top + (at - top) / align * align;
        return std::min(at, bottom);
    };
    from = edge(part);
    to = edge(part + 1);
}

}  // namespace platform::base
