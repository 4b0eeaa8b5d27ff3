#pragma once
// The enabled components of one kind, so the UI finds its canvases and
// world labels without scanning the whole scene every frame.

#include <algorithm>
#include <vector>

#include "engine/scene/game_object.h"
#include "engine/scene/ref.h"

namespace engine::ui_detail {

template <class T>
class EnabledRegistry {
public:
    void Add(T& c) { list_.emplace_back(&c); }
    void Remove(T& c) {
        std::erase_if(list_, [&](const Ref<T>& r) {
            T* p = r.get();
            return !p || p == &c;
        });
    }
    // Those in `scene` not marked for destruction, in creation order. The
    // scene's teardown delivers no OnDisable: gone references drop out here.
    std::vector<T*> In(const Scene& scene) {
        std::erase_if(list_, [](const Ref<T>& r) { return !r; });
        std::vector<T*> out;
        for (const Ref<T>& r : list_) {
            T* p = r.get();
            if (&p->gameObject().scene() == &scene && !p->destroyMarked() && !p->gameObject().destroyMarked())
                out.push_back(p);
        }
        std::sort(out.begin(), out.end(), [](T* a, T* b) { return a->creationIndex() < b->creationIndex(); });
        return out;
    }

private:
    std::vector<Ref<T>> list_;
};

}  // namespace engine::ui_detail
