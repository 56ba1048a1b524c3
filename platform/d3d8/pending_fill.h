// Work on a texture's levels that runs on a worker thread, and that whoever
// needs the levels first either waits for or runs itself (see level_fill.h).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace kd3d8 {

class PendingFill {
public:
    explicit PendingFill(std::function<void()> work);
    // Runs the work on this thread unless the worker has started it, and
    // returns once it is done.
    void Finish();
    // Drops the work if nobody has started it; otherwise waits for its end.
    void Cancel();
    // The worker's side: runs the work unless it was started or dropped.
    void RunQueued();

private:
    enum class State { Queued, Running, Done };
    // Takes the work for this thread, or returns an empty function when it is
    // not queued any more.
    std::function<void()> Take();
    void Done();
    std::mutex mutex_;
    std::condition_variable done_;
    State state_ = State::Queued;
    std::function<void()> work_;
};

// Hands the fill to the worker thread (started at the first fill), which
// runs fills in the order they came.
void QueueFill(std::shared_ptr<PendingFill> fill);

}  // namespace kd3d8
