// A save killed at any moment leaves the old settings or the new ones, never
// a damaged file: each save step in turn, then at random moments.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <string>

#include "engine/platform/log.h"
#include "engine/platform/settings_store.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

const SettingsRules kRules = {{"CurrentLevel", SettingsRule::Kind::Int, INT32_MIN, INT32_MAX},
                              {"BestAreaPercent", SettingsRule::Kind::Float, 0, 100}};

class SettingsUnderKill : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "turfstack-kill-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "settings.json";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // What a fresh start finds: the level, or -1 when the file was damaged.
    int LevelOnNextStart() {
        ScopedLogCapture log;
        FileSettingsStore store(file_, {}, kRules);
        if (!store.movedAside().empty()) return -1;
        EXPECT_EQ(store.GetFloat("BestAreaPercent"), static_cast<float>(store.GetInt("CurrentLevel") % 100));
        return store.GetInt("CurrentLevel");
    }

    fs::path dir_, file_;
};

// Saves level `level` (and a best percent to match) in a child process.
// With `step` the child kills itself when the save reaches that step;
// otherwise it saves level, level + 1, ... until killed from outside.
pid_t SaveInChild(const fs::path& file, int level, const char* step) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ScopedLogCapture quiet;
    if (step) {
        const std::string at = step;
        FileSettingsStore::SetSaveStepHook([at](std::string_view s) {
            if (s == at) ::raise(SIGKILL);
        });
    }
    for (int v = level;; ++v) {
        FileSettingsStore store(file, {}, kRules);
        store.SetInt("CurrentLevel", v);
        store.SetFloat("BestAreaPercent", static_cast<float>(v % 100));
        store.Flush();
        if (step) break;
    }
    ::_exit(0);
}

}  // namespace

TEST_F(SettingsUnderKill, KilledAtEachSaveStep) {
    // Every save keeps a best percent that follows from its level, so a file
    // mixing two saves would show.
    const pid_t first = SaveInChild(file_, 1, "never");
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_EQ(LevelOnNextStart(), 1);
    int level = 1;
    for (const char* step : FileSettingsStore::kSaveSteps) {
        SCOPED_TRACE(step);
        const int next = level + 1;
        const pid_t pid = SaveInChild(file_, next, step);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save never reached the step";
        const bool renamed = std::string_view(step) == "renamed" || std::string_view(step) == "folder-synced";
        const int found = LevelOnNextStart();
        EXPECT_EQ(found, renamed ? next : level);
        level = found;
    }
    // A save after all that goes through.
    const pid_t pid = SaveInChild(file_, 99, "never");
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(LevelOnNextStart(), 99);
}

TEST_F(SettingsUnderKill, KilledAtRandomMoments) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> micros(0, 3000);
    int last = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int from = (round + 1) * 1000;
        const pid_t pid = SaveInChild(file_, from, nullptr);
        ::usleep(static_cast<useconds_t>(micros(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const int found = LevelOnNextStart();
        ASSERT_NE(found, -1) << "damaged";
        // The last level saved before, or one this round saved.
        EXPECT_TRUE(found == last || found >= from) << found;
        last = found;
    }
}
