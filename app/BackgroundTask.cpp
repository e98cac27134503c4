// The one worker thread of the window: runs a blocking request, posts its outcome back to
// the UI thread, and on cancel aborts, joins and drops the outcome.

#include "BackgroundTask.h"

#include <utility>

namespace korvanta {

BackgroundTask::BackgroundTask(QObject* parent) : QObject(parent) { }

BackgroundTask::~BackgroundTask()
{
    cancel();
}

bool BackgroundTask::start(Work work, Abort abort, Done done)
{
    if (running())
        return false;
    abort_ = std::move(abort);
    done_ = std::move(done);
    const std::uint64_t run = ++run_;
    worker_ = std::thread([this, run, work = std::move(work)] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, never blocking: the task's thread may be joining this one right now.
        QMetaObject::invokeMethod(
            this, [this, run, failure] { finish(run, failure); }, Qt::QueuedConnection);
    });
    return true;
}

void BackgroundTask::cancel()
{
    if (!running())
        return;
    if (abort_)
        abort_();
    worker_.join();
    ++run_;  // an outcome already queued is now stale
    abort_ = nullptr;
    done_ = nullptr;
}

void BackgroundTask::finish(std::uint64_t run, std::exception_ptr failure)
{
    if (run != run_ || !running())
        return;      // cancelled
    worker_.join();  // it has nothing left to do but end
    abort_ = nullptr;
    const Done done = std::exchange(done_, nullptr);
    if (done)
        done(failure);
}

}  // namespace korvanta
