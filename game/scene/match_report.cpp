/*
 * Gathers the state of a match into one JSON object. A single pass asks the match manager, the
 * timer, the player, the leaderboard, the enemy roster and the block field in turn. Each of them
 * may be absent, and its keys are then still written with a null, zero, empty or default value, so
 * a reader finds the same top-level keys at any moment of a run.
 */
#include "game/scene/match_report.h"

#include <cmath>

#include "game/blocks/block_field.h"
#include "game/control/autopilot.h"
#include "game/control/player_movement.h"
#include "game/match/game_manager.h"
#include "game/match/in_game_timer.h"
#include "game/opponents/enemy_container.h"
#include "game/scoring/leader_board.h"

namespace Kestrelbay::Gameplay {

namespace {
// Keeps four decimals: 12.34567 is scaled to 123456.7, rounded to 123457 and divided back to
// 12.3457.
double Rounded(double v) { return std::round(v * 1e4) / 1e4; }
}  // namespace

nlohmann::json MatchReport(const engine::Scene& scene, std::uint64_t seed) {
    using nlohmann::json;
    json r;
    r["seed"] = seed;
    auto& gm = GameManager::gm;
    r["level"] = gm ? gm->CurrentLevel() : 1;
    std::string state = "start-page";
    json endedAt = nullptr;
    if (gm) {
        switch (gm->ending()) {
            case GameManager::Ending::TimeOut:
                state = "over-timeout";
                break;
            case GameManager::Ending::Death:
                state = "over-death";
                break;
            case GameManager::Ending::None:
                // With no ending set, only a first round that is not being played counts as the
                // start page; a later round that is not being played still reports "playing".
                state = gm->IsPlaying() ? "playing" : (gm->IsFirstRound() ? "start-page" : "playing");
                break;
        }
        if (gm->ending() != GameManager::Ending::None) endedAt = Rounded(gm->endedAtSeconds());
    }
    r["state"] = state;
    auto* timer = scene.FindObjectOfType<InGameTimer>(true);
    r["secondsLeft"] = timer ? timer->currentValue() : 0;
    r["endedAtSeconds"] = endedAt;

    if (auto* p = scene.FindObjectOfType<PlayerMovement>(true)) {
        json pj;
        pj["alive"] = p->IsAlive();
        pj["areaPercent"] = Rounded(p->CurrentAreaPercent());
        pj["bestPercent"] = Rounded(p->BestAreaPercent());
        pj["captures"] = p->captureCount();
        pj["kills"] = p->KilledEnemiesCount();
        // Both branches are wrapped in json because the conditional operator needs one common
        // type.
        pj["deathReason"] = p->deathReason().empty() ? json(nullptr) : json(p->deathReason());
        r["player"] = pj;
    } else {
        r["player"] = nullptr;
    }
    json chars = json::array();
    // Entries keep the leaderboard's order; one whose character pointer is null is left out.
    if (LeaderBoard::Instance)
        for (const auto& e : LeaderBoard::Instance->scores())
            if (const Character* c = e.Character.get())
                chars.push_back({{"name", c->gameObject().name()},
                                 {"areaPercent", Rounded(e.Score)},
                                 {"alive", c->IsAlive()},
                                 {"kills", c->IsPlayer() ? c->KilledEnemiesCount() : c->reportKills()}});
    r["characters"] = chars;

    json enemies;
    // The causes start at zero so their keys appear even without a roster; the roster's counts
    // then overwrite them.
    json deaths = {{"trail", 0}, {"own-trail", 0}, {"stack", 0}};
    int spawned = 0;
    if (auto* roster = scene.FindObjectOfType<EnemyContainer>(true)) {
        spawned = roster->spawnedCount();
        for (const auto& [cause, n] : roster->deaths()) deaths[cause] = n;
    }
    enemies["spawned"] = spawned;
    enemies["deaths"] = deaths;
    r["enemies"] = enemies;

    json field = nullptr;
    if (auto* blocks = scene.FindObjectOfType<BlockContainer>(true))
        field = {{"activePiles", blocks->GetActiveStacksCount()}, {"activeBlocks", blocks->ActiveBlockCount()}};
    r["blockField"] = field;
    return r;
}

}  // namespace Kestrelbay::Gameplay
