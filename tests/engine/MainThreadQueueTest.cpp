/*
 * Checks that posted closures run in order, one batch per drain, and that posts from several
 * threads are neither lost nor reordered within a thread. The queue is a shared instance, so each
 * test clears it first.
 */
#include <engine/base/MainThreadQueue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using engine::MainThreadQueue;

namespace {

TEST(MainThreadQueueTest, ClosuresPostedWhileDrainingWaitForTheNextDrain) {
    auto& queue = MainThreadQueue::getInstance();
    queue.clear();
    std::vector<int> order;
    // The first drain runs 1 and 2; 3 is posted during it and stays pending for the second.
    queue.post([&] {
        order.push_back(1);
        queue.post([&] { order.push_back(3); });
    });
    queue.post([&] { order.push_back(2); });
    EXPECT_EQ(queue.drain(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(queue.pending(), 1u);
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.drain(), 0u);
    queue.post({});
    EXPECT_EQ(queue.pending(), 0u) << "an empty closure is not queued";
}

TEST(MainThreadQueueTest, ManyThreadsLoseNothingAndKeepEachThreadsOrder) {
    auto& queue = MainThreadQueue::getInstance();
    queue.clear();
    constexpr int kThreads = 8;
    constexpr int kPerThread = 5000;
    // Filled only by closures that drain runs on this thread, so it needs no lock.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) queue.post([&seen, t, i] { seen[t].push_back(i); });
            // Comes after the thread's last post, so at zero nothing more arrives and the drain
            // after the joins takes the rest.
            --running;
        });
    }
    // The main thread drains while the others post, as the frame loop does.
    while (running > 0) queue.drain();
    for (auto& thread : threads) thread.join();
    queue.drain();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread)) << "thread " << t;
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t << " out of order";
    }
}

}  // namespace
