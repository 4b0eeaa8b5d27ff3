/*
 * Provides two publisher implementations with no real ad display behind them: one logs, the other
 * appends to calls so that a run can be inspected afterwards. An interstitial request is answered
 * by running its completion before returning, except that the recorder can also decline it, or
 * park the completion in pending_ until CompletePendingInterstitials runs it.
 */
#include "engine/platform/publisher.h"

#include "engine/platform/log.h"

#include <fmt/core.h>

namespace engine {

void DesktopPublisherSdk::MatchStarted(int level) {
    Log::Debug(fmt::format("publisher: match started, level {}", level));
}

void DesktopPublisherSdk::MatchFinished(bool complete, float score) {
    Log::Debug(fmt::format("publisher: match finished, {}, score {}", complete ? "complete" : "not complete", score));
}

bool DesktopPublisherSdk::ShowInterstitial(std::function<void()> onComplete, float delaySeconds, bool force) {
    Log::Debug(fmt::format("publisher: interstitial, delay {} s{}", delaySeconds, force ? ", forced" : ""));
    // Calling an empty std::function throws, hence the test.
    if (onComplete) onComplete();
    return true;
}

void RecordingPublisherSdk::MatchStarted(int level) {
    calls.push_back({.kind = Call::Kind::MatchStarted, .level = level});
}

void RecordingPublisherSdk::MatchFinished(bool complete, float score) {
    calls.push_back({.kind = Call::Kind::MatchFinished, .complete = complete, .score = score});
}

bool RecordingPublisherSdk::ShowInterstitial(std::function<void()> onComplete, float delaySeconds, bool force) {
    // Recorded before the outcome is acted on, so declined requests are listed too, and calls made
    // from inside onComplete come after this one.
    calls.push_back({.kind = Call::Kind::ShowInterstitial,
                     .delaySeconds = delaySeconds,
                     .force = force,
                     .accepted = acceptInterstitials});
    if (!acceptInterstitials) return false;
    if (holdInterstitials)
        pending_.push_back(std::move(onComplete));
    else if (onComplete)
        onComplete();
    return true;
}

int RecordingPublisherSdk::CompletePendingInterstitials() {
    // A completion may ask for another interstitial; that one waits for the
    // next call.
    std::vector<std::function<void()>> ready;
    ready.swap(pending_);
    for (auto& done : ready)
        if (done) done();
    // Held requests with an empty completion are counted too.
    return static_cast<int>(ready.size());
}

}  // namespace engine
