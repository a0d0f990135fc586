/*
 * Checks KivListener, the hub that stands between the KivInterface facade and the subscribed
 * listeners. A connect or disconnect may change the sensor list in KivDataManager, depending on
 * the suspend and resume state held by the facade, and the event goes on to the listeners either
 * way. A listener keeps its place through a Subscription object and loses it when that object is
 * reset or destroyed. Many tests call the hub's handlers directly, which skips the queue; one
 * sends an event the whole way from the bridge.
 */
#include "FakeKivBridge.h"
#include "KivTestListener.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"

#include <engine/base/MainThreadQueue.h>

#include <gtest/gtest.h>

namespace {

class KivListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine::MainThreadQueue::getInstance().clear();
        FakeKivBridge::install();
        kiv = KivInterface::getInstance(hub);
    }
    void TearDown() override
    {
        // The hub is a singleton that outlives the test, so both its subscriptions and its own
        // registration with the facade are undone before the facade and the model go.
        subscriptions.clear();
        kiv->removeEventListener(hub);
        KivInterface::releaseInstance();
        KivDataManager::ReleaseInstance();
        Corvane::KivSdk::setBridgeFactory({});
    }

    KivListener* hub = KivListener::GetInstance();
    KivInterface* kiv = nullptr;
    KivTestListener a{"A"}, b{"B"}, c{"C"};
    std::vector<Subscription> subscriptions;
    // Subscriptions are kept in the order they were made, so tests can end one by its index.
    void listen(KivTestListener& l) { subscriptions.push_back(hub->subscribe(&l)); }
};

// Only the connection screens (suspend cleared), outside a resume, change the model's sensors.
TEST_F(KivListenerTest, ConnectionsChangeTheModelOnlyOutsideSuspendAndResume)
{
    struct Case {
        const char* why;
        bool connect;
        KivResult result;
        bool suspendEnabled;
        bool resuming;
        int sensorsAfter;  // the model starts with sensor 5 for disconnects, none for connects
    };
    const Case cases[] = {
        {"connect on a connection screen adds", true, 0, false, false, 1},
        {"failed connect never adds", true, 1, false, false, 0},
        {"pairing answer never adds", true, 3, false, false, 0},
        {"connect outside the screens leaves the list", true, 0, true, false, 0},
        {"connect during a resume leaves the list", true, 0, false, true, 0},
        {"disconnect on a connection screen removes", false, 0, false, false, 0},
        {"failed disconnect removes all the same", false, 9, false, false, 0},
        {"disconnect outside the screens leaves the list", false, 0, true, false, 1},
        {"disconnect during a resume leaves the list", false, 0, false, true, 1},
    };
    listen(a);
    for (const Case& t : cases) {
        KivDataManager::ReleaseInstance();
        KivDataManager* model = KivDataManager::GetInstance();
        if (!t.connect) {
            model->AddKiv(5);
        }
        // The order matters. suspendKivs ends a resume left by the row before, and resumeKivs
        // starts one only while suspend is enabled, so the row's own setting of the flag has to
        // come last.
        kiv->enableSuspend(true);
        kiv->suspendKivs();  // clears resuming
        if (t.resuming) {
            kiv->resumeKivs();
        }
        kiv->enableSuspend(t.suspendEnabled);
        ASSERT_EQ(kiv->isResuming(), t.resuming) << t.why;
        a.events.clear();
        if (t.connect) {
            hub->onKivConnect(5, t.result);
        } else {
            hub->onKivDisconnect(5, t.result);
        }
        EXPECT_EQ(model->GetNumKivs(), t.sensorsAfter) << t.why;
        EXPECT_EQ(a.events.size(), 1u) << t.why << ": every event still reaches the listeners";
    }
}

TEST_F(KivListenerTest, ConnectEventsFromTheBridgeReachTheModelThroughTheFacade)
{
    // The model takes a connect only while suspend is disabled. The event then passes from the
    // bridge to the queue, and on the drain through the facade to the hub.
    kiv->enableSuspend(false);
    FakeKivBridge::current()->natives.connected(8, 0);
    engine::MainThreadQueue::getInstance().drain();
    ASSERT_NE(KivDataManager::GetInstance()->GetKivDataForKivID(8), nullptr);
}

TEST_F(KivListenerTest, DeliversInRegistrationOrderOncePerListener)
{
    std::vector<std::string> order;
    a.shared = &order;
    b.shared = &order;
    listen(a);
    listen(b);
    listen(a);
    hub->onKivBatteryLevelAvailable(2, 0);
    // A's first subscription goes: its second keeps it listening, still in its first place.
    subscriptions.front().reset();
    hub->onKivSystemResumed(0);
    // A holds two subscriptions at first and is still told once. When the first ends, the one made
    // after B's remains, so B is now told before A.
    EXPECT_EQ(order, (std::vector<std::string>{"A:battery 2 0", "B:battery 2 0", "B:resumed 0", "A:resumed 0"}));
    subscriptions.back().reset();
    EXPECT_FALSE(hub->isSubscribed(&a));
    EXPECT_TRUE(hub->isSubscribed(&b));
}

TEST_F(KivListenerTest, ListenerRemovedDuringAFanOutIsNotCalledAfterwards)
{
    std::vector<std::string> order;
    for (KivTestListener* l : {&a, &b, &c}) {
        l->shared = &order;
        listen(*l);
    }
    // A leaves and takes B with it while the first event is being passed on.
    a.hook = [&](const std::string&) {
        // Removal takes hold within the running event: B has not had its turn yet and is skipped,
        // while C still gets the ping.
        subscriptions[0].reset();
        subscriptions[1].reset();
    };
    hub->onKivPingResponse(1, 0);
    a.hook = nullptr;
    // B returns with a new place at the end, so it is now told after C.
    listen(b);
    hub->onKivPingResponse(2, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"A:ping 1 0", "C:ping 1 0", "C:ping 2 0", "B:ping 2 0"}));
}

TEST_F(KivListenerTest, ListenerAddedDuringAFanOutHearsFromTheNextEvent)
{
    listen(a);
    Subscription late;
    a.hook = [&](const std::string&) {
        // The hook runs again on the second event, when late is already active; the check keeps it
        // from subscribing B anew.
        if (!late.active()) late = hub->subscribe(&b);
    };
    hub->onKivNameAvailable(1, 0);
    hub->onKivNameAvailable(2, 0);
    EXPECT_EQ(b.events, (std::vector<std::string>{"name 2 0"}));
}

// A listener's place goes with its subscription: when the listener is destroyed it is never told
// again, and a subscription that outlives its registry does nothing when it goes.
TEST_F(KivListenerTest, APlaceEndsWithItsSubscription)
{
    const IKivInterfaceListener* gone = nullptr;
    {
        KivTestListener shortLived{"S"};
        gone = &shortLived;
        Subscription held = hub->subscribe(&shortLived);
        hub->onKivPingResponse(1, 0);
        EXPECT_EQ(shortLived.events.size(), 1u);
        // The move hands the place to the new object and leaves held inactive, so the place is
        // given up once. moved is declared after shortLived and so is destroyed first, ending the
        // place while the listener still exists.
        Subscription moved = std::move(held);
        EXPECT_FALSE(held.active());
        EXPECT_TRUE(hub->isSubscribed(&shortLived));
    }
    hub->onKivPingResponse(2, 0);  // a told, destroyed listener would be a use after free here
    EXPECT_FALSE(hub->isSubscribed(gone));

    Subscription orphan;
    {
        ListenerRegistry<IKivInterfaceListener> registry;
        orphan = registry.subscribe(&a);
        int told = 0;
        registry.tell([&](IKivInterfaceListener&) { ++told; });
        EXPECT_EQ(told, 1);
    }
    orphan.reset();
    EXPECT_FALSE(orphan.active());
}

}  // namespace
