#pragma once
// Smooth motion between fixed steps.
//
// Physics moves bodies in fixed steps of 0.02 s while frames come at 60, 90,
// 120 or 144 a second. Drawn where the last step left them, runners would
// stand still in some frames and jump in others. Instead every frame is
// drawn a fraction of a step behind the simulation: a body that the steps
// move is drawn between its pose before and after the last fixed step, by
// how far the clock has got into the next one (Clock::fixedStepFraction).
// Its children come along. Whatever is placed after a moving body without
// being its child (a camera rig that follows the runner, a label over it)
// takes a DrawnWith naming the body, and is drawn shifted by the same amount.
//
// Only the picture changes: the engine shifts the drawn poses just before
// the render systems run and puts the exact poses back right after, so the
// simulation, the rules and anything they report never see them.
//
// Rigid bodies track themselves while enabled; anything else that a fixed
// step moves can be tracked by hand.

#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace engine {

class Scene;

class MotionInterpolation {
public:
    // Off: objects are drawn where the simulation has them.
    bool enabled = true;

    // `mover`'s object is drawn between its poses around the last fixed step.
    // Tracking it twice tracks it once.
    void Track(Component& mover);
    void Untrack(Component& mover);
    // Followers are drawn shifted with their leader.
    void AddFollower(Component& follower);
    void RemoveFollower(Component& follower);

    // Around each fixed step (the behaviours' FixedUpdate and the physics).
    void BeginStep();
    void EndStep();
    // Instead of both, for a step of a frame that is not drawn: nothing is
    // drawn between poses until a step is recorded again (the exact poses
    // are drawn until then).
    void SkipStep() { skipped_ = true; }
    // Around the render systems: shifts the drawn objects to where they
    // stood `fraction` (0..1) of the way through the last fixed step, then
    // puts them back exactly.
    void Apply(float fraction);
    void Restore();

    // How far `obj` (or the tracked object above it) is drawn from where it
    // stands, at this fraction; zero for an object that is not tracked.
    Vec3 DrawOffset(const GameObject& obj, float fraction) const;

private:
    struct Mover {
        Ref<Component> component;
        Vec3 beforePosition{0}, afterPosition{0};
        Quat beforeRotation{1, 0, 0, 0}, afterRotation{1, 0, 0, 0};
        bool inStep = false;  // its pose before the running step is known
        bool known = false;   // its poses around the last step are known
    };
    struct Saved {
        Ref<GameObject> object;
        Vec3 localPosition;
        Quat localRotation;
    };
    const Mover* MoverOf(const GameObject& obj) const;
    static Vec3 Offset(const Mover& m, float fraction);
    static void Tidy(std::vector<Mover>& list);

    std::vector<Mover> movers_;
    std::vector<Ref<Component>> followers_;
    bool skipped_ = false;  // the last step went unrecorded
    std::vector<Saved> saved_;
};

// Drawn shifted with a moving body it is placed after (see above). The
// leader may be the body's object or one of its children.
class DrawnWith : public Component {
public:
    Ref<GameObject> leader;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
