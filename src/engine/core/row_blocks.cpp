// Row blocks on a few helper threads started once and kept asleep between calls: a slider change
// then costs a wake-up per helper, not a thread start.
#include "engine/core/row_blocks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmora {

namespace {

constexpr int kMaxThreads = 16;
// Slices per thread: small enough that whoever is free takes the next one, large enough that
// taking one costs nothing next to doing it.
constexpr int kSlicesPerThread = 8;

int coreCount() {
    static const int cores =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
    return cores;
}

// One call's slices. Whoever takes a slice runs it; the body is only reached while the calling
// thread is still waiting for the slices taken, so it never outlives the call.
struct Job {
    const std::function<void(int, int)>* body = nullptr;
    int rows = 0;
    int sliceRows = 0;
    int slices = 0;
    std::atomic<int> next{0};

    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;                // guarded by mutex
    std::exception_ptr failure;  // guarded by mutex

    void work() {
        for (;;) {
            const int slice = next.fetch_add(1, std::memory_order_relaxed);
            if (slice >= slices) {
                return;
            }
            const int first = slice * sliceRows;
            std::exception_ptr error;
            try {
                (*body)(first, std::min(rows, first + sliceRows));
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            if (error && !failure) {
                failure = error;
            }
            if (++done == slices) {
                finished.notify_all();
            }
        }
    }
};

// Helper threads, one per core beyond the first, asleep until a job is posted. Never destroyed:
// they sleep through the program's end.
class Helpers {
public:
    static Helpers& instance() {
        static Helpers* helpers = new Helpers(coreCount() - 1);
        return *helpers;
    }

    void run(const std::shared_ptr<Job>& job) {
        {
            const std::lock_guard lock(mutex_);
            job_ = job;
            ++generation_;
        }
        wake_.notify_all();
        job->work();
        {
            std::unique_lock lock(job->mutex);
            job->finished.wait(lock, [&] { return job->done == job->slices; });
        }
        const std::lock_guard lock(mutex_);
        if (job_ == job) {
            job_.reset();
        }
    }

private:
    explicit Helpers(int count) {
        for (int i = 0; i < count; ++i) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::system_error&) {
                break;  // fewer helpers; the calling thread does what is left
            }
        }
    }

    void serve() {
        std::uint64_t seen = 0;
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return generation_ != seen; });
                seen = generation_;
                job = job_;
            }
            if (job) {
                job->work();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Job> job_;
    std::uint64_t generation_ = 0;
};

}  // namespace

int rowBlockCount(int rows, std::size_t bytes) {
    if (rows <= 1) {
        return 1;
    }
    const std::size_t byMemory = std::max<std::size_t>(bytes / kMinBytesPerRowBlock, 1);
    return static_cast<int>(std::min<std::size_t>(
        {static_cast<std::size_t>(coreCount()), byMemory, static_cast<std::size_t>(rows)}));
}

void forRowBlocks(int rows, std::size_t bytes, const std::function<void(int, int)>& body) {
    if (rows <= 0) {
        return;
    }
    const int threads = rowBlockCount(rows, bytes);
    if (threads == 1) {
        body(0, rows);
        return;
    }
    auto job = std::make_shared<Job>();
    job->body = &body;
    job->rows = rows;
    job->sliceRows = std::max(1, rows / (threads * kSlicesPerThread));
    job->slices = (rows + job->sliceRows - 1) / job->sliceRows;
    Helpers::instance().run(job);
    if (job->failure) {
        std::rethrow_exception(job->failure);
    }
}

}  // namespace velmora
