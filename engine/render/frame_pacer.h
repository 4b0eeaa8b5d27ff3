#pragma once
// Keeps the window loop to the clock's target frame rate when vertical sync
// does not (or is not there).

namespace engine {

class FramePacer {
public:
    // Called when a frame is done at time `now` (seconds, steady clock):
    // returns how long to wait before the next frame starts. Frames are due
    // on a fixed beat, so a short wait after a slow frame makes up for it;
    // a loop that falls more than a frame behind starts a new beat instead
    // of rushing to catch up. A target of 0 or less never waits.
    double Wait(double now, int targetFrameRate);
    void Reset() { started_ = false; }

private:
    double next_ = 0;
    int rate_ = 0;
    bool started_ = false;
};

}  // namespace engine
