/*
 * Runs a batch of headless matches and prints or saves their totals. ParseArena checks the command
 * line and fills the options; RunArena then tests the assets and the output folder, has
 * PlayArenaMatches do the work and hands the results to Summarise. PlayArenaMatches forks one
 * process per match, which calls PlayArenaMatch and sends two lines of JSON back through a pipe
 * for ReadOutcome to turn into an ArenaMatch. A match that fails costs only its own entry, while a
 * failing pipe, fork or poll ends the whole run.
 */
#include "app/arena.h"

#include "app/asset_dir.h"

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <thread>

#include "app/arena_pictures.h"
#include "app/game_session.h"
#include "engine/platform/log.h"
#include "engine/platform/settings_store.h"
#include "engine/ui/font.h"
#include "game/control/player_movement.h"
#include "game/opponents/enemy_container.h"
#include "game/opponents/enemy_movement.h"
#include "game/scene/scene_settings.h"
#include "game/territory/character.h"
#include "game/territory/main_mesh_controller.h"

namespace app {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr double kLongestMatch = 3600;  // game seconds, when no --seconds is given

// Returns the exit status for a refused command, so a caller can report and leave in one
// statement.
int Refuse(const std::string& line) {
    std::cerr << "turfstack arena: " << line << "\n";
    return 2;
}

// strtoull alone would skip leading blanks and wrap a negative number, so the pattern admits
// digits only. Twenty digits can still exceed 64 bits: 18446744073709551615 passes,
// 18446744073709551616 sets ERANGE and gives nothing.
std::optional<std::uint64_t> Whole(const std::string& text) {
    static const std::regex digits(R"(\d{1,20})");
    if (!std::regex_match(text, digits)) return std::nullopt;
    // strtoull does not clear errno on success, so an ERANGE left from earlier would reject a good
    // number.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return v;
}

// Accepts 5, 5. and .5, but no sign, exponent, inf or nan. A digit string too long for a double
// becomes infinity, which the upper limit in ParseArena turns down.
std::optional<double> Decimal(const std::string& text) {
    static const std::regex re(R"((\d+\.?\d*|\.\d+))");
    if (!std::regex_match(text, re)) return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

// Drops the search's own error text; RunArena reports what LoadSceneSettings says about the
// resulting path.
fs::path AssetDir(const std::string& given) {
    std::string error;
    return FindAssetDir(given, error);
}

// Writes all of `text` to `fd`, through interruptions and short writes.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text, so the next round goes on from `done`.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Characters seen alive, to notice where each one dies: the player and
// every enemy the roster has put on the arena.
struct DeathWatch {
    // `alive` holds the state at the previous look, which Look compares with the present one to
    // find a death.
    struct Seen {
        engine::Ref<Character> who;
        bool alive;
        bool player;
    };
    std::vector<Seen> seen;
    bool playerFound = false;

    // Adding a character twice would count its death twice, hence the search. The current state is
    // stored, so one that is already dead when first seen yields no death.
    void Add(Character* c, bool player) {
        if (!c) return;
        for (const Seen& s : seen)
            if (s.who.get() == c) return;
        seen.push_back({engine::Ref<Character>(c), c->IsAlive(), player});
    }

    // Meant to run after each frame: a death is placed where the character stands at the first
    // look that finds it dead. The player is searched for only until found, while the roster is
    // gone through each time because enemies can join later.
    void Look(const engine::Scene& scene, std::vector<DeathSpot>& deaths) {
        if (!playerFound)
            if (auto* p = scene.FindObjectOfType<PlayerMovement>(true)) {
                Add(p, true);
                playerFound = true;
            }
        if (auto& roster = Kestrelbay::Gameplay::EnemyContainer::Instance)
            for (const auto& e : roster->Enemies()) Add(e.get(), false);
        // Entries whose reference has become empty must go before the loop below dereferences
        // them.
        std::erase_if(seen, [](const Seen& s) { return !s.who; });
        for (Seen& s : seen) {
            const bool alive = s.who->IsAlive();
            if (s.alive && !alive) {
                const engine::Vec3 p = s.who->transform().position();
                deaths.push_back({p.x, p.z, s.player});
            }
            // Updated even without a death, so a dead character is counted once, and again only if
            // it is seen alive in between.
            s.alive = alive;
        }
    }
};

// A running child as the runner sees it: `fd` is the read end of its pipe, `index` its place in
// the results, and `output` gathers the text until the pipe closes.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::size_t index = 0;
    std::string output;
};

// Expects a status filled in by waitpid.
std::string Describe(int status) {
    if (WIFSIGNALED(status)) return fmt::format("crashed ({})", strsignal(WTERMSIG(status)));
    if (WIFEXITED(status)) return fmt::format("stopped with status {}", WEXITSTATUS(status));
    return "stopped";
}

// Fills `m` from a worker's two lines: the report, then what the runner saw.
void ReadOutcome(const std::string& output, int status, ArenaMatch& m) {
    m.ok = false;
    // The exit status is judged before the text, so output cut short by a crash is never parsed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        m.failure = Describe(status);
        return;
    }
    // A dump without indentation holds no raw line break, so the first one ends the report.
    const auto nl = output.find('\n');
    // With exceptions turned off, bad JSON gives a discarded value, which fails the is_object test
    // below.
    json report = json::parse(output.substr(0, nl == std::string::npos ? output.size() : nl), nullptr, false);
    json seen = nl == std::string::npos ? json() : json::parse(output.substr(nl + 1), nullptr, false);
    if (!report.is_object() || !seen.is_object()) {
        m.failure = "gave no report";
        return;
    }
    m.report = std::move(report);
    m.simulatedSeconds = seen.value("simulatedSeconds", 0.0);
    m.arenaRadius = seen.value("arenaRadius", 0.f);
    // Entries that are not two numbers and a boolean are skipped without failing the match.
    if (seen.contains("deaths") && seen["deaths"].is_array())
        for (const auto& d : seen["deaths"])
            if (d.is_array() && d.size() == 3 && d[0].is_number() && d[1].is_number() && d[2].is_boolean())
                m.deaths.push_back({d[0].get<float>(), d[1].get<float>(), d[2].get<bool>()});
    m.ok = true;
}

// Redraws one line on stderr, which leaves stdout to the summary table. With `shown` false both
// Update and Finish do nothing.
class Progress {
public:
    Progress(int total, bool shown) : total_(total), shown_(shown), start_(Clock::now()) {}
    void Update(int done, bool force = false) {
        if (!shown_) return;
        const auto now = Clock::now();
        // At most ten redraws a second; `force` lets the final count through.
        if (!force && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double rate = elapsed > 0 ? done / elapsed : 0;
        const int width = 30;
        // Integer division rounds down: 50 of 200 matches fill 50 * 30 / 200 = 7 of the 30 places.
        // A total of zero shows a full bar instead of dividing by zero.
        const int filled = total_ ? done * width / total_ : width;
        std::string bar(filled, '#');
        bar.resize(width, '-');
        std::string left = rate > 0 ? fmt::format("{:.0f} s left", (total_ - done) / rate) : "";
        // The carriage return overwrites the previous line, and the padded last field wipes what a
        // longer time left behind.
        std::fprintf(stderr, "\r[%s] %d/%d  %.1f matches/s  %-12s", bar.c_str(), done, total_, rate,
                     left.c_str());
        std::fflush(stderr);
    }
    void Finish() {
        if (!shown_) return;
        std::fprintf(stderr, "\r%*s\r", 80, "");
        std::fflush(stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    int total_;
    bool shown_;
    Clock::time_point start_, last_{};
};

}  // namespace

bool IsArenaCommand(int argc, char** argv) {
    return argc >= 2 && std::strcmp(argv[1], "arena") == 0;
}

// An empty result means go on with `out`; a number is the exit status, 0 after the help text and 2
// after a refusal. Numbers are read as strings so that the checks below word the errors and set
// the accepted forms.
std::optional<int> ParseArena(int argc, char** argv, ArenaOptions& out) {
    CLI::App cli{"turfstack arena: many headless autopilot matches over consecutive seeds, summed up"};
    // When an option is repeated, the last one counts.
    cli.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::string matches, jobs, seconds, seedFrom, level;
    cli.add_option("--matches", matches, "Number of matches, 1..1000000")->required();
    cli.add_option("--jobs", jobs, "Worker processes, 1..1024 (default: one per core)");
    cli.add_option("--seconds", seconds,
                   "Cut each match after this many game seconds (default: until it ends)");
    cli.add_option("--seed-from", seedFrom,
                   "Seed of the first match; the others follow one by one (default 1)");
    cli.add_option("--assets", out.assetDir, "Folder of the game's assets (default: assets/ next to the binary, else ../share/turfstack from it)");
    cli.add_option("--out", out.outDir, "Folder for matches.jsonl, summary.json and the pictures");
    cli.add_option("--level", level, "Level every match is played at, 1..2147483647 (default 1)");
    try {
        // Skipping one argument puts "arena" where the parser expects the program name.
        cli.parse(argc - 1, argv + 1);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a ParseError, so its handler has to stand first or asking for help
        // would be refused.
        std::cout << cli.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        if (auto nl = what.find('\n'); nl != std::string::npos) what.resize(nl);
        return Refuse(what + " (see turfstack arena --help)");
    }
    auto n = Whole(matches);
    if (!n || *n < 1 || *n > 1000000)
        return Refuse("--matches: expected a whole number from 1 to 1000000, got '" + matches + "'");
    out.matches = static_cast<int>(*n);
    // An option that was not given keeps the default already in `out`.
    if (cli.count("--jobs")) {
        auto j = Whole(jobs);
        if (!j || *j < 1 || *j > 1024)
            return Refuse("--jobs: expected a whole number from 1 to 1024, got '" + jobs + "'");
        out.jobs = static_cast<int>(*j);
    }
    if (cli.count("--seconds")) {
        auto s = Decimal(seconds);
        if (!s || *s <= 0 || *s > 86400)
            return Refuse("--seconds: expected a decimal number above 0 and at most 86400, got '" + seconds +
                          "'");
        out.seconds = *s;
    }
    if (cli.count("--seed-from")) {
        auto k = Whole(seedFrom);
        // Needs out.matches, set above. The limit keeps the last seed from wrapping round: with
        // 100 matches the first may be at most UINT64_MAX - 99.
        if (!k || *k > UINT64_MAX - (out.matches - 1))
            return Refuse(fmt::format("--seed-from: expected a whole number from 0 to {}, got '{}'",
                                      UINT64_MAX - (out.matches - 1), seedFrom));
        out.seedFrom = *k;
    }
    if (cli.count("--level")) {
        auto l = Whole(level);
        if (!l || *l < 1 || *l > 2147483647)
            return Refuse("--level: expected a whole number from 1 to 2147483647, got '" + level + "'");
        out.level = static_cast<int>(*l);
    }
    return std::nullopt;
}

// Steps the game by fixed frames, not by the clock, until the match ends or the time cap is
// reached. When no session can be created, the result carries the error and no report.
ArenaMatch PlayArenaMatch(const ArenaOptions& ao, std::uint64_t seed) {
    ArenaMatch m;
    m.seed = seed;
    Options opts;
    opts.headless = true;
    opts.autopilot = true;
    opts.start = true;
    opts.seed = seed;
    opts.seedGiven = true;
    opts.assetDir = ao.assetDir;
    // Fresh for every match: the level asked for, no stored best.
    auto store = std::make_unique<engine::InMemorySettingsStore>();
    if (ao.level != 1) store->SetInt("CurrentLevel", ao.level);
    std::string error;
    auto session = GameSession::Create(opts, error, nullptr, std::move(store));
    if (!session) {
        m.failure = error;
        return m;
    }
    const double cap = ao.seconds > 0 ? ao.seconds : kLongestMatch;
    DeathWatch watch;
    double elapsed = 0;
    // Sums of 1/60 are inexact, and sixty of them may fall just short of 1. The small tolerance
    // keeps that from adding a frame.
    while (elapsed + 1e-9 < cap) {
        session->Frame(kFrame);
        elapsed += kFrame;
        watch.Look(session->engine().scene(), m.deaths);
        if (session->MatchOver()) break;
    }
    watch.Look(session->engine().scene(), m.deaths);
    m.report = session->Report();
    m.simulatedSeconds = elapsed;
    // Read while the session is still alive, since it is destroyed on return.
    if (auto& mmc = Kestrelbay::Gameplay::MainMeshController::Instance) m.arenaRadius = mmc->RadiusGameArea();
    m.ok = true;
    return m;
}

// Keeps up to `jobs` children running, gathers their output with poll and starts a new one as each
// finishes. A failed match still gives true; look at its `ok`.
bool PlayArenaMatches(const ArenaOptions& opts, bool showProgress, std::vector<ArenaMatch>& results,
                      double& wallSeconds, std::string& error) {
    // hardware_concurrency may return 0 when the count is unknown.
    const int jobs = opts.jobs > 0 ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
    // Sized up front, so workers can finish in any order and still land in seed order.
    results.assign(opts.matches, ArenaMatch{});
    std::vector<Worker> running;
    std::size_t next = 0;
    int done = 0;
    Progress progress(opts.matches, showProgress);
    const auto start = std::chrono::steady_clock::now();
    // A fork copies unwritten stdio buffers; flushing first leaves the children nothing to print a
    // second time.
    std::fflush(nullptr);
    auto fail = [&](const std::string& what) {
        // errno is turned into text before the calls below can change it. The children are then
        // killed and reaped so that none outlives the failed run.
        error = fmt::format("{}: {}", what, std::strerror(errno));
        for (const Worker& w : running) {
            ::kill(w.pid, SIGKILL);
            ::close(w.fd);
            ::waitpid(w.pid, nullptr, 0);
        }
        return false;
    };

    // The runner closes its copy of a write end right after the fork. Otherwise later children
    // would inherit it, and the end of that pipe would not show until they had exited too.
    while (done < opts.matches) {
        while (running.size() < static_cast<std::size_t>(jobs) && next < results.size()) {
            int p[2];
            if (::pipe(p) != 0) return fail("cannot start a worker");
            const std::uint64_t seed = opts.seedFrom + next;
            const pid_t pid = ::fork();
            if (pid < 0) {
                ::close(p[0]);
                ::close(p[1]);
                return fail("cannot start a worker");
            }
            if (pid == 0) {
                ::close(p[0]);
                // The inherited read ends belong to the runner; a child needs only its own write
                // end.
                for (const Worker& w : running) ::close(w.fd);
                engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
                ArenaMatch m = PlayArenaMatch(opts, seed);
                json seen;
                seen["simulatedSeconds"] = m.simulatedSeconds;
                seen["arenaRadius"] = m.arenaRadius;
                json deaths = json::array();
                for (const DeathSpot& d : m.deaths) deaths.push_back({d.x, d.z, d.player});
                seen["deaths"] = deaths;
                // A failed match or write ends in status 3, which the runner reports through
                // Describe. Leaving by _exit skips the exit handlers and static destructors
                // inherited from the runner.
                const bool ok = m.ok && WriteAll(p[1], m.report.dump() + "\n" + seen.dump() + "\n");
                ::_exit(ok ? 0 : 3);
            }
            ::close(p[1]);
            running.push_back({pid, p[0], next, {}});
            results[next].seed = seed;
            ++next;
        }

        std::vector<pollfd> fds;
        for (const Worker& w : running) fds.push_back({w.fd, POLLIN, 0});
        // The 200 ms limit lets the progress line move while no worker has output. After an
        // interruption the revents are still zero, so the loop below reads nothing.
        if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) return fail("waiting for the workers");
        // Goes backwards because erasing an entry shifts only those after it, which are already
        // done; fds[i] and running[i] stay in step.
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = running[i];
            char buf[65536];
            const ssize_t n = ::read(w.fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            // Data is taken as it comes: a pipe holds only so much, and a worker blocked on a full
            // one would never exit.
            if (n > 0) {
                w.output.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            ::close(w.fd);
            int status = 0;
            // Waits only after the pipe has ended, when the worker has nothing left to write.
            while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
            // `w` refers into `running`, so the outcome must be read before the erase.
            ReadOutcome(w.output, status, results[w.index]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            ++done;
        }
        progress.Update(done);
    }
    progress.Update(done, true);
    progress.Finish();
    wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

// Returns 0 when all matches succeeded, 1 when some failed and 2 when the run was refused or its
// files could not be written.
int RunArena(const ArenaOptions& opts) {
    // Check the assets once here, so a bad scene file is one line, not one per match.
    auto loaded = Kestrelbay::Gameplay::LoadSceneSettings(AssetDir(opts.assetDir) / "scene.json");
    if (auto* msg = std::get_if<std::string>(&loaded)) return Refuse(*msg);
    if (std::string fonts = engine::Font::CheckDefaultFonts(); !fonts.empty()) return Refuse(fonts);
    // Made before the first match, so a bad folder is found before the long work.
    if (!opts.outDir.empty()) {
        std::error_code ec;
        fs::create_directories(opts.outDir, ec);
        if (ec || !fs::is_directory(opts.outDir))
            return Refuse(fmt::format("--out: cannot make the folder {}: {}", opts.outDir, ec.message()));
    }
    std::vector<ArenaMatch> results;
    double wall = 0;
    std::string error;
    if (!PlayArenaMatches(opts, ::isatty(STDERR_FILENO), results, wall, error)) return Refuse(error);
    // The same rule as in PlayArenaMatches, so the summary names the worker limit really used.
    const int jobs = opts.jobs > 0 ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());

    ArenaRun run;
    run.seedFrom = opts.seedFrom;
    run.level = opts.level;
    run.jobs = jobs;
    run.wallSeconds = wall;
    const json summary = Summarise(results, run);
    // Printed before the files are written, so a failed write does not cost the table.
    std::cout << SummaryTable(summary) << std::flush;

    if (!opts.outDir.empty()) {
        const fs::path dir(opts.outDir);
        std::ofstream lines(dir / "matches.jsonl", std::ios::trunc);
        // One report a line in seed order; failed matches appear only in the summary.
        for (const ArenaMatch& m : results)
            if (m.ok) lines << m.report.dump() << "\n";
        std::ofstream(dir / "summary.json", std::ios::trunc) << summary.dump(2) << "\n";
        if (!lines) return Refuse(fmt::format("could not write {}", (dir / "matches.jsonl").string()));
        std::string problem;
        if (!WriteArenaPictures(results, dir, problem)) return Refuse(problem);
    }
    return summary["failed"].empty() ? 0 : 1;
}

}  // namespace app
