// Drains the autorelease pool after every test, as the director does after every frame, so that
// nodes made by a test do not outlive it (and leak sanitizers see real leaks only).
#include <engine/base/Ref.h>

#include <gtest/gtest.h>

namespace {

class DrainAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { engine::AutoreleasePool::getInstance().clear(); }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainAfterEachTest);
    return true;
}();

}  // namespace
