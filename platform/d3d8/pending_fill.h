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
    // returns once it is done. While the worker runs it, this thread takes
    // the fills queued behind it, which the caller will mostly need next (a
    // frame that waits for one texture draws the others loaded with it).
    void Finish();
    // Drops the work if nobody has started it; otherwise waits for its end.
    void Cancel();
    // The worker's side: runs the work unless it was started or dropped.
    void RunQueued();
    bool IsDone();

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

// Runs the oldest fill still queued on this thread; false when none is.
bool RunNextQueuedFill();

}  // namespace kd3d8
