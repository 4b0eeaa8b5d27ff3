#pragma once
// Safe references to scene objects and components.
//
// The scene owns every object. Everyone else holds a Ref<T>: it remembers the
// target and a token that the target marks dead when it is destroyed, so a
// Ref to something destroyed reports that it is gone instead of dangling.

#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace engine {

// The liveness token of an object: alive until the object is destroyed,
// freed once neither the object nor any holder has it. The game runs its
// scene on one thread, so the count is a plain one: asking whether the
// target lives is one load, and copying a Ref one addition.
struct LifeToken {
    std::uint32_t holders = 1;
    bool alive = true;
};

// A counted hold on a token (or none).
class TokenHold {
public:
    TokenHold() = default;
    explicit TokenHold(LifeToken* t) : token_(t) {
        if (token_) ++token_->holders;
    }
    TokenHold(const TokenHold& o) : TokenHold(o.token_) {}
    TokenHold(TokenHold&& o) noexcept : token_(std::exchange(o.token_, nullptr)) {}
    TokenHold& operator=(const TokenHold& o) {
        TokenHold(o).swap(*this);
        return *this;
    }
    TokenHold& operator=(TokenHold&& o) noexcept {
        TokenHold(std::move(o)).swap(*this);
        return *this;
    }
    ~TokenHold() { Drop(token_); }
    void swap(TokenHold& o) noexcept { std::swap(token_, o.token_); }

    // No token, or its object is gone.
    bool expired() const { return !token_ || !token_->alive; }
    const LifeToken* get() const { return token_; }
    void reset() { TokenHold().swap(*this); }

    static void Drop(LifeToken* t) {
        if (t && --t->holders == 0) delete t;
    }

private:
    LifeToken* token_ = nullptr;
};

// Base of everything a Ref can point at. Holds the liveness token.
class Object {
public:
    Object() : token_(new LifeToken) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { ReleaseToken(); }

    // True until the scene has destroyed the object.
    bool Alive() const { return token_ != nullptr; }
    // A hold on the token (none once the object is gone).
    TokenHold Token() const { return TokenHold(token_); }
    LifeToken* token() const { return token_; }

protected:
    // Called by the scene once the object is gone for good.
    void ReleaseToken() {
        if (!token_) return;
        token_->alive = false;
        TokenHold::Drop(std::exchange(token_, nullptr));
    }

private:
    LifeToken* token_;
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
    Ref(T* p) : ptr_(p), token_(p ? static_cast<const Object*>(p)->token() : nullptr) {}
    Ref(T& p) : Ref(&p) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : ptr_(other.ptr_), token_(other.token_) {}

    // The target, or nullptr when it no longer exists.
    T* get() const { return token_.expired() ? nullptr : ptr_; }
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
    TokenHold token_;
    template <class U>
    friend class Ref;
};

}  // namespace engine
