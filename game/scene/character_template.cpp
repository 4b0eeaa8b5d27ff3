/*
 * Builds the player and the enemies from one recipe, along with the particle bursts they use.
 * CharacterPrefab wraps BuildCharacter, which puts together the body, model, trail, name tag,
 * mover and block column, branching on the role where the two differ. An enemy's colour and name
 * are set by its spawner only after the recipe has run, so whatever depends on them waits for
 * CharacterLook::Start. Until then the parts are white or hold no colour of their own.
 */
#include "game/scene/character_template.h"

#include <algorithm>

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/models.h"
#include "engine/render/particle_system.h"
#include "engine/render/trail_renderer.h"
#include "engine/ui/world_label.h"
#include "game/blocks/block_prefabs.h"
#include "game/blocks/stack_container.h"
#include "game/control/player_movement.h"
#include "game/hud/character_ui.h"
#include "game/hud/text_widget.h"
#include "game/opponents/enemy_container.h"
#include "game/opponents/enemy_movement.h"
#include "game/territory/main_mesh_controller.h"

using namespace engine;

namespace Kestrelbay::Gameplay {

namespace {

// Filled by position: {10, 0.18f, 2.5f, 0.6f} is 10 particles of size 0.18 at speed 2.5, living
// 0.6.
struct Burst {
    int count;
    float size, speed, lifetime;
};

// A template of one particle burst, with `extra` for what else it carries.
Prefab EffectPrefab(std::string name, Color color, Burst b, bool playOnAwake,
                    std::function<void(GameObject&)> extra = nullptr) {
    // Captures by copy, since the builder runs whenever the prefab is instantiated, long after the
    // arguments here are gone.
    return {std::move(name), [=](GameObject& root) {
                auto& ps = root.AddComponent<ParticleSystem>();
                ps.count = b.count;
                ps.startColor = color;
                ps.startSize = b.size;
                ps.startSpeed = b.speed;
                ps.startLifetime = b.lifetime;
                ps.playOnAwake = playOnAwake;
                if (extra) extra(root);
            }};
}

// Height of the name tag above the runner's feet.
constexpr float kNameTagHeight = 1.5f;

void BuildCharacter(GameObject& root, const SceneSettings& s, CharacterRole role) {
    const CharacterSettings& c = s.character;
    const bool player = role == CharacterRole::Player;
    Scene& scene = root.scene();

    auto& rb = root.AddComponent<Rigidbody>();
    rb.SetUseGravity(false);
    rb.SetDrag(c.drag);
    // With gravity off and Y frozen, the runner keeps the height it was placed at. Rotation is
    // frozen because steering turns the model child, not the root, as EnemyMovement::FixedStep
    // does.
    rb.SetConstraints(RigidbodyConstraints::FreezeRotation | RigidbodyConstraints::FreezePositionY);
    auto& body = root.AddComponent<SphereCollider>();
    body.SetCenter({0, kBodyCenterY, 0});
    body.SetRadius(c.bodyRadius);
    body.SetIsTrigger(true);

    // Coloured on the first frame, with the rest of the character's parts.
    GameObject& model = scene.Instantiate(models::RunnerPrefab(Color::White()), &root.transform());
    model.SetName("Model");
    // A root at the enemy spawn height of 0.5 puts the model's origin at height 0, and the trail
    // below, at -0.46, comes to 0.04, just clear of it.
    model.transform().SetLocalPosition({0, -0.5f, 0});

    GameObject& trailObj = scene.CreateGameObject("Trail", &root.transform());
    trailObj.transform().SetLocalPosition({0, -0.46f, 0});
    auto& trail = trailObj.AddComponent<TrailRenderer>();
    trail.startWidth = c.trailWidth;
    trail.endWidth = c.trailWidth;
    trail.time = c.trailTime;
    trail.alignment = TrailAlignment::Flat;
    trail.emitting = false;

    // The column stands on the runner's back and turns with it.
    GameObject& stackParent = scene.CreateGameObject("StackParent", &model.transform());
    stackParent.transform().SetLocalPosition({0, models::kRunnerBackHeight, -models::kRunnerBackOffset});
    GameObject& ground = scene.CreateGameObject("SetOnGround", &model.transform());
    // Behind the runner, on the same side as the column. As a child of the model it swings round
    // with each turn.
    ground.transform().SetLocalPosition({0, 0.05f, -0.55f});

    // The name tag rides above the runner; the player's own is not shown.
    GameObject& tagObj = scene.CreateGameObject("NameTag", &root.transform());
    tagObj.transform().SetLocalPosition({0, kNameTagHeight, 0});
    auto& tag = tagObj.AddComponent<WorldLabel>();
    tag.characterSize = 0.42f;
    tag.bold = true;
    tag.SetColor(Color::White());
    // Turned away from the camera every frame, so it reads from there.
    tag.facing = LabelFacing::Transform;
    tagObj.AddComponent<Kestrelbay::UI::CharacterUI>();
    // A dark copy just behind it, a little down and right, lets the white
    // name read on the light ground and on any territory.
    GameObject& shadowObj = scene.CreateGameObject("NameTagShadow", &tagObj.transform());
    shadowObj.transform().SetLocalPosition({0.03f, -0.03f, 0.02f});
    auto& shadow = shadowObj.AddComponent<WorldLabel>();
    shadow.characterSize = tag.characterSize;
    shadow.bold = true;
    shadow.facing = LabelFacing::Transform;
    shadow.SetColor(Color(0.08f, 0.07f, 0.1f, 0.85f));
    // Switched off at the parent, so the shadow copy beneath it is hidden as well.
    if (player) tagObj.SetActive(false);

    root.AddComponent<CharacterLook>();

    Character* mover = nullptr;
    if (player) {
        mover = &root.AddComponent<PlayerMovement>();
    } else {
        auto& enemy = root.AddComponent<EnemyMovement>();
        const EnemySettings& e = s.enemies;
        enemy._nicknameUI = &tag;
        enemy._minMaxMovementRadius = e.minMaxMovementRadius;
        enemy._positionsTillReturningRange = e.positionsTillReturningRange;
        enemy._minAdditionAngle = e.minAdditionAngle;
        enemy._minBlocksAmount = e.minBlocksAmount;
        mover = &enemy;
    }
    // From here on the mover is filled in through its base class, so a setting shared by both
    // roles is written once; only the turn speed and the colour still depend on the role.
    mover->_model = &model;
    mover->startAreaPoints = c.startAreaPoints;
    mover->startAreaRadius = c.startAreaRadius;
    mover->minPointDistance = c.minPointDistance;
    mover->speed = c.speed;
    mover->turnSpeed = player ? c.turnSpeed : s.enemies.turnSpeed;
    mover->_minDistanceSetBlock = c.minDistanceSetBlock;
    mover->_heightMesh = c.heightMesh;
    mover->_offsetMesh = c.offsetMesh;
    // Every runner's trail spheres sit at its running height, a fifth of the
    // trail's width round.
    mover->_trailLowestY = std::min(kRunHeight, EnemyContainer::kSpawnHeight) - c.trailWidth / 5.f;
    // Enemies are given their colour and material by EnemyContainer::SpawnEnemy instead. The
    // multiplier applies to the block material alone: with 0.5, a red of 0.8 stays 0.8 in _color
    // and becomes 0.4 in the material.
    if (player) {
        const Color& pc = s.player.color;
        const float m = s.stackBlockMultiplier;
        mover->_color = pc;
        mover->SelfMaterial = Material::Create("Diffuse", Color(pc.r * m, pc.g * m, pc.b * m, 1));
    }

    // Points at whichever container the role gets, so that the common column settings below are
    // written once for both.
    StackContainer* stack = nullptr;
    if (player) {
        auto& playerStack = root.AddComponent<PlayerStackContainer>();
        playerStack._stackCountToAlarm = s.stack.stackCountToAlarm;
        GameObject& label = scene.CreateGameObject("StackCounter", &stackParent.transform());
        auto& labelText = label.AddComponent<WorldLabel>();
        labelText.characterSize = 0.45f;
        labelText.bold = true;
        labelText.SetColor(Color::White());
        label.AddComponent<Kestrelbay::UI::PlayerStackCounter>()._label = &labelText;
        stack = &playerStack;
    } else {
        stack = &root.AddComponent<StackContainer>();
    }
    stack->_startBlocksCount = s.stack.startBlocksCount;
    stack->_addBlockModifier = s.stack.addBlockModifier;
    stack->_stackSpawnPosAdditionPos = s.stack.stackStep;
    stack->_stackParent = &stackParent;
    stack->_setOnGroundPosition = &ground;
    stack->_stackBlockPrefab = ColumnBlockPrefab(kFreshBlockColor, s.blocks.timeToSetColor);
    stack->_groundBlockPrefab = GroundBlockPrefab(kFreshBlockColor, s.blocks.timeToSetColor);
    stack->_alarmColor = s.stack.alarmColor;
    stack->_speedChanging = s.stack.speedChanging;
    // Has to come after the player's material is created above, because the pointer is copied as
    // it stands at this moment.
    stack->_mainMat = mover->SelfMaterial;

    // Both bursts live as long as the character and are replayed, not made anew for each block.
    // They start white; CharacterLook::Start later gives the ground one the character's colour.
    GameObject& fx = scene.Instantiate(CaptureEffectPrefab(Color::White()), &stackParent.transform());
    stack->_createStackBlockEffect = fx.GetComponent<ParticleSystem>();
    GameObject& dropFx = scene.Instantiate(CaptureEffectPrefab(Color::White()), &ground.transform());
    stack->_setOnGroundEffect = dropFx.GetComponent<ParticleSystem>();
}

}  // namespace

// Does not play on awake, so a copy can sit on a character unseen until it is told to play. The
// death burst below plays as soon as it is made.
Prefab CaptureEffectPrefab(Color color) { return EffectPrefab("CaptureEffect", color, {10, 0.18f, 2.5f, 0.6f}, false); }

Prefab DeathEffectPrefab(Color color) {
    return EffectPrefab("DeathEffect", color, {30, 0.25f, 4.f, 1.f}, true,
                        [](GameObject& root) { root.AddComponent<DeathEffect>(); });
}

// The settings are copied into the builder, so the prefab stays usable after the caller's settings
// change or go away.
Prefab CharacterPrefab(const SceneSettings& settings, CharacterRole role) {
    return {role == CharacterRole::Player ? "Player" : "Enemy",
            [settings, role](GameObject& root) { BuildCharacter(root, settings, role); }};
}

// Finishes what the template could not know: the name on the tag's shadow, and everything tinted
// with the character's own colour. Each part is tested first, so a character lacking one still
// gets the rest.
void CharacterLook::Start() {
    auto* character = GetComponent<::Character>();
    if (!character) return;
    const Color c = character->Color();
    // Found by the object names BuildCharacter gave them, so a rename there must be repeated here.
    // The front label is not touched: an enemy's mover writes that one through _nicknameUI.
    if (auto* tag = gameObject().transform().Find("NameTag"))
        if (auto* shadow = tag->Find("NameTagShadow"))
            if (auto* label = shadow->gameObject().GetComponent<WorldLabel>()) label->SetText(gameObject().name());
    if (auto& trail = character->trail) trail->startColor = trail->endColor = Color(c.r, c.g, c.b, trailAlpha);
    // Prefabs made here carry the colour read above; a later change of the character's colour
    // would not reach them.
    character->_psTestCreateArea = CaptureEffectPrefab(c);
    character->_deathEffect = DeathEffectPrefab(c);
    if (auto* stack = GetComponent<StackContainer>()) {
        if (stack->_setOnGroundEffect) stack->_setOnGroundEffect->startColor = c;
        // Uses the plain colour, unlike the player's SelfMaterial, which is scaled by the block
        // multiplier.
        if (character->IsPlayer()) stack->_fadeMat = Material::Create("Diffuse", c);
    }
}

}  // namespace Kestrelbay::Gameplay
