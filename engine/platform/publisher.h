#pragma once
// The publisher's SDK: match analytics and interstitial ads.

#include <functional>
#include <vector>

namespace engine {

class PublisherSdk {
public:
    virtual ~PublisherSdk() = default;

    virtual void MatchStarted(int level) = 0;
    virtual void MatchFinished(bool complete, float score) = 0;

    // Asks for an interstitial, shown after delaySeconds; force skips the
    // SDK's own pacing. Returns true when the SDK takes the request: it then
    // calls onComplete exactly once, when the ad is over (possibly before
    // this returns). Returns false when it declines: onComplete is never
    // called and the caller carries on by itself. An empty onComplete is
    // allowed.
    virtual bool ShowInterstitial(std::function<void()> onComplete, float delaySeconds, bool force) = 0;
};

// Writes one debug log line per call ("publisher: match started, level 3") and
// takes every interstitial request, completing it at once.
class DesktopPublisherSdk final : public PublisherSdk {
public:
    void MatchStarted(int level) override;
    void MatchFinished(bool complete, float score) override;
    bool ShowInterstitial(std::function<void()> onComplete, float delaySeconds, bool force) override;
};

// Remembers every call, in order. For tests and bots. By default takes
// interstitial requests and completes them at once; set acceptInterstitials
// to false to decline them, or holdInterstitials to keep them open until
// CompletePendingInterstitials().
class RecordingPublisherSdk final : public PublisherSdk {
public:
    struct Call {
        enum class Kind { MatchStarted, MatchFinished, ShowInterstitial };
        Kind kind;
        int level = 0;              // MatchStarted
        bool complete = false;      // MatchFinished
        float score = 0;            // MatchFinished
        float delaySeconds = 0;     // ShowInterstitial
        bool force = false;         // ShowInterstitial
        bool accepted = false;      // ShowInterstitial
    };

    void MatchStarted(int level) override;
    void MatchFinished(bool complete, float score) override;
    bool ShowInterstitial(std::function<void()> onComplete, float delaySeconds, bool force) override;

    // Runs the held completions in request order; returns how many ran.
    int CompletePendingInterstitials();
    int pendingInterstitials() const { return static_cast<int>(pending_.size()); }

    bool acceptInterstitials = true;
    bool holdInterstitials = false;
    std::vector<Call> calls;

private:
    std::vector<std::function<void()>> pending_;
};

}  // namespace engine
