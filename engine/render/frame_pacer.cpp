/*
 * Moves a due time forward by one period per call and returns the time left until it, or zero when
 * it has passed.
 */
#include "engine/render/frame_pacer.h"

namespace engine {

double FramePacer::Wait(double now, int targetFrameRate) {
    if (targetFrameRate <= 0) {
        started_ = false;
        return 0;
    }
    const double period = 1.0 / targetFrameRate;
    if (!started_ || rate_ != targetFrameRate) {
        started_ = true;
        rate_ = targetFrameRate;
        next_ = now;
    }
    // At 50 frames per second, a first call at 10.00 makes this 10.02 and waits 0.02.
    next_ += period;
    if (next_ < now - period) next_ = now;  // too far behind: new beat
    return next_ > now ? next_ - now : 0;
}

}  // namespace engine
