/*
 * Checks the log's replaceable sink and two sets of platform services: desktop ones that write a
 * log line per call, and recording ones that keep their calls in a public vector. A
 * ScopedLogCapture takes the log's lines while it lives, so the desktop services can be compared
 * by their text. The recording publisher also has two switches, one for accepting an interstitial
 * and one for holding back its completion until a separate call releases it.
 */
#include "engine/platform/haptics.h"
#include "engine/platform/log.h"
#include "engine/platform/publisher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

TEST(Log, SinkCapturesLinesAndIsPutBack) {
    std::vector<std::string> outer;
    // SetSink hands back the sink it replaces. It is kept because the lambda refers to the local
    // vector, so the old sink has to return before this test ends.
    Log::Sink before = Log::SetSink([&](LogLevel level, std::string_view text) {
        outer.push_back(std::string(LogLevelName(level)) + ":" + std::string(text));
    });
    {
        // While this lives, the three lines go to it and none reach the lambda. Its destructor
        // restores the lambda, which is why "after" is the only line in outer.
        ScopedLogCapture capture;
        Log::Info("one");
        Log::Warn("two");
        Log::Error("three");
        EXPECT_EQ(capture.Lines(LogLevel::Warn), std::vector<std::string>{"two"});
        ASSERT_EQ(capture.lines().size(), 3u);
        EXPECT_EQ(capture.lines()[2].level, LogLevel::Error);
    }
    Log::Warn("after");
    Log::SetSink(std::move(before));
    EXPECT_EQ(outer, std::vector<std::string>{"warn:after"});
}

TEST(DesktopServices, WriteOneLogLinePerCall) {
    ScopedLogCapture capture;
    DesktopHaptics haptics;
    DesktopPublisherSdk publisher;
    haptics.LightImpact();
    haptics.HeavyImpact();
    publisher.MatchStarted(3);
    publisher.MatchFinished(true, 42.5f);
    int completions = 0;
    EXPECT_TRUE(publisher.ShowInterstitial([&] { ++completions; }, 0.5f, true));
    EXPECT_TRUE(publisher.ShowInterstitial({}, 0, false));  // an empty callback is fine
    // Only the first call had a callback, and it has already run: nothing here waits out the 0.5
    // s.
    EXPECT_EQ(completions, 1);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(capture.Lines(LogLevel::Debug), (std::vector<std::string>{
                                                 "haptics: light impact",
                                                 "haptics: heavy impact",
                                                 "publisher: match started, level 3",
                                                 "publisher: match finished, complete, score 42.5",
                                                 "publisher: interstitial, delay 0.5 s, forced",
                                                 "publisher: interstitial, delay 0 s",
                                             }));
}

TEST(RecordingServices, RememberCallsInOrder) {
    RecordingHaptics haptics;
    haptics.HeavyImpact();
    haptics.LightImpact();
    EXPECT_EQ(haptics.calls, (std::vector{RecordingHaptics::Call::Heavy, RecordingHaptics::Call::Light}));

    using Kind = RecordingPublisherSdk::Call::Kind;
    RecordingPublisherSdk publisher;
    publisher.MatchStarted(7);
    publisher.MatchFinished(false, 12.f);
    ASSERT_EQ(publisher.calls.size(), 2u);
    EXPECT_EQ(publisher.calls[0].kind, Kind::MatchStarted);
    EXPECT_EQ(publisher.calls[0].level, 7);
    EXPECT_EQ(publisher.calls[1].kind, Kind::MatchFinished);
    EXPECT_FALSE(publisher.calls[1].complete);
    EXPECT_EQ(publisher.calls[1].score, 12.f);
}

TEST(RecordingServices, InterstitialAcceptDeclineAndHold) {
    struct Case {
        bool accept, hold;
        bool returned;
        int completedAtOnce, completedLater;
    };
    // Declining wins over holding: in the last row nothing is kept, so the later release has
    // nothing to run.
    const Case cases[] = {
        {true, false, true, 1, 0},
        {false, false, false, 0, 0},
        {true, true, true, 0, 1},
        {false, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        RecordingPublisherSdk publisher;
        publisher.acceptInterstitials = c.accept;
        publisher.holdInterstitials = c.hold;
        int completions = 0;
        EXPECT_EQ(publisher.ShowInterstitial([&] { ++completions; }, 1.5f, false), c.returned);
        EXPECT_EQ(completions, c.completedAtOnce);
        publisher.CompletePendingInterstitials();
        EXPECT_EQ(completions, c.completedAtOnce + c.completedLater);
        // The return value counts the completions run, so a second release gives 0.
        EXPECT_EQ(publisher.CompletePendingInterstitials(), 0);  // each completion runs once
        ASSERT_EQ(publisher.calls.size(), 1u);
        EXPECT_EQ(publisher.calls[0].delaySeconds, 1.5f);
        EXPECT_EQ(publisher.calls[0].accepted, c.accept);
    }
}
