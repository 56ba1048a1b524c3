// The worker thread that writes texture levels while the program goes on
// loading, and the hand-over between it and a thread that needs the levels.
#include "pending_fill.h"

#include <deque>
#include <system_error>
#include <thread>

namespace kd3d8 {

PendingFill::PendingFill(std::function<void()> work) : work_(std::move(work)) {}

std::function<void()> PendingFill::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != State::Queued)
        return {};
    state_ = State::Running;
    return std::move(work_);
}

void PendingFill::Done()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = State::Done;
    }
    done_.notify_all();
}

void PendingFill::RunQueued()
{
    if (std::function<void()> work = Take()) {
        work();
        work = nullptr;  // what the work holds goes before anyone is told
        Done();
    }
}

bool PendingFill::IsDone()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State::Done;
}

void PendingFill::Finish()
{
    RunQueued();
    while (!IsDone() && RunNextQueuedFill()) {
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return state_ == State::Done; });
}

void PendingFill::Cancel()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ == State::Queued) {
        state_ = State::Done;
        std::function<void()> dropped = std::move(work_);
        lock.unlock();
        return;
    }
    done_.wait(lock, [this] { return state_ == State::Done; });
}

namespace {

// One thread, started at the first fill. At process exit the fills it has
// not started are dropped: their textures were never waited for, so nothing
// reads them; the one it is running is finished.
class FillWorker {
public:
    ~FillWorker()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    // The oldest queued fill, taken off the queue; null when there is none.
    std::shared_ptr<PendingFill> TakeNext()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty())
            return nullptr;
        std::shared_ptr<PendingFill> fill = std::move(queue_.front());
        queue_.pop_front();
        return fill;
    }

    void Add(std::shared_ptr<PendingFill> fill)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!thread_.joinable() && !failed_) {
                try {
                    thread_ = std::thread([this] { Run(); });
                } catch (const std::system_error&) {
                    failed_ = true;
                }
            }
            if (!failed_) {
                queue_.push_back(std::move(fill));
                wake_.notify_one();
                return;
            }
        }
        fill->RunQueued();  // no thread to be had: the caller writes the levels now
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            std::shared_ptr<PendingFill> fill = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            fill->RunQueued();
            fill.reset();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<PendingFill>> queue_;
    std::thread thread_;
    bool stopping_ = false, failed_ = false;
};

FillWorker& Worker()
{
    static FillWorker worker;
    return worker;
}

}  // namespace

void QueueFill(std::shared_ptr<PendingFill> fill) { Worker().Add(std::move(fill)); }

bool RunNextQueuedFill()
{
    std::shared_ptr<PendingFill> fill = Worker().TakeNext();
    if (!fill)
        return false;
    fill->RunQueued();
    return true;
}

}  // namespace kd3d8
