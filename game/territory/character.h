#pragma once
// Character: the common base of every runner on the arena, the player and
// each enemy. It owns its territory polygon and the objects that show and
// measure it, its open trail, and its counters.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/geometry/triangulation_edit.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/scene/scene.h"
#include "game/territory/polygon_rows.h"

namespace engine {
class Rigidbody;
class SphereCollider;
class BoxCollider;
class MeshCollider;
class MeshFilter;
class MeshRenderer;
class Material;
class TrailRenderer;
class Animator;
class ParticleSystem;
class ModelRenderer;
class Mesh;
class Collider;
}  // namespace engine

namespace Kestrelbay::Gameplay {
class StackContainer;
}
namespace Kestrelbay::UI {
class FlyPopUpContainer;
class ProgressBarRect;
class BestPercent;
}  // namespace Kestrelbay::UI

class CharacterArea;

class Character : public engine::Behaviour {
public:
    // Designer settings and state, in the order the game's rules list them.
    engine::Prefab _psTestCreateArea;
    std::vector<engine::Vec3> _psPositions;
    std::vector<engine::Ref<engine::ParticleSystem>> _newZoneEffectPool;
    engine::Color _color{1, 1, 1, 1};
    engine::Ref<engine::GameObject> _model;  // its transform is the running direction
    engine::Prefab _deathEffect;
    std::vector<engine::Ref<Character>> attackedCharacters;
    engine::Ref<engine::ModelRenderer> _modelRenderer;
    int startAreaPoints = 45;
    float startAreaRadius = 3;
    float minPointDistance = 0.1f;
    engine::Ref<CharacterArea> area;
    engine::Ref<engine::GameObject> areaOutline;
    std::vector<engine::Vec3> _areaVertices;
    bool _areaDistinct = false;
    std::vector<engine::Vec3> newAreaVertices;
    engine::Ref<engine::MeshRenderer> areaMeshRend;
    engine::Ref<engine::MeshFilter> areaMeshFilter;
    engine::Ref<engine::MeshRenderer> areaOutlineMeshRend;
    engine::Ref<engine::MeshFilter> areaOutlineMeshFilter;
    float speed = 2;
    float turnSpeed = 14;
    engine::Ref<engine::TrailRenderer> trail;
    int _killedEnemiesCount = 0;
    engine::Ref<engine::GameObject> trailCollidersHolder;
    std::vector<engine::Ref<engine::SphereCollider>> trailColls;
    engine::Ref<engine::Rigidbody> _rb;
    engine::Vec3 curDir{0};
    engine::Quat targetRot{0, 0, 0, 0};
    engine::Ref<Kestrelbay::Gameplay::StackContainer> _stackContainer;
    float _minDistanceSetBlock = 0.6f;
    float distanceRun = 0;
    float _heightMesh = 0.3f;
    engine::Vec3 _offsetMesh{0};
    std::vector<engine::Ref<engine::BoxCollider>> _areaColliders;
    engine::Ref<engine::GameObject> _currentMesh;
    bool _isPlayer = false;
    bool _isAlive = false;
    bool _hasDied = false;
    float _currentAreaPercent = 0;
    engine::Ref<Kestrelbay::UI::FlyPopUpContainer> _flyPopUpContainer;
    engine::Ref<engine::Animator> _anim;
    engine::Ref<Kestrelbay::UI::ProgressBarRect> _progressBarBestPercent;
    engine::Ref<Kestrelbay::UI::BestPercent> _bestPercent;
    bool _isCheckingJumping = false;
    float _bestAreaPercent = 0;
    std::shared_ptr<engine::Material> SelfMaterial;
    // The lowest point any runner's trail sphere reaches (the runner
    // template knows it); a falling body wholly below it meets no trail any
    // more. Without it the body's sphere stays on for the whole fall.
    float _trailLowestY = -INFINITY;

    // Properties.
    const std::vector<engine::Vec3>& AreaVertices() const { return _areaVertices; }
    void SetAreaVertices(std::vector<engine::Vec3> v);
    // The territory after a capture or a cut that kept the stretch `kept` of
    // the old one: the next UpdateArea re-cuts only the land that changed.
    // `distinct`: no two of its points are the same (so after a splice).
    void SpliceAreaVertices(std::vector<engine::Vec3> v, const engine::KeptRun& kept, bool distinct);
    // No two points of the territory are the same point: the next capture
    // need not look each one up.
    bool AreaPointsDistinct() const { return _areaDistinct; }
    // The territory stays as it is: the next UpdateArea keeps its triangles.
    void KeepAreaVertices();
    engine::Color Color() const { return _color; }
    void SetColor(const engine::Color& c) { _color = c; }
    engine::Transform& Model() const;
    bool IsPlayer() const { return _isPlayer; }
    bool IsAlive() const { return _isAlive; }
    void SetIsAlive(bool on) {
        if (_isAlive && !on) _hasDied = true;
        _isAlive = on;
    }
    // It was alive and is no more: it died (and collects nothing any more).
    bool HasDied() const { return _hasDied && !_isAlive; }
    int KilledEnemiesCount() const { return _killedEnemiesCount; }
    void SetKilledEnemiesCount(int n) { _killedEnemiesCount = n; }
    bool IsCheckingJumping() const { return _isCheckingJumping; }
    void SetIsCheckingJumping(bool on) { _isCheckingJumping = on; }
    float CurrentAreaPercent() const { return _currentAreaPercent; }
    float BestAreaPercent() const { return _bestAreaPercent; }
    // Moves on whenever the territory's outline is replaced.
    std::uint64_t areaVersion() const { return _areaVersion; }
    // Captures of land since the match began (trips home with 3+ points).
    int captureCount() const { return _captures; }
    // Trips home that emptied the trail: moves on whenever newAreaVertices
    // is cleared, so whoever keeps something worked out from the trail can
    // tell it began anew.
    std::uint64_t trailTrips() const { return _trailTrips; }

    // Rebuilds the territory mesh, colliders, edge markers and percent.
    void UpdateArea();
    int GetClosestAreaVertice(const engine::Vec3& fromPos) const;
    float CalculateSurfaceArea(const engine::Mesh& mesh) const;
    virtual void Die();
    void ClearSaves();
    void OnTriggerEnter(engine::Collider& other) override;

    // Even-odd test of (x, z) against the territory, with a bounding box
    // in front of the crossing test.
    bool IsInsideTerritory(const engine::Vec3& p);

    // Why the character died, for the run report: "trail", "own-trail",
    // "stack"; empty while it lives.
    const std::string& deathReason() const { return _deathReason; }
    // Living characters this one killed with its trail, counted for the run
    // report whoever it is (only the player earns kill credit in play).
    int reportKills() const { return _kills; }

protected:
    void Awake() override;
    void Start() final { FirstFrameStep(); }
    void Update() final { FrameStep(); }
    void FixedUpdate() final { FixedStep(); }
    void LateUpdate() override;
    void OnDisable() override;

    // The four virtual steps, in slot order; overrides call the base.
    virtual void FirstFrameStep();
    virtual void FrameStep();
    virtual void FixedStep();

    void Jump();

private:
    void InitializeCharacter();
    void FillVertices(std::vector<engine::Vec3>& areaVertices);
    void HomeStep(std::size_t n);
    void OutsideStep(const engine::Vec3& p, std::size_t n);
    // Whether the trail holds `q` already (exact equality of all three
    // coordinates), with a box round the trail in front of the search.
    bool InTrail(const engine::Vec3& q);
    // A switched-off trail sphere on the trail holder: one kept from an
    // earlier trip, renewed, or a new one.
    engine::SphereCollider& NewTrailSphere();
    std::shared_ptr<engine::Mesh> GenerateMesh(const std::vector<engine::Vec3>& vertices, std::uint64_t cutFor);
    void ExtrudeMesh(const std::vector<engine::Vec3>& vertices);
    void AddAreaColliders();
    void CreatePullNewAreaFX();
    void DestroyCharacter();
    // Switches the body's trigger sphere off once the fall has taken it
    // below every trail (`fromY` to `toY` in `duration`, eased out).
    void DropBodyBelowTrails(float fromY, float toY, float duration);
    engine::Task JumpCheck();

    // (x, z) of the territory and its bounds, rebuilt when it changes.
    const std::vector<engine::Vec2>& PlanarArea() {
        if (_planarVersion != _areaVersion) RefreshPlanarArea();
        return _planar;
    }
    void RefreshPlanarArea();

    std::string _deathReason;
    int _captures = 0;
    int _kills = 0;
    // The model's world turns that LateUpdate levelled lately, its parent's
    // turn then, and the local turn each was given, the latest first. A
    // standing enemy keeps turning its model back from the tipped turn in
    // its fixed steps, so two turns take turns: each is levelled once, and
    // the local turn it gives is put back from here. While the latest turn,
    // its parent's and the local turn stay, the levelled turn is in place.
    struct Levelled {
        bool valid = false;
        engine::Quat seen, parent, local;
    };
    Levelled _levelled[2];
    // Which jump the pending check belongs to: a check that was cleared must
    // not fire on the flag of a later jump.
    std::uint64_t _jumpCheckId = 0;
    // The box round the first _trailBoxed trail points, as this character
    // lays them (its trail only grows between trips home).
    engine::Vec3 _trailLo{0}, _trailHi{0};
    std::size_t _trailBoxed = 0;
    std::uint64_t _trailTrips = 0;
    // Trail spheres of earlier trips, switched off, to be laid again.
    std::vector<engine::Ref<engine::SphereCollider>> _spareSpheres;
    // What the inside test reads every frame, kept together.
    std::vector<engine::Vec2> _planar;
    engine::Vec2 _boundsMin{0}, _boundsMax{0};
    std::uint64_t _areaVersion = 1, _planarVersion = 0;
    // The (x, z) the last refresh replaced, and its version.
    std::vector<engine::Vec2> _planarBefore;
    std::uint64_t _planarBeforeVersion = 0;
    // The territory's edges by rows, for the inside test, and the planar
    // version they were sorted for.
    std::uint64_t _rowsVersion = 0;
    Kestrelbay::Gameplay::PolygonRows _rows;
    // The last territory mesh and the territory version it was cut for, and
    // the edit that leads from one version to the next, for re-cutting only
    // the changed part.
    std::shared_ptr<const engine::Mesh> _lastMesh;
    std::uint64_t _lastMeshFor = 0, _lastMeshVersion = 0;
    engine::KeptRun _edit;
    std::uint64_t _editFrom = 0, _editTo = 0;
    // The area sum's term for each triangle of the last mesh and the sum
    // after it (when _areaTermsValid), and which triangles of the last mesh
    // the next one kept, first and in order.
    std::vector<float> _areaTerms;
    std::vector<double> _areaSums;
    bool _areaTermsValid = false;
    std::vector<int> _keptTriangles;
    // The latest version whose points are those the edit leads to
    // (UpdateArea moves the version on without changing them).
    std::uint64_t _editLandsAt = 0;
};

// Ties a territory object back to its owner.
class CharacterArea : public engine::Behaviour {
public:
    engine::Ref<::Character> Character;
    engine::Ref<engine::MeshCollider> MeshCollider;

protected:
    void Awake() override;
};
