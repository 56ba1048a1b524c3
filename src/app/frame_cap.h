// A cap on the frame rate (--max-fps), for laptops on battery: the run loop
// asks before each frame how long it must still wait, and marks each frame it
// draws. Times are microseconds on any steady clock.
//
// Frames are due on a fixed schedule of one period each, so that a wait that
// oversleeps a little is made up by the next one and the rate stays at the
// cap on average; a frame that comes later than a whole period behind
// schedule (a slow frame, a stop of the process) starts a new schedule
// instead of bringing a burst of frames to catch up.
#pragma once

#include <cstdint>

class FrameCap {
public:
    // `maxFps` 0 or below: no cap.
    explicit FrameCap(int maxFps);

    bool Active() const { return periodUs_ > 0; }
    // Microseconds to wait at `nowUs` before the next frame; 0 when it is due.
    int64_t WaitUs(int64_t nowUs) const;
    // A frame is drawn at `nowUs`.
    void FrameDrawn(int64_t nowUs);

private:
    int64_t periodUs_ = 0;
    int64_t dueUs_ = 0;
    bool started_ = false;
};
