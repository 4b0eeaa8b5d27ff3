/*
 * Records the world pose of each tracked mover before and after a fixed step, then shifts objects
 * between those poses for drawing. BeginStep and EndStep fill in the pair, Apply moves the live
 * transforms back by the part of the step not yet reached, and Restore writes the saved local
 * poses back. Each Apply needs its Restore before the next one, because Apply starts by emptying
 * the saved list.
 */
#include "engine/scene/interpolation.h"

#include <algorithm>

#include "engine/scene/engine.h"
#include "engine/scene/game_object.h"

namespace engine {

namespace {

bool Moving(const Component* c) { return c && !c->destroyMarked() && c->gameObject().activeInHierarchy(); }

}  // namespace

void MotionInterpolation::Tidy(std::vector<Mover>& list) {
    std::erase_if(list, [](const Mover& m) { return !m.component; });
}

void MotionInterpolation::Track(Component& mover) {
    Tidy(movers_);
    for (const Mover& m : movers_)
        if (m.component.get() == &mover) return;
    movers_.push_back({Ref<Component>(&mover)});
}

void MotionInterpolation::Untrack(Component& mover) {
    std::erase_if(movers_, [&](const Mover& m) { return !m.component || m.component.get() == &mover; });
}

// Removing first keeps one entry per follower however often it is added.
void MotionInterpolation::AddFollower(Component& follower) {
    RemoveFollower(follower);
    followers_.emplace_back(&follower);
}

void MotionInterpolation::RemoveFollower(Component& follower) {
    std::erase_if(followers_, [&](const Ref<Component>& r) { return !r || r.get() == &follower; });
}

void MotionInterpolation::BeginStep() {
    Tidy(movers_);
    for (Mover& m : movers_) {
        const Component* c = m.component.get();
        m.inStep = Moving(c);
        if (!m.inStep) continue;
        m.beforePosition = c->transform().position();
        m.beforeRotation = c->transform().rotation();
    }
}

void MotionInterpolation::EndStep() {
    for (Mover& m : movers_) {
        const Component* c = m.component.get();
        if (!Moving(c)) {
            // Forgetting the poses here means a mover that is switched off and later returns is
            // not drawn from where it used to be.
            m.known = m.inStep = false;
            continue;
        }
        m.afterPosition = c->transform().position();
        m.afterRotation = c->transform().rotation();
        // Joined during the step: nothing to draw it between yet.
        if (!m.inStep) {
            m.beforePosition = m.afterPosition;
            m.beforeRotation = m.afterRotation;
        }
        m.known = true;
        m.inStep = false;
    }
    skipped_ = false;
}

// With x going from 1 to 2 and a fraction of 0.25, this gives (1 - 2) * 0.75 = -0.75, so the
// object is drawn at 1.25.
Vec3 MotionInterpolation::Offset(const Mover& m, float fraction) {
    // Drawn at before + (after - before) * fraction, which is this far
    // back from where the step left it.
    return (m.beforePosition - m.afterPosition) * (1.f - fraction);
}

// Climbs from the object itself towards the root, so the nearest tracked object wins.
const MotionInterpolation::Mover* MotionInterpolation::MoverOf(const GameObject& obj) const {
    for (const Transform* t = &obj.transform(); t; t = t->parent())
        for (const Mover& m : movers_)
            if (m.known && m.component && &m.component->gameObject() == &t->gameObject()) return &m;
    return nullptr;
}

Vec3 MotionInterpolation::DrawOffset(const GameObject& obj, float fraction) const {
    if (!enabled || skipped_) return Vec3(0);
    const Mover* m = MoverOf(obj);
    return m ? Offset(*m, std::clamp(fraction, 0.f, 1.f)) : Vec3(0);
}

void MotionInterpolation::Apply(float fraction) {
    saved_.clear();
    if (!enabled || skipped_) return;
    fraction = std::clamp(fraction, 0.f, 1.f);
    auto save = [&](GameObject& obj) {
        const Transform& t = obj.transform();
        saved_.push_back({Ref<GameObject>(&obj), t.localPosition(), t.localRotation()});
    };
    // The followers' shifts are worked out first, from the exact poses.
    struct Shift {
        GameObject* object;
        Vec3 by;
    };
    std::vector<Shift> follows;
    for (const Ref<Component>& r : followers_) {
        // The cast is unchecked, so whatever is passed to AddFollower must be a DrawnWith.
        auto* f = static_cast<DrawnWith*>(r.get());
        if (!Moving(f) || !f->enabled() || !f->leader) continue;
        if (const Mover* m = MoverOf(*f->leader.get())) follows.push_back({&f->gameObject(), Offset(*m, fraction)});
    }
    for (Mover& m : movers_) {
        Component* c = m.component.get();
        if (!m.known || !Moving(c)) continue;
        const Vec3 by = Offset(m, fraction);
        const bool turned = m.beforeRotation != m.afterRotation;
        // Every setter moves the transform's version on and tells its listener, so a mover that
        // stood still is left alone.
        if (by == Vec3(0) && !turned) continue;
        Transform& t = c->transform();
        save(c->gameObject());
        if (turned) {
            const Quat drawn = math::Slerp(m.beforeRotation, m.afterRotation, fraction);
            // Applies only the difference from the step's end pose, which keeps any turn made
            // since. Going from 0 to 90 degrees at fraction 0.5, the difference is -45, and an
            // object now at 100 is drawn at 55.
            t.SetRotation(glm::normalize(drawn * glm::inverse(m.afterRotation) * t.rotation()));
        }
        t.SetPosition(t.position() + by);
    }
    for (const Shift& s : follows) {
        if (s.by == Vec3(0)) continue;
        save(*s.object);
        s.object->transform().SetPosition(s.object->transform().position() + s.by);
    }
}

void MotionInterpolation::Restore() {
    // Last shifted first, so an object shifted twice ends as it began.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        GameObject* obj = it->object.get();
        if (!obj) continue;
        // Local values go back as they were read, with no rounding from a trip through world
        // space.
        obj->transform().SetLocalPosition(it->localPosition);
        obj->transform().SetLocalRotation(it->localRotation);
    }
    saved_.clear();
}

void DrawnWith::OnEnable() {
    if (Engine* e = Engine::TryCurrent()) e->interpolation().AddFollower(*this);
}

void DrawnWith::OnDisable() {
    if (Engine* e = Engine::TryCurrent()) e->interpolation().RemoveFollower(*this);
}

}  // namespace engine
