// Plays seeded headless autopilot matches of the game, several at once, and
// checks that every run ends cleanly (exit 0, no sanitizer report) with a
// sound report. Run on the sanitizer build:
//   turfstack_soak --game build/debug/app/turfstack --matches 200 --jobs 6

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "report_check.h"

// Handed to each spawned game, so settings in the caller's environment, such as ASAN_OPTIONS,
// reach it.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Seeds count up from firstSeed, one per match: the defaults play seeds 1 to 20, two at a time.
struct Options {
    std::string game;
    long long matches = 20, firstSeed = 1;
    int jobs = 2;
    double seconds = 100;
};

// A file that cannot be opened gives an empty string, which Judge then reports as having no JSON
// line.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Returns as soon as the game is started, with its pid, or -1 when the spawn fails. The caller has
// to collect the exit status with waitpid.
pid_t Start(const Options& o, long long seed, const fs::path& dir) {
    fs::create_directories(dir);
    const std::vector<std::string> args = {o.game,
                                           "--headless",
                                           "--autopilot",
                                           "--seed",
                                           std::to_string(seed),
                                           "--seconds",
                                           fmt::format("{}", o.seconds),
                                           "--data-dir",
                                           (dir / "data").string()};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn
    // returns. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The child opens these files as its stdout and stderr, so the soak's own streams are
    // untouched. O_CREAT makes the file but not its folder, hence the create_directories above.
    posix_spawn_file_actions_addopen(&files, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so --game must be a path. It returns an error number and
    // does not report through errno.
    const int rc = posix_spawn(&pid, o.game.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    return rc == 0 ? pid : -1;
}

// The problems of one finished run.
std::vector<std::string> Judge(long long seed, int status, const fs::path& dir) {
    std::vector<std::string> problems;
    const std::string err = Read(dir / "err");
    // status is the raw word from waitpid, so WEXITSTATUS has a meaning only once WIFEXITED holds.
    if (!WIFEXITED(status))
        problems.push_back(fmt::format("ended by signal {}", WIFSIGNALED(status) ? WTERMSIG(status) : -1));
    else if (WEXITSTATUS(status) != 0)
        problems.push_back(fmt::format("exit status {}", WEXITSTATUS(status)));
    // Searched even after exit status 0, because the undefined behaviour sanitizer by default
    // prints its report and lets the program go on. Each mark found adds its own problem.
    for (const char* mark :
         {"runtime error", "AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer"})
        if (err.find(mark) != std::string::npos)
            problems.push_back(fmt::format("sanitizer report ({})", mark));
    // Only the last line counts: for "note\n{...}\n\n" the trailing breaks go first, then the text
    // after the remaining one is taken.
    std::string out = Read(dir / "out");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    const std::string line = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    // With exceptions turned off, bad text, including the empty line of a silent run, gives a
    // discarded value.
    const nlohmann::json report = nlohmann::json::parse(line, nullptr, false);
    if (report.is_discarded()) {
        problems.push_back("no JSON report line");
    } else {
        for (std::string& p : soak::CheckReport(report, seed)) problems.push_back(std::move(p));
    }
    return problems;
}

bool Parse(int argc, char** argv, Options& o) {
    // Flags are read in pairs with their values, so a last flag without a value is never looked at
    // here.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--game")
            o.game = value;
        else if (flag == "--matches")
            o.matches = std::atoll(value.c_str());
        else if (flag == "--jobs")
            o.jobs = std::atoi(value.c_str());
        else if (flag == "--first-seed")
            o.firstSeed = std::atoll(value.c_str());
        else if (flag == "--seconds")
            o.seconds = std::atof(value.c_str());
        else
            return false;
    }
    // The program name plus whole pairs makes argc odd; "--game g --jobs" gives 4 and is refused.
    // atoi turns "--jobs x" into 0, which fails the > 0 test.
    return !o.game.empty() && o.matches > 0 && o.jobs > 0 && o.seconds > 0 && argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(
            stderr,
            "usage: turfstack_soak --game PATH [--matches N] [--jobs J] [--first-seed S] [--seconds T]\n");
        return 2;
    }
    // mkdtemp overwrites the six X in place, so root is taken from pattern only afterwards.
    std::string pattern = (fs::temp_directory_path() / "turfstack-soak-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("turfstack_soak: temporary folder");
        return 2;
    }
    const fs::path root = pattern;
    std::map<pid_t, long long> running;
    long long next = o.firstSeed, failed = 0, done = 0;
    const long long last = o.firstSeed + o.matches - 1;
    // Each round fills the free slots and then blocks until one child ends. With five matches and
    // two jobs, seeds 1 and 2 start together and seed 3 starts when either is done; after the last
    // seed the loop only drains.
    while (next <= last || !running.empty()) {
        while (next <= last && static_cast<int>(running.size()) < o.jobs) {
            const pid_t pid = Start(o, next, root / std::to_string(next));
            if (pid < 0) {
                std::fprintf(stderr, "turfstack_soak: cannot start %s\n", o.game.c_str());
                return 2;
            }
            running[pid] = next++;
        }
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) break;
        auto it = running.find(pid);
        // waitpid(-1) answers for any child of this process, so a pid that is not in the map is
        // passed over.
        if (it == running.end()) continue;
        const long long seed = it->second;
        // Frees the slot for the next round; the system may also give this pid to a later child.
        running.erase(it);
        const fs::path dir = root / std::to_string(seed);
        const auto problems = Judge(seed, status, dir);
        ++done;
        if (problems.empty()) {
            fs::remove_all(dir);
            continue;
        }
        ++failed;
        std::fprintf(stderr, "seed %lld:", seed);
        for (const std::string& p : problems) std::fprintf(stderr, " %s;", p.c_str());
        std::fprintf(stderr, " (output kept in %s)\n", dir.c_str());
    }
    std::printf("soak: %lld matches, %lld failed\n", done, failed);
    // After a failure the root stays, since it holds the kept output. The exit status is 0 for no
    // failures, 1 for some and 2 when the soak could not run.
    if (failed == 0) fs::remove_all(root);
    return failed == 0 ? 0 : 1;
}
