#pragma once
// A headless scene for the blocks: a runner that stands still with its
// column, a block field on a test arena, fixed frame times.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/platform/haptics.h"
#include "engine/platform/random.h"
#include "engine/render/animator.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/engine.h"
#include "game/blocks/block_field.h"
#include "game/blocks/block_prefabs.h"
#include "game/blocks/block_visuals.h"
#include "game/blocks/stack_container.h"
#include "game/hud/text_widget.h"
#include "game/territory/character.h"

namespace blocks_test {

using engine::Color;
using engine::GameObject;
using engine::Vec3;
using namespace Kestrelbay::Gameplay;

// A runner that only stands there: its own steps are switched off so that
// the column can be watched by itself.
class StandingCharacter : public Character {
public:
    void Die() override {}
    void OnTriggerEnter(engine::Collider&) override {}

protected:
    void Awake() override {}
    void OnDisable() override {}
    void LateUpdate() override {}
    void FirstFrameStep() override {}
    void FrameStep() override {}
    void FixedStep() override {}
};

// Remembers every count it is asked to show.
class RecordingStackCounter : public Kestrelbay::UI::PlayerStackCounter {
public:
    std::vector<int> values;
    using PlayerStackCounter::UpdateValue;
    void UpdateValue(int value) override { values.push_back(value); }

protected:
    void Update() override {}  // no camera to face in these scenes
};

// A block field on an arena of a given radius, with a free-spot test the
// test decides.
class TestField : public BlockContainer {
public:
    float radius = 20;
    std::function<bool(const Vec3&)> busy;
    mutable int busyCalls = 0;

protected:
    float ArenaRadius() const override { return radius; }
    bool IsSpotBusy(const Vec3& pos) const override {
        ++busyCalls;
        return busy && busy(pos);
    }
};

inline ::testing::AssertionResult ColorNear(const Color& a, const Color& b, float eps = 1e-6f) {
    if (std::abs(a.r - b.r) <= eps && std::abs(a.g - b.g) <= eps && std::abs(a.b - b.b) <= eps &&
        std::abs(a.a - b.a) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ", " << a.a << ") vs ("
                                         << b.r << ", " << b.g << ", " << b.b << ", " << b.a << ")";
}

inline constexpr std::uint64_t kSeed = 20261223;
inline const Vec3 kStep{0, 0.11f, 0};

inline engine::EngineServices Services(engine::RecordingHaptics*& haptics) {
    engine::EngineServices s;
    auto h = std::make_unique<engine::RecordingHaptics>();
    haptics = h.get();
    s.haptics = std::move(h);
    s.random = std::make_unique<engine::Random>(kSeed);
    return s;
}

struct Column {
    GameObject* go = nullptr;
    StandingCharacter* character = nullptr;
    StackContainer* stack = nullptr;
    GameObject* anchor = nullptr;
    GameObject* model = nullptr;
    GameObject* groundSpot = nullptr;
    RecordingStackCounter* counter = nullptr;
    engine::Animator* animator = nullptr;
};

class BlocksTest : public ::testing::Test {
protected:
    BlocksTest() : engine(Services(haptics)) {}

    engine::Scene& scene() { return engine.scene(); }
    void Frames(int n, double dt) {
        for (int i = 0; i < n; ++i) engine.RunFrame(dt);
    }

    // A standing runner with its column. The player's column is a
    // PlayerStackContainer with a label under its anchor.
    Column MakeColumn(int startBlocks, bool player = false) {
        Column c;
        scene().Batch([&] {
            c.go = &scene().CreateGameObject(player ? "Player" : "Enemy");
            c.character = &c.go->AddComponent<StandingCharacter>();
            c.character->_isPlayer = player;
            c.character->_color = Color(0.2f, 0.4f, 0.8f, 0.5f);
            c.character->SelfMaterial = engine::Material::Create("Diffuse", Color(0.2f, 0.4f, 0.8f, 1));
            c.model = &scene().CreateGameObject("Model", &c.go->transform());
            c.model->transform().SetLocalEulerAngles(Vec3(0, 90, 0));
            c.character->_model = c.model;
            c.anchor = &scene().CreateGameObject("StackParent", &c.go->transform());
            c.anchor->transform().SetLocalPosition(Vec3(0, 0.62f, -0.3f));
            c.groundSpot = &scene().CreateGameObject("GroundSpot", &c.go->transform());
            c.groundSpot->transform().SetLocalPosition(Vec3(0, 0.05f, -0.6f));
            auto& runner = scene().CreateGameObject("Runner", &c.go->transform());
            c.animator = &runner.AddComponent<engine::Animator>();
            if (player) {
                auto& label = scene().CreateGameObject("StackCounter", &c.anchor->transform());
                c.counter = &label.AddComponent<RecordingStackCounter>();
            }
            StackContainer& s = player ? static_cast<StackContainer&>(c.go->AddComponent<PlayerStackContainer>())
                                       : c.go->AddComponent<StackContainer>();
            s._startBlocksCount = startBlocks;
            s._stackSpawnPosAdditionPos = kStep;
            s._stackParent = c.anchor;
            s._setOnGroundPosition = c.groundSpot;
            s._stackBlockPrefab = ColumnBlockPrefab();
            s._groundBlockPrefab = GroundBlockPrefab();
            s._alarmColor = Color(1, 0, 0, 1);
            s._speedChanging = 0.25f;
            s._fadeMat = engine::Material::Create("Diffuse");
            c.stack = &s;
        });
        return c;
    }

    // A block field on a test arena; its first frame builds the pool.
    TestField& MakeField(int startStackCount, engine::Prefab pile, Vec3 at = Vec3(0)) {
        TestField* f = nullptr;
        scene().Batch([&] {
            auto& go = scene().CreateGameObject("BlockContainer");
            go.transform().SetPosition(at);
            f = &go.AddComponent<TestField>();
            f->_startStackCount = startStackCount;
            f->_stackBlockPrefab = std::move(pile);
            f->_oneBlockPrefab = RewardBlockPrefab(Color(0.9f, 0.8f, 0.1f, 1), 4.f, 2.f);
        });
        return *f;
    }

    // Everything of kind T directly under `parent`, in creation order.
    template <class T>
    static std::vector<T*> ChildrenWith(GameObject& parent) {
        std::vector<T*> out;
        for (engine::Transform* t : parent.transform().children())
            if (T* c = t->gameObject().GetComponent<T>()) out.push_back(c);
        return out;
    }

    engine::RecordingHaptics* haptics = nullptr;
    engine::Engine engine;
};

}  // namespace blocks_test
