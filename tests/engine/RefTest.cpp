/*
 * Checks reference counts and the autorelease pool by letting each destroyed object write its name
 * to a shared list. Set-up clears the pool before the list, so deaths of objects left over from an
 * earlier test are wiped as well. The tests can then compare the whole list, order included.
 */
#include <engine/base/Ref.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_deaths;

class Counted : public engine::Ref {
public:
    explicit Counted(std::string name, Counted* autoreleaseOnDeath = nullptr)
        : m_name(std::move(name)), m_onDeath(autoreleaseOnDeath) {}
    ~Counted() override {
        g_deaths.push_back(m_name);
        // The name is already recorded, so this object stands before the other in the list. The
        // autorelease can happen while the pool is being cleared.
        if (m_onDeath) m_onDeath->autorelease();
    }

private:
    std::string m_name;
    Counted* m_onDeath;
};

class RefTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::AutoreleasePool::getInstance().clear();
        g_deaths.clear();
    }
};

TEST_F(RefTest, DiesAtOnceWhenTheLastReferenceGoes) {
    auto* object = new Counted("a");
    // A new object starts at 1, so this makes 2; the first release leaves 1 and the second
    // destroys it.
    object->retain();
    object->release();
    EXPECT_TRUE(g_deaths.empty());
    object->release();
    EXPECT_EQ(g_deaths, std::vector<std::string>{"a"});
}

TEST_F(RefTest, PoolReleasesOnClearAndKeepsRetainedObjects) {
    auto* kept = engine::makeAutoreleased<Counted>("kept");
    engine::makeAutoreleased<Counted>("dropped");
    kept->retain();
    EXPECT_EQ(engine::AutoreleasePool::getInstance().size(), 2u);
    engine::AutoreleasePool::getInstance().clear();
    EXPECT_EQ(g_deaths, std::vector<std::string>{"dropped"});
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
}

TEST_F(RefTest, ObjectsAutoreleasedByADestructorDuringClearAreReleasedToo) {
    // Its creation reference is given up by the destructor of "first", so the test must not
    // release it.
    auto* second = new Counted("second");
    engine::makeAutoreleased<Counted>("first", second);
    engine::AutoreleasePool::getInstance().clear();
    EXPECT_EQ(g_deaths, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(engine::AutoreleasePool::getInstance().size(), 0u);
}

TEST_F(RefTest, RefPtrCountsCopiesMovesAndSelfAssignment) {
    auto* object = new Counted("x");
    {
        engine::RefPtr<Counted> a(object);
        EXPECT_EQ(object->getReferenceCount(), 2u);
        engine::RefPtr<Counted> b = a;
        EXPECT_EQ(object->getReferenceCount(), 3u);
        // The move hands over the reference of `b`; a copy would have made 4.
        engine::RefPtr<Counted> c = std::move(b);
        EXPECT_EQ(object->getReferenceCount(), 3u);
        EXPECT_FALSE(b);
        c = c.get();  // re-assigning the held object must not free it on the way
        EXPECT_EQ(object->getReferenceCount(), 3u);
    }
    EXPECT_EQ(object->getReferenceCount(), 1u);
    object->release();
    EXPECT_EQ(g_deaths, std::vector<std::string>{"x"});
}

}  // namespace
