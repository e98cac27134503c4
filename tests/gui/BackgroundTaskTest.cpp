// BackgroundTask: the work runs off the UI thread, its outcome comes back on the UI
// thread, one run at a time, and a cancelled or destroyed task never calls back.

#include "BackgroundTask.h"
#include "GuiSupport.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;

// What one run's callback saw.
struct Outcome {
    bool called = false;
    bool onUiThread = false;
    std::string failure;  // the exception's text; empty: none
};

BackgroundTask::Done record(Outcome& outcome)
{
    return [&outcome](std::exception_ptr failure) {
        outcome.called = true;
        outcome.onUiThread = QThread::currentThread() == qApp->thread();
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                outcome.failure = e.what();
            }
        }
    };
}

TEST(BackgroundTask, RunsTheWorkOffTheUiThreadAndCallsBackOnIt)
{
    BackgroundTask task;
    std::atomic<bool> workOnUiThread{true};
    Outcome outcome;
    ASSERT_TRUE(
        task.start([&] { workOnUiThread = QThread::currentThread() == qApp->thread(); }, nullptr, record(outcome)));
    EXPECT_TRUE(task.running());
    ASSERT_TRUE(waitUntil([&] { return outcome.called; }));
    EXPECT_FALSE(workOnUiThread);
    EXPECT_TRUE(outcome.onUiThread);
    EXPECT_TRUE(outcome.failure.empty());
    EXPECT_FALSE(task.running());  // the thread has ended before the callback
}

TEST(BackgroundTask, HandsWhatTheWorkThrewToTheCallback)
{
    BackgroundTask task;
    Outcome outcome;
    ASSERT_TRUE(task.start([] { throw std::runtime_error("Socket Error # 10061\r\nConnection refused."); }, nullptr,
                           record(outcome)));
    ASSERT_TRUE(waitUntil([&] { return outcome.called; }));
    EXPECT_EQ(outcome.failure, "Socket Error # 10061\r\nConnection refused.");
}

TEST(BackgroundTask, StartsOneRunAtATimeAndTheNextAfterTheCallback)
{
    BackgroundTask task;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> runs{0};
    Outcome first;
    Outcome second;
    ASSERT_TRUE(task.start(
        [&, released] {
            ++runs;
            released.wait();
        },
        nullptr, record(first)));
    EXPECT_FALSE(task.start([&] { ++runs; }, nullptr, record(second)));
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return first.called; }));
    EXPECT_FALSE(second.called);
    EXPECT_EQ(runs, 1);

    ASSERT_TRUE(task.start([&] { ++runs; }, nullptr, record(second)));
    ASSERT_TRUE(waitUntil([&] { return second.called; }));
    EXPECT_EQ(runs, 2);
}

// The work blocks until abort() lets it go, as a request waiting for its endpoint does.
struct BlockingWork {
    std::promise<void> aborted;
    std::shared_future<void> abortedFuture = aborted.get_future().share();
    std::atomic<bool> started{false};
    std::atomic<int> aborts{0};

    BackgroundTask::Work work()
    {
        return [this, abortedFuture = abortedFuture] {
            started = true;
            abortedFuture.wait();
            throw std::runtime_error("aborted");
        };
    }
    BackgroundTask::Abort abort()
    {
        return [this] {
            if (aborts++ == 0)
                aborted.set_value();
        };
    }
};

TEST(BackgroundTask, CancelAbortsJoinsAndNeverCallsBack)
{
    BackgroundTask task;
    BlockingWork blocking;
    Outcome outcome;
    ASSERT_TRUE(task.start(blocking.work(), blocking.abort(), record(outcome)));
    ASSERT_TRUE(waitUntil([&] { return blocking.started.load(); }));

    task.cancel();  // returns only once the work has ended
    EXPECT_EQ(blocking.aborts, 1);
    EXPECT_FALSE(task.running());
    QTest::qWait(50);  // the outcome the thread posted on its way out must not surface
    EXPECT_FALSE(outcome.called);

    task.cancel();  // nothing under way: nothing happens
    EXPECT_EQ(blocking.aborts, 1);
}

TEST(BackgroundTask, AnOutcomeAlreadyPostedIsDroppedByCancel)
{
    BackgroundTask task;
    std::atomic<bool> done{false};
    Outcome outcome;
    ASSERT_TRUE(task.start([&] { done = true; }, nullptr, record(outcome)));
    while (!done)  // no event processing: the outcome stays queued
        QThread::yieldCurrentThread();
    task.cancel();  // the join makes sure the outcome has been posted
    QTest::qWait(50);
    EXPECT_FALSE(outcome.called);
}

TEST(BackgroundTask, DestroyingTheTaskCutsTheRunOff)
{
    auto task = std::make_unique<BackgroundTask>();
    BlockingWork blocking;
    Outcome outcome;
    ASSERT_TRUE(task->start(blocking.work(), blocking.abort(), record(outcome)));
    ASSERT_TRUE(waitUntil([&] { return blocking.started.load(); }));
    task.reset();
    EXPECT_EQ(blocking.aborts, 1);
    QTest::qWait(50);
    EXPECT_FALSE(outcome.called);
}

}  // namespace
}  // namespace korvanta::test
