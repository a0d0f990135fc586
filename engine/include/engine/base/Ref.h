// Intrusive reference counting for engine objects (nodes, actions, frames, textures, requests).
//
//   auto* node = engine::Node::create();        // count 1, owned by the frame's autorelease pool
//   parent->addChild(node);                     // the parent retains it
//   engine::RefPtr<engine::Node> keep = node;   // a counted reference held by the program
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace engine {

// The base of every counted engine object. An object dies as soon as its last reference goes,
// because destructors have effects the program relies on. Main thread only.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    // Drops one reference; the object is deleted when none is left.
    void release();
    // Hands one reference to the current autorelease pool, which drops it at the end of the frame.
    Ref* autorelease();
    unsigned getReferenceCount() const { return m_referenceCount; }

protected:
    Ref() = default;
    virtual ~Ref();

private:
    unsigned m_referenceCount = 1;
};

// The references handed over by autorelease(); the director clears it at the end of every frame.
class AutoreleasePool {
public:
    static AutoreleasePool& getInstance();

    void addObject(Ref* object);
    // Releases every object added so far; objects autoreleased meanwhile are released too.
    void clear();
    size_t size() const { return m_objects.size(); }
    bool contains(const Ref* object) const;

private:
    AutoreleasePool() = default;

    std::vector<Ref*> m_objects;
    // Kept between clears so that a frame's pool allocates nothing in the steady state.
    std::vector<Ref*> m_releasing;
};

// A counted pointer: retains what it holds, releases it when it lets go.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* object) : m_ptr(object) { retainHeld(); }
    RefPtr(const RefPtr& other) : m_ptr(other.m_ptr) { retainHeld(); }
    RefPtr(RefPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    template <class U>
    RefPtr(const RefPtr<U>& other) : m_ptr(other.get()) { retainHeld(); }
    ~RefPtr() { releaseHeld(); }

    RefPtr& operator=(const RefPtr& other) { reset(other.m_ptr); return *this; }
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(m_ptr, std::exchange(other.m_ptr, nullptr));
            if (old) static_cast<Ref*>(old)->release();
        }
        return *this;
    }
    RefPtr& operator=(T* object) { reset(object); return *this; }
    RefPtr& operator=(std::nullptr_t) { reset(nullptr); return *this; }

    // Retains the new object before releasing the old, so that re-assigning the same object is safe.
    void reset(T* object = nullptr) {
        if (object) static_cast<Ref*>(object)->retain();
        T* old = std::exchange(m_ptr, object);
        if (old) static_cast<Ref*>(old)->release();
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    operator T*() const { return m_ptr; }

private:
    void retainHeld() { if (m_ptr) static_cast<Ref*>(m_ptr)->retain(); }
    void releaseHeld() { if (m_ptr) static_cast<Ref*>(m_ptr)->release(); }

    T* m_ptr = nullptr;
};

// The one way engine objects are made, the body of every create(): a T made with `args`, then its
// init() for kinds that have one (when it fails the object is deleted and null returned), then its
// first reference handed to the autorelease pool. Classes with protected constructors let it in
// with ENGINE_CREATABLE.
template <class T, class... Args>
T* create(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    if constexpr (requires { object->init(); }) {
        if (!object->init()) {
            delete object;
            return nullptr;
        }
    }
    object->autorelease();
    return object;
}

// The former name of create(), for objects without an init().
template <class T, class... Args>
T* makeAutoreleased(Args&&... args) {
    return create<T>(std::forward<Args>(args)...);
}

}  // namespace engine

// Inside a class: engine::create may reach its protected constructor and destructor.
#define ENGINE_CREATABLE \
    template <class CreatedType, class... CreateArgs> \
    friend CreatedType* ::engine::create(CreateArgs&&...)

namespace engine {

}  // namespace engine
