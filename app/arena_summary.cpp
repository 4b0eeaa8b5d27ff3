/*
 * Turns the matches' reports into one JSON summary and that summary into a text table. Summarise
 * counts ranks, deaths and endings, collects areas, kills and lengths in lists, and has SpreadOf
 * condense the lists. SummaryTable reads nothing but this JSON, so a key renamed in one must be
 * renamed in the other. Failed matches are listed with their seeds and stay out of the other
 * figures.
 */
#include "app/arena_summary.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace app {

using nlohmann::json;

namespace {

// Indexed by rank minus one and used as JSON keys that SummaryTable spells out again. The last
// takes in fourth place and below, and matches where the player is not on the board.
const char* kRankNames[] = {"1st", "2nd", "3rd", "worse"};

// `scale` sets the decimals kept: 1e4 turns 12.34567 into 12.3457.
double Round(double v, double scale = 1e4) {
    return std::round(v * scale) / scale;
}

// The count goes along so that a reader can tell no data from a true zero.
json SpreadJson(const Spread& s) {
    return {{"count", s.count},
            {"mean", Round(s.mean)},
            {"median", Round(s.median)},
            {"p10", Round(s.p10)},
            {"p90", Round(s.p90)}};
}

// A number from a report field, or nothing when the field is missing.
bool Number(const json& j, const char* key, double& out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return false;
    out = it->get<double>();
    return true;
}

}  // namespace

// Takes its own copy because it sorts. An empty list returns early with a count of 0, before the
// divisions and the index arithmetic that need a value.
Spread SpreadOf(std::vector<double> v) {
    Spread s;
    s.count = static_cast<int>(v.size());
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    s.mean = sum / v.size();
    // Interpolates between neighbours in the sorted list. For 10, 20, 30, 40 the median lies at
    // position 1.5 and is 25, p10 at 0.3 is 13 and p90 at 2.7 is 37. Limiting `hi` lets a single
    // value serve for all three.
    auto at = [&](double q) {
        const double pos = q * (v.size() - 1);
        const std::size_t lo = static_cast<std::size_t>(std::floor(pos));
        const std::size_t hi = std::min(lo + 1, v.size() - 1);
        return v[lo] + (v[hi] - v[lo]) * (pos - lo);
    };
    s.median = at(0.5);
    s.p10 = at(0.1);
    s.p90 = at(0.9);
    return s;
}

json Summarise(const std::vector<ArenaMatch>& matches, const ArenaRun& run) {
    int done = 0;
    json failed = json::array();
    int rankCount[4] = {0, 0, 0, 0};
    std::vector<double> areaAtRank[3], playerArea, playerKills, captures, length;
    // The known causes start at zero so that they appear in the summary even if nobody died of
    // them; other causes are added as they turn up.
    std::map<std::string, int> playerDeaths{{"survived", 0}, {"trail", 0}, {"own-trail", 0}, {"stack", 0}};
    std::map<std::string, int> endings;
    // These tell a count of zero from reports without such data; the latter is written as null.
    bool enemiesReported = false, enemyKillsReported = false;
    long long enemiesSpawned = 0, enemyKills = 0;
    std::map<std::string, long long> enemyDeaths{{"trail", 0}, {"own-trail", 0}, {"stack", 0}};
    double simulated = 0;

    for (const ArenaMatch& m : matches) {
        if (!m.ok) {
            failed.push_back({{"seed", m.seed}, {"problem", m.failure}});
            continue;
        }
        ++done;
        simulated += m.simulatedSeconds;
        const json& r = m.report;
        endings[r.value("state", std::string("unknown"))]++;
        double ended = 0;
        // A match cut off by the time cap may have no end time, and then the time simulated counts
        // as its length.
        length.push_back(Number(r, "endedAtSeconds", ended) ? ended : m.simulatedSeconds);

        // Without a list an empty array stands in, so the loop is skipped and the player's rank
        // stays at 4. The reference keeps the temporary result alive.
        const json& chars =
            r.contains("characters") && r["characters"].is_array() ? r["characters"] : json::array();
        int rank = 4;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            double a = 0;
            // The place in the list is taken as the rank, so this depends on the report listing
            // its characters from first to last.
            if (i < 3 && Number(chars[i], "areaPercent", a)) areaAtRank[i].push_back(a);
            if (chars[i].value("name", std::string()) == "Player")
                rank = std::min(rank, static_cast<int>(i) + 1);
            double k = 0;
            if (chars[i].value("name", std::string()) != "Player" && Number(chars[i], "kills", k)) {
                enemyKillsReported = true;
                enemyKills += static_cast<long long>(k);
            }
        }
        // Ranks 1 to 4 become indices 0 to 3; tenth place is cut to 4 and counted as "worse".
        rankCount[std::min(rank, 4) - 1]++;

        const json& p = r.contains("player") ? r["player"] : json();
        double v = 0;
        if (Number(p, "areaPercent", v)) playerArea.push_back(v);
        if (Number(p, "kills", v)) playerKills.push_back(v);
        if (Number(p, "captures", v)) captures.push_back(v);
        if (p.is_object()) {
            const bool alive = p.value("alive", true);
            // A stated reason outweighs the `alive` flag. Without one, a player marked dead counts
            // as "unknown", and a missing flag is read as alive.
            const json& reason = p.contains("deathReason") ? p["deathReason"] : json();
            if (reason.is_string())
                playerDeaths[reason.get<std::string>()]++;
            else
                playerDeaths[alive ? "survived" : "unknown"]++;
        }

        if (r.contains("enemies") && r["enemies"].is_object()) {
            enemiesReported = true;
            const json& e = r["enemies"];
            if (Number(e, "spawned", v)) enemiesSpawned += static_cast<long long>(v);
            if (e.contains("deaths") && e["deaths"].is_object())
                for (auto& [cause, n] : e["deaths"].items())
                    if (n.is_number()) enemyDeaths[cause] += n.get<long long>();
        }
    }

    json s;
    s["matches"] = done;
    s["failed"] = failed;
    s["seedFrom"] = run.seedFrom;
    s["level"] = run.level;
    s["jobs"] = run.jobs;
    json ranks;
    // Shares are fractions of the matches that succeeded: 3 of 7 gives 0.4286. When none did, they
    // are zero and no division takes place.
    for (int i = 0; i < 4; ++i) ranks[kRankNames[i]] = done ? Round(double(rankCount[i]) / done) : 0.0;
    s["playerRank"] = ranks;
    json areas;
    for (int i = 0; i < 3; ++i) areas[kRankNames[i]] = SpreadJson(SpreadOf(areaAtRank[i]));
    areas["player"] = SpreadJson(SpreadOf(playerArea));
    s["areaByRank"] = areas;
    s["playerDeaths"] = playerDeaths;
    if (enemiesReported)
        s["enemies"] = {{"spawned", enemiesSpawned}, {"deaths", enemyDeaths}};
    else
        s["enemies"] = nullptr;
    s["playerKills"] = SpreadJson(SpreadOf(playerKills));
    s["enemyKillsOnBoard"] = enemyKillsReported ? json(enemyKills) : json(nullptr);
    s["captures"] = SpreadJson(SpreadOf(captures));
    s["matchSeconds"] = SpreadJson(SpreadOf(length));
    s["endings"] = endings;
    s["simulatedSeconds"] = Round(simulated, 1e2);
    s["wallSeconds"] = Round(run.wallSeconds, 1e3);
    // Shows how much faster than real time the run went: 6000 game seconds in 20 s give 300.
    s["simulatedSecondsPerWallSecond"] = run.wallSeconds > 0 ? Round(simulated / run.wallSeconds, 1e1) : 0.0;
    return s;
}

// Expects the object Summarise builds. Indexing a constant JSON object requires the key to exist,
// so the sections read with brackets must be there, even if null or empty.
std::string SummaryTable(const json& s) {
    std::string t;
    auto line = [&](const std::string& l) { t += l + "\n"; };
    const int n = s.value("matches", 0);
    line(fmt::format("{} matches from seed {} at level {}, {} workers", n, s.value("seedFrom", 0ull),
                     s.value("level", 1), s.value("jobs", 1)));
    if (!s["failed"].empty()) {
        line(fmt::format("{} matches failed:", s["failed"].size()));
        for (const auto& f : s["failed"])
            line(fmt::format("  seed {}: {}", f.value("seed", 0ull), f.value("problem", std::string())));
    }
    line("");
    line("player's final rank      1st      2nd      3rd    worse");
    const json& r = s["playerRank"];
    // Fractions become percentages here, and the fixed widths line up with the heading above.
    line(fmt::format("  share of matches   {:>6.1f}%  {:>6.1f}%  {:>6.1f}%  {:>6.1f}%",
                     100 * r.value("1st", 0.0), 100 * r.value("2nd", 0.0), 100 * r.value("3rd", 0.0),
                     100 * r.value("worse", 0.0)));
    line("");
    // A spread without values shows a dash, since its zeros would look like measured ones.
    auto spreadRow = [&](const std::string& label, const json& sp, const char* unit) {
        if (sp.value("count", 0) == 0) {
            line(fmt::format("  {:<18} {:>8}", label, "-"));
            return;
        }
        line(fmt::format("  {:<18} {:>7.2f}{} {:>7.2f}{} {:>7.2f}{} {:>7.2f}{}", label, sp.value("mean", 0.0),
                         unit, sp.value("median", 0.0), unit, sp.value("p10", 0.0), unit,
                         sp.value("p90", 0.0), unit));
    };
    line("final area (% of arena)   mean   median      p10      p90");
    const json& a = s["areaByRank"];
    spreadRow("1st place", a["1st"], "%");
    spreadRow("2nd place", a["2nd"], "%");
    spreadRow("3rd place", a["3rd"], "%");
    spreadRow("player", a["player"], "%");
    line("");
    line("deaths by cause         trail  own-trail    stack  survived");
    const json& pd = s["playerDeaths"];
    // Shows just the four named outcomes; "unknown" or further causes remain in the JSON.
    line(fmt::format("  player             {:>8} {:>10} {:>8} {:>9}", pd.value("trail", 0),
                     pd.value("own-trail", 0), pd.value("stack", 0), pd.value("survived", 0)));
    if (s["enemies"].is_object()) {
        const json& ed = s["enemies"]["deaths"];
        line(fmt::format("  enemies            {:>8} {:>10} {:>8}   ({} spawned)", ed.value("trail", 0),
                         ed.value("own-trail", 0), ed.value("stack", 0), s["enemies"].value("spawned", 0)));
    } else {
        line("  enemies            (not in the reports)");
    }
    line("");
    line("per match                  mean   median      p10      p90");
    // A blank as the unit takes the place of the percent sign, so the columns keep the same width.
    spreadRow("player's kills", s["playerKills"], " ");
    spreadRow("captures", s["captures"], " ");
    spreadRow("length (s)", s["matchSeconds"], " ");
    std::string endings;
    // Joins count and state with commas, as in "3 unknown", in the order of the state names
    // because JSON objects are sorted by key.
    for (auto& [k, v] : s["endings"].items())
        endings += fmt::format("{}{} {}", endings.empty() ? "" : ", ", v.get<int>(), k);
    line("  endings: " + (endings.empty() ? std::string("-") : endings));
    line("");
    line(fmt::format("{:.0f} simulated seconds in {:.2f} s: {:.1f} simulated seconds per wall second",
                     s.value("simulatedSeconds", 0.0), s.value("wallSeconds", 0.0),
                     s.value("simulatedSecondsPerWallSecond", 0.0)));
    return t;
}

}  // namespace app
