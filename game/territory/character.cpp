#include "game/territory/character.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/geometry/extruder.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/triangulator.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/animator.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/shader.h"
#include "engine/render/trail_renderer.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"
#include "game/blocks/block_field.h"
#include "game/blocks/stack_container.h"
#include "game/control/player_movement.h"
#include "game/hud/hud_widgets.h"
#include "game/hud/text_widget.h"
#include "game/hud/trap_kill_score.h"
#include "game/match/game_manager.h"
#include "game/scoring/leader_board.h"
#include "game/territory/capture_geometry.h"
#include "game/territory/main_mesh_controller.h"

using namespace engine;
using Kestrelbay::Gameplay::LeaderBoard;
using Kestrelbay::Gameplay::MainMeshController;

namespace {
constexpr const char* kBestKey = "BestAreaPercent";
constexpr int kTerritoryLayer = 10;
constexpr int kTrailLayer = 8;
constexpr int kEdgeMarkerStep = 15;
constexpr int kEffectPoolSize = 30;
constexpr int kEffectStep = 10;

bool Playing() {
    const GameManager* gm = GameManager::gm.get();
    return gm && gm->IsPlaying();
}

template <class T>
T* SceneWidget(Scene& scene) {
    return scene.FindObjectOfType<T>(true);
}
}  // namespace

Transform& Character::Model() const {
    GameObject* model = _model.get();
    return model ? model->transform() : transform();
}

// ---- creation, first frame, disable ----

void Character::Awake() {
    _rb = GetComponent<Rigidbody>();
    _anim = GetComponentInChildren<Animator>(true);
    trail = GetComponentInChildren<TrailRenderer>(true);
    _stackContainer = GetComponent<Kestrelbay::Gameplay::StackContainer>();
    _bestAreaPercent = Engine::Current().settings().GetFloat(kBestKey);
    Scene& scene = gameObject().scene();
    _flyPopUpContainer = SceneWidget<Kestrelbay::UI::FlyPopUpContainer>(scene);
    _bestPercent = SceneWidget<Kestrelbay::UI::BestPercent>(scene);
    _progressBarBestPercent = SceneWidget<Kestrelbay::UI::ProgressBarRect>(scene);
    if (GetComponent<PlayerMovement>()) _isPlayer = true;
    if (_isPlayer && _bestPercent) _bestPercent->UpdateValue(_bestAreaPercent);
}

void Character::FirstFrameStep() {
    InitializeCharacter();
    _modelRenderer = GetComponentInChildren<ModelRenderer>(true);
    if (_modelRenderer) _modelRenderer->SetColor(_color);
    if (_isPlayer) {
        CreatePullNewAreaFX();
        if (GameManager::gm) GameManager::gm->TryToStartRound();
    }
}

void Character::InitializeCharacter() {
    Scene& scene = gameObject().scene();
    const std::string& me = gameObject().name();

    GameObject& territory = scene.CreateGameObject(me + "Area");
    area = &territory.AddComponent<CharacterArea>();
    area->Character = this;
    areaMeshFilter = &territory.AddComponent<MeshFilter>();
    areaMeshRend = &territory.AddComponent<MeshRenderer>();
    territory.SetLayer(kTerritoryLayer);

    GameObject& outline = scene.CreateGameObject(me + "AreaOutline");
    areaOutline = &outline;
    outline.transform().SetPosition(_isPlayer ? Vec3(0, -1.5f, -0.3f) : Vec3(0, -1.1f, -0.1f));
    outline.transform().SetParent(&territory.transform(), true);
    areaOutlineMeshFilter = &outline.AddComponent<MeshFilter>();
    areaOutlineMeshRend = &outline.AddComponent<MeshRenderer>();

    FillVertices(_areaVertices);
    _areaDistinct = Kestrelbay::Gameplay::AllPointsDistinct(_areaVertices);
    UpdateArea();

    GameObject& holder = scene.CreateGameObject(me + "TrailCollidersHolder");
    holder.transform().SetParent(&territory.transform(), true);
    holder.SetLayer(kTrailLayer);
    trailCollidersHolder = &holder;
}

void Character::FillVertices(std::vector<Vec3>& out) {
    const int n = startAreaPoints;
    if (n <= 0) return;
    // Every runner's first land is the same ring of directions: their sines
    // and cosines are worked out once for that many points.
    thread_local int ringPoints = 0;
    thread_local std::vector<Vec3> ring;
    if (ringPoints != n) {
        ring.clear();
        const float step = 360.f / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            const float theta = step * static_cast<float>(i) * math::kDeg2Rad;
            ring.emplace_back(std::sin(theta), 0, std::cos(theta));
        }
        ringPoints = n;
    }
    const Vec3 p = transform().position();
    out.reserve(out.size() + ring.size());
    for (const Vec3& d : ring) out.push_back(p - Vec3(0, 0.5f, 0) + startAreaRadius * d);
}

void Character::OnDisable() {
    if (!_isPlayer) return;
    SettingsStore& store = Engine::Current().settings();
    store.SetFloat(kBestKey, _bestAreaPercent);
    store.Flush();
}

void Character::ClearSaves() {
    Engine::Current().settings().DeleteAll();
    Engine::Current().settings().Flush();
}

// ---- the run step ----

void Character::RefreshPlanarArea() {
    _planarBefore.swap(_planar);
    _planarBeforeVersion = _planarVersion;
    const std::size_t n = _areaVertices.size();
    _planar.resize(n);
    const Vec3* from = _areaVertices.data();
    Vec2* to = _planar.data();
    Vec2 lo(INFINITY), hi(-INFINITY);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 p(from[i].x, from[i].z);
        to[i] = p;
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    _boundsMin = lo;
    _boundsMax = hi;
    _planarVersion = _areaVersion;
}

bool Character::IsInsideTerritory(const Vec3& p) {
    const auto& planar = PlanarArea();
    if (planar.empty()) return false;
    // The bounding box only spares the walk where the crossing test surely
    // says "outside". Above or below the box no edge straddles the point's
    // row, exactly. Beside it every straddling edge is on the same side of
    // the point, unless the point is so close that the rounding of an
    // edge's crossing (a few float steps of the territory's width) or of the
    // point's offset moves it across: there the walk decides.
    const float slack =
        16 * std::numeric_limits<float>::epsilon() * (std::abs(_boundsMin.x) + std::abs(_boundsMax.x) + std::abs(p.x));
    if (p.z < _boundsMin.y || p.z > _boundsMax.y || p.x < _boundsMin.x - slack || p.x > _boundsMax.x + slack)
        return false;
    // The rows of edges spare the walk over the whole outline.
    if (_rowsVersion != _planarVersion) {
        // After one capture or cut, only the rows of the changed edges are
        // sorted again.
        if (_rowsVersion != 0 && _rowsVersion == _planarBeforeVersion && _rowsVersion == _editFrom &&
            _planarVersion == _editLandsAt)
            _rows.Update(_planarBefore, planar, _edit);
        else
            _rows.Build(planar);
        _rowsVersion = _planarVersion;
    }
    return _rows.Contains({p.x, p.z});
}

void Character::FrameStep() {
    if (!_isAlive || !Playing()) return;
    const Vec3 p = transform().position();
    if (const MainMeshController* arena = MainMeshController::Instance.get()) {
        // Beyond the rim: back to exactly the arena's radius from the centre,
        // at the same height. The body neither falls nor climbs (gravity off,
        // height frozen), so a height lost here would never come back.
        const float r = arena->RadiusGameArea();
        const float len = glm::length(p);
        const float ground = std::sqrt(p.x * p.x + p.z * p.z);
        if (len > r && ground > 0 && r * r > p.y * p.y) {
            const float k = std::sqrt(r * r - p.y * p.y) / ground;
            transform().SetPosition(Vec3(p.x * k, p.y, p.z * k));
        }
    }
    const bool inside = IsInsideTerritory(p);
    const std::size_t n = newAreaVertices.size();
    if (inside)
        HomeStep(n);
    else
        OutsideStep(p, n);
}

void Character::OutsideStep(const Vec3& p, std::size_t n) {
    auto* stack = _stackContainer.get();
    if (stack && stack->StackAmount() <= 0 && !_isCheckingJumping) Jump();

    distanceRun += speed * Time::deltaTime();
    if (distanceRun > _minDistanceSetBlock) {
        if (!_isCheckingJumping && stack) stack->SetBlockOnGround();
        distanceRun = 0;
    }

    const Vec3 q = p - Vec3(0, 0.5f, 0);
    bool appended = false;
    if (n == 0) {
        appended = true;
        _trailBoxed = 0;
    } else if (glm::length(newAreaVertices.back() - q) >= minPointDistance && !InTrail(q)) {
        // The cheap test first: the trail is searched only for a point far
        // enough from the last to be taken.
        appended = true;
    }
    if (appended) {
        newAreaVertices.push_back(q);
        const std::size_t k = trailColls.size();
        const TrailRenderer* t = trail.get();
        const float w = t ? t->startWidth : 0.5f;
        const SphereCollider* newest = k == 0 ? nullptr : trailColls[k - 1].get();
        bool add = !newest;
        if (!add) add = glm::length(newest->transform().TransformPoint(newest->center()) - p) > w;
        if (GameObject* holder = trailCollidersHolder.get(); add && holder) {
            SphereCollider& s = NewTrailSphere();
            s.SetCenter(holder->transform().InverseTransformPoint(p));
            s.SetRadius(w / 5.f);
            s.SetIsTrigger(true);
            s.SetEnabled(false);
            trailColls.emplace_back(&s);
            if (k >= 2)
                if (SphereCollider* older = trailColls[k - 2].get()) older->SetEnabled(true);
        }
    }
    if (TrailRenderer* t = trail.get(); t && !t->emitting) {
        t->Clear();
        t->emitting = true;
    }
}

bool Character::InTrail(const Vec3& q) {
    // The box grows over the points added since the last call; a trail that
    // got shorter was emptied and is boxed anew.
    const std::size_t n = newAreaVertices.size();
    if (_trailBoxed > n) _trailBoxed = 0;
    if (_trailBoxed == 0) {
        _trailLo = Vec3(INFINITY);
        _trailHi = Vec3(-INFINITY);
    }
    for (; _trailBoxed < n; ++_trailBoxed) {
        // A point with a NaN coordinate equals nothing and stays out of it.
        _trailLo = glm::min(_trailLo, newAreaVertices[_trailBoxed]);
        _trailHi = glm::max(_trailHi, newAreaVertices[_trailBoxed]);
    }
    // Outside the box (comparisons that keep -0 and +0 together) no trail
    // point can equal it.
    if (q.x < _trailLo.x || q.x > _trailHi.x || q.y < _trailLo.y || q.y > _trailHi.y || q.z < _trailLo.z ||
        q.z > _trailHi.z)
        return false;
    return std::find(newAreaVertices.begin(), newAreaVertices.end(), q) != newAreaVertices.end();
}

void Character::HomeStep(std::size_t n) {
    if (n == 0) return;
    distanceRun = 0;
    if (_stackContainer) _stackContainer->ClearSpawnedBlocks();
    if (n >= 3) {
        if (_isPlayer) _psPositions.insert(_psPositions.end(), newAreaVertices.begin(), newAreaVertices.end());
        ++_captures;
        GameManager::DeformCharacterArea(*this, newAreaVertices);
    }
    std::vector<Ref<Character>> attacked = attackedCharacters;
    for (auto& c : attacked) {
        if (!c) continue;
        std::vector<Vec3> inside;
        for (const Vec3& q : newAreaVertices)
            if (c->IsInsideTerritory(q)) inside.push_back(q);
        GameManager::DeformCharacterArea(*c, inside);
    }
    attackedCharacters.clear();
    newAreaVertices.clear();
    _trailBoxed = 0;
    ++_trailTrips;
    if (trail && trail->emitting) {
        trail->Clear();
        trail->emitting = false;
    }
    // The spheres are switched off and kept for the next trip.
    for (auto& s : trailColls) {
        if (!s) continue;
        s->SetEnabled(false);
        _spareSpheres.push_back(std::move(s));
    }
    trailColls.clear();
}

SphereCollider& Character::NewTrailSphere() {
    // A sphere of an earlier trip is renewed as though just made: a new
    // creation number, no overlaps kept, and it is off (as a new sphere is
    // switched off at once) until the trail has grown past it.
    while (!_spareSpheres.empty()) {
        Ref<SphereCollider> spare = std::move(_spareSpheres.back());
        _spareSpheres.pop_back();
        SphereCollider* s = spare.get();
        if (s && !s->destroyMarked() && &s->gameObject() == trailCollidersHolder.get()) {
            s->Renew();
            return *s;
        }
    }
    return trailCollidersHolder->AddComponent<SphereCollider>();
}

void Character::FixedStep() {
    if (!_isAlive || !Playing()) return;
    Rigidbody* rb = _rb.get();
    if (!rb) return;
    rb->AddForce(Model().forward() * speed, ForceMode::VelocityChange);
}

void Character::LateUpdate() {
    if (_isAlive && Playing()) return;
    GameObject* modelObject = _model.get();
    if (!modelObject) return;
    Transform& model = modelObject->transform();
    // Down or after the match the model is tipped forward every frame; once
    // the turn has settled, doing it again would give the same turn.
    const Quat seen = model.rotation();
    const Quat parent = model.parent() ? model.parent()->rotation() : Quat(1, 0, 0, 0);
    Levelled& latest = _levelled[0];
    if (latest.valid && seen == latest.seen && parent == latest.parent && model.localRotation() == latest.local)
        return;
    // A turn levelled before under the same parent's turn gets the same
    // local turn as it did then.
    for (int i = 0; i < 2; ++i) {
        const Levelled& l = _levelled[i];
        if (l.valid && seen == l.seen && parent == l.parent) {
            model.SetLocalRotation(l.local);
            if (i == 1) std::swap(_levelled[0], _levelled[1]);
            return;
        }
    }
    const float yaw = math::Yaw(seen);
    model.SetRotation(math::Euler(10.f, yaw, 0.f));
    _levelled[1] = _levelled[0];
    _levelled[0] = {true, seen, parent, model.localRotation()};
}

// ---- territory mesh and percent ----

void Character::SetAreaVertices(std::vector<Vec3> v) {
    _areaVertices = std::move(v);
    _areaDistinct = Kestrelbay::Gameplay::AllPointsDistinct(_areaVertices);
    ++_areaVersion;
}

void Character::SpliceAreaVertices(std::vector<Vec3> v, const engine::KeptRun& kept, bool distinct) {
    const std::uint64_t from = _areaVersion;
    _areaVertices.swap(v);
    Kestrelbay::Gameplay::RecycleAreaVertices(std::move(v));
    _areaDistinct = distinct;
    ++_areaVersion;
    _edit = kept;
    _editFrom = from;
    _editTo = _editLandsAt = _areaVersion;
}

void Character::KeepAreaVertices() {
    const int n = static_cast<int>(_areaVertices.size());
    _edit = {0, 0, n};
    _editFrom = _editTo = _editLandsAt = _areaVersion;
}

// `cutFor` is the territory version the vertices are: when the last mesh was
// cut for the version the latest edit started from, only the changed land is
// cut again.
std::shared_ptr<Mesh> Character::GenerateMesh(const std::vector<Vec3>& vertices, std::uint64_t cutFor) {
    const auto& planar = PlanarArea();
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices(vertices);
    std::vector<int> triangles;
    const bool editable = _lastMesh && _lastMesh->version() == _lastMeshVersion && _lastMeshFor == _editFrom &&
                          _editTo == cutFor && _lastMesh->outlineIsVertexLoop();
    bool exact = editable && engine::TriangulateEdit(planar, _lastMesh->triangles(),
                                                     static_cast<int>(_lastMesh->vertexCount()), _edit, triangles,
                                                     &_keptTriangles);
    if (!exact) {
        _keptTriangles.clear();
        triangles = Triangulate(planar);
        exact = engine::CoversOutline(planar, triangles);
    }
    mesh->SetTriangles(std::move(triangles));
    mesh->RecalculateNormals();  // the bounds came with the vertices
    // The territory's outline is then the collider's edge as it stands.
    if (exact) mesh->MarkOutlineIsVertexLoop();
    if (MainMeshController::Instance && MainMeshController::Instance->Is3D) ExtrudeMesh(vertices);
    return mesh;
}

void Character::ExtrudeMesh(const std::vector<Vec3>& vertices) {
    Scene& scene = gameObject().scene();
    if (_currentMesh) scene.Destroy(*_currentMesh);
    GameObject& prism = scene.CreateGameObject("Prism" + gameObject().name());
    prism.transform().SetPosition(_offsetMesh);
    _currentMesh = &prism;
    // The territory's (x, z), kept for the inside test, is the prism's outline.
    const auto& planar = PlanarArea();
    auto mesh = std::make_shared<Mesh>(BuildPrism(planar, _heightMesh, engine::Color(0.5f, 0.5f, 0.5f, 1)));
    prism.AddComponent<MeshFilter>().mesh = mesh;
    prism.AddComponent<MeshRenderer>();
    for (MeshRenderer* r : prism.GetComponentsInChildren<MeshRenderer>(true)) r->material().color = _color;
}

float Character::CalculateSurfaceArea(const Mesh& mesh) const {
    // A mesh keeps its triangles whole and naming its vertices.
    if (mesh.flat()) return Kestrelbay::Gameplay::FlatMeshSurfaceArea(mesh.vertices(), mesh.triangles());
    return Kestrelbay::Gameplay::MeshSurfaceArea(mesh.vertices(), mesh.triangles());
}

void Character::UpdateArea() {
    if (!areaMeshFilter) return;
    const std::uint64_t cutFor = _areaVersion;
    ++_areaVersion;
    if (_editLandsAt == cutFor) _editLandsAt = _areaVersion;
    const bool is3D = MainMeshController::Instance && MainMeshController::Instance->Is3D;
    std::shared_ptr<Mesh> mesh;
    if (!is3D && _lastMesh && _lastMeshFor == cutFor && _lastMesh->version() == _lastMeshVersion) {
        // The territory is as the last mesh was cut for (a cut that missed
        // it): the same cut again, in a mesh of its own as always, and the
        // same (x, z) and rows.
        mesh = std::make_shared<Mesh>(*_lastMesh);
        if (_planarVersion == cutFor) _planarVersion = _areaVersion;
        if (_rowsVersion == cutFor) _rowsVersion = _areaVersion;
        _keptTriangles.resize(mesh->triangleCount());
        for (std::size_t t = 0; t < _keptTriangles.size(); ++t) _keptTriangles[t] = static_cast<int>(t);
    } else {
        mesh = GenerateMesh(_areaVertices, cutFor);
    }
    _lastMesh = mesh;
    _lastMeshFor = _areaVersion;
    _lastMeshVersion = mesh->version();
    areaMeshFilter->mesh = mesh;
    if (areaOutlineMeshFilter) areaOutlineMeshFilter->mesh = mesh;
    if (area && area->MeshCollider) area->MeshCollider->SetMesh(mesh);

    if (is3D) {
        if (areaMeshRend) areaMeshRend->SetEnabled(false);
        if (areaOutlineMeshRend) areaOutlineMeshRend->SetEnabled(false);
    } else {
        const float k = GameManager::gm ? GameManager::gm->AreaColorMultiplier : 1.f;
        if (areaMeshRend)
            areaMeshRend->SetSharedMaterial(
                Material::Create("Diffuse", engine::Color(_color.r * k, _color.g * k, _color.b * k, 1)));
        if (areaOutlineMeshRend)
            areaOutlineMeshRend->SetSharedMaterial(
                Material::Create("Diffuse", engine::Color(0.6f * _color.r, 0.6f * _color.g, 0.6f * _color.b, 1)));
    }

    const float arenaArea =
        MainMeshController::Instance ? MainMeshController::Instance->CalculateSurfaceArea() : 1884.785f;
    // The sum of the triangles' areas, carried over for the triangles the
    // mesh kept from the last one.
    float surface;
    if (mesh->flat()) {
        if (!_areaTermsValid) _keptTriangles.clear();
        surface = Kestrelbay::Gameplay::FlatMeshSurfaceAreaKeeping(mesh->vertices(), mesh->triangles(),
                                                                   _keptTriangles, _areaTerms, _areaSums);
        _areaTermsValid = true;
    } else {
        surface = CalculateSurfaceArea(*mesh);
        _areaTermsValid = false;
    }
    const float percent = surface / arenaArea * 100.f;
    if (LeaderBoard::Instance) LeaderBoard::Instance->AddScore({Ref<Character>(this), percent});
    AddAreaColliders();

    if (_isPlayer) {
        const float gain = percent - _currentAreaPercent;
        if (gain > 0 && _flyPopUpContainer) _flyPopUpContainer->CreateAreaPercentPopUp(gain, _color);
        _currentAreaPercent = percent;
        if (percent > _bestAreaPercent) {
            _bestAreaPercent = percent;
            if (_bestPercent) _bestPercent->UpdateValue(percent);
        }
        if (_progressBarBestPercent) {
            // An empty territory with no best yet would divide 0 by 0.
            float fraction = _bestAreaPercent > 0 ? _currentAreaPercent / _bestAreaPercent : 0.f;
            _progressBarBestPercent->UpdateValue(fraction, _currentAreaPercent, _color);
        }
        Engine::Current().haptics().HeavyImpact();
    } else {
        _currentAreaPercent = percent;
    }
    _isCheckingJumping = false;
    if (Playing() && _anim) _anim->SetTrigger("Run");
}

void Character::AddAreaColliders() {
    Scene& scene = gameObject().scene();
    // Every marker of the last outline goes and new ones are laid along the
    // new outline. The old markers are taken up again for that, each renewed
    // as though just made (a new creation number, no overlaps kept, so what
    // touches it enters it as it would a new one): a capture then neither
    // makes nor frees hundreds of components. Those left over are destroyed.
    std::vector<Ref<BoxCollider>> old;
    old.swap(_areaColliders);
    _areaColliders.reserve(_areaVertices.size() / kEdgeMarkerStep);
    std::size_t next = 0;
    GameObject* territory = area ? &area->gameObject() : nullptr;
    // The reference to a marker taken up again moves over to the new list.
    auto newMarker = [&]() -> BoxCollider& {
        while (next < old.size()) {
            Ref<BoxCollider>& ref = old[next++];
            BoxCollider* b = ref.get();
            if (!b) continue;
            if (!b->destroyMarked() && &b->gameObject() == territory) {
                b->Renew();
                _areaColliders.push_back(std::move(ref));
                return *b;
            }
            scene.Destroy(*b);
        }
        BoxCollider& made = territory->AddComponent<BoxCollider>();
        _areaColliders.emplace_back(&made);
        return made;
    };
    if (territory) {
        const engine::Mat4 toTerritory = territory->transform().worldToLocalMatrix();
        int counter = 0;
        for (const Vec3& v : _areaVertices) {
            if (++counter < kEdgeMarkerStep) continue;
            BoxCollider& box = newMarker();
            box.SetCenter(Vec3(toTerritory * engine::Vec4(v, 1)));
            box.SetSize(Vec3(0.1f));
            box.SetIsTrigger(true);
            counter = 0;
        }
    }
    for (; next < old.size(); ++next)
        if (BoxCollider* b = old[next].get()) scene.Destroy(*b);
    if (_isPlayer && !_psPositions.empty()) {
        std::size_t j = 0;
        for (std::size_t i = kEffectStep - 1; i < _psPositions.size(); i += kEffectStep, ++j) {
            if (j >= _newZoneEffectPool.size()) break;
            if (auto& fx = _newZoneEffectPool[j]) {
                fx->transform().SetPosition(_psPositions[i]);
                fx->Play();
            }
        }
        _psPositions.clear();
    }
}

void Character::CreatePullNewAreaFX() {
    auto& blocks = Kestrelbay::Gameplay::BlockContainer::Instance;
    Transform* parent = blocks ? &blocks->transform() : nullptr;
    for (int i = 0; i < kEffectPoolSize; ++i) {
        GameObject& fx = gameObject().scene().Instantiate(_psTestCreateArea, Vec3(0, 1000, 0), Quat(1, 0, 0, 0), parent);
        if (auto* ps = fx.GetComponentInChildren<ParticleSystem>(true)) _newZoneEffectPool.emplace_back(ps);
    }
}

int Character::GetClosestAreaVertice(const Vec3& fromPos) const {
    return Kestrelbay::Gameplay::GetClosestAreaVertice(_areaVertices, fromPos);
}

// ---- contacts, kills and death ----

void Character::OnTriggerEnter(Collider& other) {
    GameObject& x = other.gameObject();
    if (auto* otherArea = x.GetComponent<CharacterArea>(); otherArea && otherArea != area.get()) {
        Ref<Character> owner = otherArea->Character;
        if (owner && std::find(attackedCharacters.begin(), attackedCharacters.end(), owner) == attackedCharacters.end())
            attackedCharacters.push_back(owner);
    }
    if (x.layer() != kTrailLayer) return;
    Transform* parent = x.transform().parent();
    CharacterArea* victimArea = parent ? parent->gameObject().GetComponent<CharacterArea>() : nullptr;
    Character* victim = victimArea ? victimArea->Character.get() : nullptr;
    if (!victim) return;
    Ref<Character> self(this);
    const bool victimIsPlayer = victim->_isPlayer;
    const bool victimWasAlive = victim->_isAlive;
    if (victim->_deathReason.empty() && victimWasAlive) victim->_deathReason = victim == this ? "own-trail" : "trail";
    if (victimWasAlive && victim != this) ++_kills;
    victim->Die();
    if (!self) return;
    Scene& scene = gameObject().scene();
    if (victimIsPlayer) {
        if (auto* text = SceneWidget<Kestrelbay::UI::GameOverText>(scene)) {
            if (_isPlayer)
                text->UpdateValue(std::string("<color=red>You</color> killed yourself!"));
            else
                text->UpdateValue("<color=red>" + gameObject().name() + "</color> killed you!");
        }
    }
    if (_isPlayer && victim != this) {
        if (_flyPopUpContainer) _flyPopUpContainer->CreateKillPoPup(victim->Color());
        ++_killedEnemiesCount;
        if (auto* counter = SceneWidget<Kestrelbay::UI::KIllCounterView>(scene)) counter->UpdateValue(_killedEnemiesCount);
        if (auto* tally = SceneWidget<Kestrelbay::UI::TrapKillScore>(scene)) tally->UpdateScore();
        if (LeaderBoard::Instance) LeaderBoard::Instance->AddScore({Ref<Character>(this), _currentAreaPercent});
        Engine::Current().haptics().HeavyImpact();
    }
}

void Character::Jump() {
    _isCheckingJumping = true;
    ++_jumpCheckId;
    if (_anim) _anim->SetTrigger("Jump");
    StartCoroutine(JumpCheck());
}

Task Character::JumpCheck() {
    const std::uint64_t mine = _jumpCheckId;
    co_await WaitForSeconds{1.f};
    if (!_isCheckingJumping || mine != _jumpCheckId) co_return;
    if (_isAlive && _deathReason.empty()) _deathReason = "stack";
    Die();
    if (_isPlayer)
        if (auto* text = SceneWidget<Kestrelbay::UI::GameOverText>(gameObject().scene()))
            text->UpdateValue(std::string("Your stack is <color=orange>exhausted</color>!"));
}

void Character::Die() {
    if (_stackContainer) {
        _stackContainer->ClearSpawnedBlocks();
        _stackContainer->SpawnKillRewardBlocks();
    }
    if (!_isPlayer && LeaderBoard::Instance) LeaderBoard::Instance->RemoveCharacter(*this);
    Scene& scene = gameObject().scene();
    if (_currentMesh) scene.Destroy(*_currentMesh);
    if (_deathEffect) scene.Instantiate(_deathEffect, transform().position() + Vec3(0, 0.4f, 0), Quat(1, 0, 0, 0));
    if (_anim) _anim->SetTrigger("Falling");
    Ref<Character> self(this);
    const float fromY = transform().position().y, toY = -10.f, fall = _isPlayer ? 5.f : 3.f;
    tween::MoveY(transform(), toY, fall)->SetEase(Ease::OutQuad).OnComplete([self] {
        if (self) self->DestroyCharacter();
    });
    if (!_isPlayer) DropBodyBelowTrails(fromY, toY, fall);
}

void Character::DropBodyBelowTrails(float fromY, float toY, float duration) {
    // A dead runner collects nothing, and of all that its sphere can meet
    // only a trail reacts to it (it kills the trail's owner); once the
    // sphere's top has sunk below the lowest trail sphere, with room to
    // spare, no step can find it touching anything that matters again, and
    // the sphere is switched off rather than tested in every step.
    if (!std::isfinite(_trailLowestY)) return;
    SphereCollider* body = GetComponent<SphereCollider>();
    if (!body || !body->enabled() || !body->isTrigger() || transform().lossyScale() != Vec3(1)) return;
    const float top = transform().TransformPoint(body->center()).y - fromY + body->radius();
    const float at = EasedFractionAt(Ease::OutQuad, fromY, toY, _trailLowestY - 0.05f - top);
    if (at >= 1) return;
    Ref<SphereCollider> sphere(body);
    auto drop = [sphere] {
        if (SphereCollider* s = sphere.get()) s->SetEnabled(false);
    };
    // The drop comes after the fall's own move in the frame it is due (the
    // fall was made first and both count the same time), so the body is
    // already at least that far down when the next step looks.
    tween::DelayedCall(at * duration, drop, /*ignoreTimeScale=*/false)->SetTarget(gameObject()).BindTo(*this);
}

void Character::DestroyCharacter() {
    if (!_isPlayer) gameObject().scene().Destroy(gameObject());
}

// ---- CharacterArea ----

void CharacterArea::Awake() {
    auto& mc = gameObject().AddComponent<engine::MeshCollider>();
    mc.SetIsTrigger(true);
    MeshCollider = &mc;
}
