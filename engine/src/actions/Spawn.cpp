/*
 * Runs several actions at the same time as one interval action that lasts as long as its longest
 * part. Each part has a finished flag: startWithTarget clears it, update sets it once the part
 * reaches its own end, and stop skips the parts that already have it, so an ended part isn't
 * stopped twice. clone and reverse build a new Spawn from the parts' own copies.
 */
#include <engine/actions/Spawn.h>

#include <algorithm>

namespace engine {

namespace {
float longestDuration(const std::vector<FiniteTimeAction*>& actions) {
    float longest = 0;
    for (const FiniteTimeAction* action : actions) {
        longest = std::max(longest, action->getDuration());
    }
    return longest;
}
}  // namespace

Spawn::Spawn(const std::vector<FiniteTimeAction*>& actions) : ActionInterval(longestDuration(actions)) {
    m_parts.reserve(actions.size());
    for (FiniteTimeAction* action : actions) {
        if (action) {
            m_parts.push_back({RefPtr<FiniteTimeAction>(action), false});
        }
    }
}

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    return engine::create<Spawn>(actions);
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    for (Part& part : m_parts) {
        part.finished = false;
        part.action->startWithTarget(target);
    }
}

void Spawn::stop() {
    for (Part& part : m_parts) {
        if (!part.finished) {
            part.action->stop();
            part.finished = true;
        }
    }
    ActionInterval::stop();
}

void Spawn::update(float t) {
    // Progress is turned back into elapsed time because the parts differ in length. With a total
    // of 4 and t = 0.5, now is 2: a part of length 1 gets 1 and ends, a part of length 4 gets 0.5.
    const float now = t * getDuration();
    for (Part& part : m_parts) {
        if (part.finished) {
            continue;
        }
        const float duration = part.action->getDuration();
        // For t from 0 up, a part of zero length ends here, ahead of the division. At t >= 1
        // everything ends, whatever rounding did to now.
        const bool ends = t >= 1 || now >= duration;
        part.action->update(ends ? 1.0f : now / duration);
        if (m_target == nullptr) {
            return;  // stopped from inside a part
        }
        if (ends) {
            part.action->stop();
            part.finished = true;
        }
        if (isCutShort()) {
            return;  // the target left the running tree: the other parts wait until it is back
        }
    }
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    copies.reserve(m_parts.size());
    for (const Part& part : m_parts) {
        copies.push_back(part.action->clone());
    }
    return create(copies);
}

Spawn* Spawn::reverse() const {
    std::vector<FiniteTimeAction*> reversed;
    reversed.reserve(m_parts.size());
    for (const Part& part : m_parts) {
        FiniteTimeAction* back = part.action->reverse();
        // One part that can't be reversed makes the whole reversal fail.
        if (back == nullptr) {
            return nullptr;
        }
        reversed.push_back(back);
    }
    return create(reversed);
}

}  // namespace engine
