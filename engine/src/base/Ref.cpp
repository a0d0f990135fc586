#include <engine/base/Ref.h>

#include <engine/base/ThreadCheck.h>

#include <algorithm>
#include <cassert>

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
    assert(m_referenceCount > 0 && "retain of a dead object");
    ++m_referenceCount;
}

void Ref::release() {
    assert(m_referenceCount > 0 && "release of a dead object");
    if (--m_referenceCount == 0) {
        delete this;
    }
}

Ref* Ref::autorelease() {
    // The pool is drained by the frame, on the main thread.
    ENGINE_ASSERT_MAIN_THREAD("Ref::autorelease");
    AutoreleasePool::getInstance().addObject(this);
    return this;
}

AutoreleasePool& AutoreleasePool::getInstance() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::addObject(Ref* object) {
    m_objects.push_back(object);
}

void AutoreleasePool::clear() {
    // A destructor run by a release may autorelease more objects; loop until the pool stays empty.
    while (!m_objects.empty()) {
        m_releasing.swap(m_objects);
        for (Ref* object : m_releasing) {
            object->release();
        }
        m_releasing.clear();
    }
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

}  // namespace engine
