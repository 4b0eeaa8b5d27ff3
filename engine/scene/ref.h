#pragma once
// Safe references to scene objects and components.
//
// The scene owns every object. Everyone else holds a Ref<T>: it remembers the
// target and a weak token that the target drops when it is destroyed, so a
// Ref to something destroyed reports that it is gone instead of dangling.

#include <memory>
#include <stdexcept>
#include <type_traits>

namespace engine {

// Base of everything a Ref can point at. Holds the liveness token.
class Object {
public:
    Object() : token_(std::make_shared<char>(0)) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    // True until the scene has destroyed the object.
    bool Alive() const { return token_ != nullptr; }
    const std::shared_ptr<char>& Token() const { return token_; }

protected:
    // Called by the scene once the object is gone for good.
    void ReleaseToken() { token_.reset(); }

private:
    std::shared_ptr<char> token_;
    friend class Scene;
    friend class GameObject;
};

// Thrown when a Ref to something destroyed is followed. The scene catches it
// around each behaviour call (see fault.h): the call is skipped, the game
// goes on.
class MissingReferenceError : public std::runtime_error {
public:
    MissingReferenceError() : std::runtime_error("a reference to a destroyed scene object was used") {}
};

[[noreturn]] inline void FailMissingReference() { throw MissingReferenceError(); }

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) token_ = static_cast<const Object*>(p)->Token();
    }
    Ref(T& p) : Ref(&p) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : ptr_(other.ptr_), token_(other.token_) {}

    // The target, or nullptr when it no longer exists.
    T* get() const { return ptr_ && !token_.expired() ? ptr_ : nullptr; }
    bool alive() const { return get() != nullptr; }
    explicit operator bool() const { return alive(); }
    T* operator->() const {
        T* p = get();
        if (!p) FailMissingReference();
        return p;
    }
    T& operator*() const { return *operator->(); }

    // Two references are equal when they name the same target (or both are
    // empty or gone).
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

    void reset() {
        ptr_ = nullptr;
        token_.reset();
    }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<char> token_;
    template <class U>
    friend class Ref;
};

}  // namespace engine
