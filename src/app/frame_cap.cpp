/*
 * Paces frames on a fixed schedule of due times, one rounded period apart.
 */
#include "app/frame_cap.h"

// 60 gives (1000000 + 30) / 60 = 16667 microseconds.
FrameCap::FrameCap(int maxFps) : periodUs_(maxFps > 0 ? (1000000 + maxFps / 2) / maxFps : 0) {}

int64_t FrameCap::WaitUs(int64_t nowUs) const
{
    if (!Active() || !started_ || nowUs >= dueUs_)
        return 0;
    return dueUs_ - nowUs;
}

void FrameCap::FrameDrawn(int64_t nowUs)
{
    if (!Active())
        return;
    if (!started_ || nowUs >= dueUs_ + periodUs_)
        dueUs_ = nowUs + periodUs_;
    else
        dueUs_ += periodUs_;
    started_ = true;
}
