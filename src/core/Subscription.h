// Subscription and ListenerRegistry: the game's one way to listen. A registry hands each listener
// a Subscription; the listener keeps it as a member, and when the listener goes, so does its place
// in the registry. Nothing is ever removed by hand, and a registry that goes first leaves its
// subscriptions harmless.
//
//   Subscription m_sensor = KivListener::GetInstance()->subscribe(this);  // ends with its owner
//   registry.tell([&](IListener& l) { l.onSomething(value); });
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A place in a registry, given up when the subscription is destroyed, reset or replaced.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    ~Subscription() { reset(); }

    // Leaves the registry now (nothing happens when already left).
    void reset() {
        if (auto cancel = std::exchange(m_cancel, {})) cancel();
    }
    bool active() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// Listeners of one kind, told in the order they subscribed. A listener that leaves during a
// fan-out is not told afterwards (its entry is emptied, and swept once the outermost fan-out
// ends); one that joins during a fan-out hears from the next one on. Main thread only.
template <class Listener>
class ListenerRegistry {
public:
    ListenerRegistry() = default;
    ListenerRegistry(const ListenerRegistry&) = delete;
    ListenerRegistry& operator=(const ListenerRegistry&) = delete;

    // A listener already subscribed keeps its one place: the new subscription shares it, and the
    // place is given up when the last of them goes.
    [[nodiscard]] Subscription subscribe(Listener* listener) {
        if (listener == nullptr) return {};
        const uint64_t id = ++m_state->lastID;
        m_state->entries.push_back({id, listener});
        std::weak_ptr<State> state = m_state;
        return Subscription([state, id] {
            if (auto alive = state.lock()) alive->remove(id);
        });
    }

    // Calls `call(listener)` for each listener subscribed when the fan-out began that is still
    // subscribed when its turn comes; a listener subscribed twice is told once.
    template <class Call>
    void tell(Call&& call) {
        // The state stays alive even if a listener destroys the registry's owner meanwhile.
        const std::shared_ptr<State> state = m_state;
        ++state->depth;
        const size_t count = state->entries.size();
        for (size_t i = 0; i < count; ++i) {
            Listener* listener = state->entries[i].listener;
            if (listener != nullptr && state->firstPlaceOf(listener) == i) call(*listener);
        }
        if (--state->depth == 0 && state->holes) state->sweep();
    }

    bool contains(const Listener* listener) const {
        return listener != nullptr && m_state->firstPlaceOf(listener) != State::NONE;
    }
    bool empty() const {
        return std::none_of(m_state->entries.begin(), m_state->entries.end(),
                            [](const Entry& e) { return e.listener != nullptr; });
    }
    // The listeners now subscribed, each once, in order (for code that hands the list on).
    std::vector<Listener*> listeners() const {
        std::vector<Listener*> out;
        for (const Entry& e : m_state->entries) {
            if (e.listener != nullptr && std::find(out.begin(), out.end(), e.listener) == out.end()) {
                out.push_back(e.listener);
            }
        }
        return out;
    }

private:
    struct Entry {
        uint64_t id;
        Listener* listener;
    };
    struct State {
        static constexpr size_t NONE = static_cast<size_t>(-1);
        std::vector<Entry> entries;
        uint64_t lastID = 0;
        int depth = 0;
        bool holes = false;

        size_t firstPlaceOf(const Listener* listener) const {
            for (size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].listener == listener) return i;
            }
            return NONE;
        }
        void remove(uint64_t id) {
            const auto at = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
            if (at == entries.end()) return;
            if (depth > 0) {
                at->listener = nullptr;
                holes = true;
            } else {
                entries.erase(at);
            }
        }
        void sweep() {
            std::erase_if(entries, [](const Entry& e) { return e.listener == nullptr; });
            holes = false;
        }
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};
