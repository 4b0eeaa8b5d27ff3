/*
 * Checks one parsed match report and gathers a message for each problem, so a single call can
 * return many. CheckReport first lets Checker::Walk go through the whole tree and judge values by
 * key name at any depth, then visits the known sections and asks for the keys and relations they
 * need. Both steps append to the problem list of one local Checker, so messages stand in the order
 * found, with the walk's ahead of the rest. Only a root that is not an object ends the check
 * early.
 */
#include "report_check.h"

#include <fmt/format.h>

#include <cmath>
#include <set>

namespace soak {

using nlohmann::json;

namespace {

struct Checker {
    std::vector<std::string> problems;

    void Fail(const std::string& where, const std::string& what) { problems.push_back(where + ": " + what); }

    // The result points into parent, or is null once the missing key has been recorded. A key that
    // holds JSON null counts as present, so callers test the kind of the value themselves.
    const json* Need(const json& parent, const std::string& where, const char* key) {
        auto it = parent.find(key);
        if (it == parent.end()) {
            Fail(where, fmt::format("no \"{}\"", key));
            return nullptr;
        }
        return &*it;
    }
    // The kind test must come first, since get<double>() throws on a string, for example.
    void Percent(const json& v, const std::string& where) {
        if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 100)
            Fail(where, fmt::format("{} is not a percent in 0..100", v.dump()));
    }
    // The value must be stored as an integer: 3 passes, while 3.0 parses as a float and is refused
    // although it is whole.
    void Count(const json& v, const std::string& where) {
        if (!v.is_number_integer() || v.get<long long>() < 0)
            Fail(where, fmt::format("{} is not a count", v.dump()));
    }
    void Bool(const json& v, const std::string& where) {
        if (!v.is_boolean()) Fail(where, fmt::format("{} is not true or false", v.dump()));
    }
    void OneOf(const json& v, const std::string& where, const std::set<std::string>& known, bool nullOk) {
        if (nullOk && v.is_null()) return;
        if (!v.is_string() || !known.count(v.get<std::string>()))
            Fail(where, fmt::format("unknown {}", v.dump()));
    }

    // Wherever they are, percents are percents and counts are counts: the
    // report may grow new parts, and these hold in them too.
    void Walk(const json& v, const std::string& where) {
        // JSON text cannot spell NaN or infinity, so this concerns a report built in memory. A NaN
        // areaPercent is reported twice, here and by Percent, whose message shows null because
        // dump() writes it so.
        if (v.is_number_float() && !std::isfinite(v.get<double>())) Fail(where, "not finite");
        if (v.is_object()) {
            for (auto it = v.begin(); it != v.end(); ++it) {
                const std::string& k = it.key();
                const std::string at = where + "." + k;
                if (k == "areaPercent" || k == "bestPercent") Percent(*it, at);
                if (k == "kills" || k == "captures" || k == "spawned") Count(*it, at);
                // The keys under deaths are causes, so each value there is judged as a count
                // whatever its key. A deaths that is not an object is left to CheckReport, which
                // tests the one under enemies.
                if (k == "deaths" && it->is_object())
                    for (auto d = it->begin(); d != it->end(); ++d) Count(*d, at + "." + d.key());
                Walk(*it, at);
            }
        } else if (v.is_array()) {
            // The index becomes part of the path, as in report.characters[2].areaPercent.
            for (std::size_t i = 0; i < v.size(); ++i) Walk(v[i], fmt::format("{}[{}]", where, i));
        }
    }
};

}  // namespace

std::vector<std::string> CheckReport(const json& r, long long seed) {
    Checker c;
    // Without this exit, an array or a number would give a "no key" message for each required key,
    // because find() on a non-object returns end().
    if (!r.is_object()) {
        c.Fail("report", "not a JSON object");
        return c.problems;
    }
    c.Walk(r, "report");
    // Used for the player's deathReason and for the keys of enemies.deaths, so a new cause has to
    // be added only here.
    const std::set<std::string> reasons = {"trail", "own-trail", "stack"};
    if (const json* v = c.Need(r, "report", "seed");
        v && !(v->is_number_integer() && v->get<long long>() == seed))
        c.Fail("report.seed", fmt::format("{} is not the seed given, {}", v->dump(), seed));
    if (const json* v = c.Need(r, "report", "level"); v && !v->is_number_integer())
        c.Fail("report.level", fmt::format("{} is not a level", v->dump()));
    // Kept past its own check because the player section compares alive and deathReason with it.
    const json* state = c.Need(r, "report", "state");
    if (state)
        c.OneOf(*state, "report.state", {"start-page", "playing", "over-timeout", "over-death"}, false);
    if (const json* v = c.Need(r, "report", "secondsLeft"); v && !v->is_number())
        c.Fail("report.secondsLeft", fmt::format("{} is not a number", v->dump()));
    // Null is accepted, as for a match that has not ended.
    if (const json* v = c.Need(r, "report", "endedAtSeconds");
        v && !v->is_null() && !(v->is_number() && v->get<double>() >= 0))
        c.Fail("report.endedAtSeconds", fmt::format("{} is not a time", v->dump()));

    if (const json* p = c.Need(r, "report", "player"); p && p->is_object()) {
        const json* alive = c.Need(*p, "report.player", "alive");
        if (alive) c.Bool(*alive, "report.player.alive");
        const json* area = c.Need(*p, "report.player", "areaPercent");
        const json* best = c.Need(*p, "report.player", "bestPercent");
        // The results are dropped because only presence matters here: Walk has already judged both
        // values by their key.
        c.Need(*p, "report.player", "captures");
        c.Need(*p, "report.player", "kills");
        const json* reason = c.Need(*p, "report.player", "deathReason");
        if (reason) c.OneOf(*reason, "report.player.deathReason", reasons, true);
        // The best only rises, from the first measurement of this run on (a
        // fresh data folder), so it is never below the current percent.
        if (area && best && area->is_number() && best->is_number() &&
            best->get<double>() < area->get<double>())
            c.Fail("report.player", fmt::format("best {} below current {}", best->dump(), area->dump()));
        // A state of another kind was reported above and must not reach get(). For over-death with
        // alive true and deathReason null, two problems are added; a missing deathReason adds none
        // here, as Need has recorded it.
        if (state && state->is_string() && state->get<std::string>() == "over-death") {
            if (alive && alive->is_boolean() && alive->get<bool>())
                c.Fail("report.player", "alive after dying");
            if (reason && reason->is_null()) c.Fail("report.player", "dead without a reason");
        }
    } else if (p) {
        // Reached only when player is there but holds something else.
        c.Fail("report.player", "not an object");
    }

    if (const json* list = c.Need(r, "report", "characters"); list && list->is_array()) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const json& row = (*list)[i];
            const std::string at = fmt::format("report.characters[{}]", i);
            if (!row.is_object()) {
                c.Fail(at, "not an object");
                continue;
            }
            if (const json* n = c.Need(row, at, "name");
                n && !(n->is_string() && !n->get<std::string>().empty()))
                c.Fail(at + ".name", fmt::format("{} is not a name", n->dump()));
            c.Need(row, at, "areaPercent");
            // alive is optional in a row, unlike in player, so find() is used where Need would
            // record its absence.
            if (auto a = row.find("alive"); a != row.end()) c.Bool(*a, at + ".alive");
        }
    } else if (list) {
        c.Fail("report.characters", "not a list");
    }

    // The whole section may be absent, but once it is there it must hold spawned; deaths stays
    // optional within it.
    if (auto e = r.find("enemies"); e != r.end()) {
        if (!e->is_object()) {
            c.Fail("report.enemies", "not an object");
        } else {
            c.Need(*e, "report.enemies", "spawned");
            if (auto d = e->find("deaths"); d != e->end()) {
                if (!d->is_object())
                    c.Fail("report.enemies.deaths", "not an object");
                else
                    for (auto it = d->begin(); it != d->end(); ++it)
                        if (!reasons.count(it.key()))
                            c.Fail("report.enemies.deaths", "unknown cause " + it.key());
            }
        }
    }
    return c.problems;
}

}  // namespace soak
