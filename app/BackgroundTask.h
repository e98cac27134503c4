#pragma once
// BackgroundTask: runs one piece of blocking work off the UI thread, then calls back on
// the UI thread with its outcome; cut off on destruction.
//
// - start(work, abort, done): work() runs on a thread of its own. When it returns or
//   throws, done(failure) is posted to the thread the task lives on (the UI thread) and
//   runs there from its event loop; failure is what work() threw, or null. By the time
//   done() runs the thread has ended, so work() touches nothing any more.
// - One run at a time: start() while a run is under way starts nothing and returns false.
// - cancel() ends a run at once: abort() (called on the calling thread while work() runs;
//   it must make work() return soon), then the thread is joined and the outcome dropped:
//   done() is not called for that run, not even when its outcome is already on its way.
// - The destructor cancels. An outcome posted to a task that is gone is never delivered,
//   so a late outcome can never reach a destroyed window.

#include <QObject>

#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

namespace korvanta {

class BackgroundTask : public QObject {
    Q_OBJECT

public:
    using Work = std::function<void()>;
    using Abort = std::function<void()>;
    using Done = std::function<void(std::exception_ptr failure)>;

    explicit BackgroundTask(QObject* parent = nullptr);
    ~BackgroundTask() override;

    // From start() until done() is called or the run is cancelled.
    bool running() const { return worker_.joinable(); }

    bool start(Work work, Abort abort, Done done);
    void cancel();

private:
    void finish(std::uint64_t run, std::exception_ptr failure);

    std::thread worker_;
    Abort abort_;
    Done done_;
    std::uint64_t run_ = 0;  // tells the current run's outcome from a cancelled one's
};

}  // namespace korvanta
