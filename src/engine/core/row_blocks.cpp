// Row blocks on short-lived threads: a slider change starts at most one thread per extra core,
// which costs tens of microseconds against milliseconds of work.
#include "engine/core/row_blocks.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora {

namespace {

constexpr int kMaxBlocks = 16;

int coreCount() {
    static const int cores =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxBlocks);
    return cores;
}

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
    const int blocks = rowBlockCount(rows, bytes);
    auto blockStart = [&](int block) {
        return static_cast<int>(static_cast<long long>(rows) * block / blocks);
    };
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(blocks));
    auto run = [&](int block) {
        try {
            body(blockStart(block), blockStart(block + 1));
        } catch (...) {
            failures[static_cast<std::size_t>(block)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(blocks));
    int inlineFrom = blocks;
    for (int block = 1; block < blocks; ++block) {
        try {
            threads.emplace_back(run, block);
        } catch (const std::system_error&) {
            inlineFrom = block;  // no thread to be had: the rest runs here
            break;
        }
    }
    run(0);
    for (int block = inlineFrom; block < blocks; ++block) {
        run(block);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

}  // namespace velmora
