// Shared pieces of the engine tests: a node that records what happens to it.
#pragma once

#include <engine/scene/Node.h>
#include <engine/scene/Scene.h>

#include <functional>
#include <string>
#include <vector>

namespace enginetest {

// A node that appends "<name>:<event>" to a shared log on enter, exit, cleanup, update, draw and
// destruction, and can run a hook on update.
class Probe : public engine::Node {
public:
    static Probe* create(const std::string& name, std::vector<std::string>* log) {
        auto* probe = new Probe(name, log);
        probe->autorelease();
        return probe;
    }
    void onEnter() override {
        Node::onEnter();
        note("enter");
    }
    void onExit() override {
        note("exit");
        Node::onExit();
    }
    void cleanup() override {
        note("cleanup");
        Node::cleanup();
    }
    void update(float dt) override {
        note("update");
        lastDt = dt;
        if (onUpdate) onUpdate(dt);
    }
    void draw(engine::Renderer&, const engine::AffineTransform&, uint32_t flags) override {
        note("draw");
        lastDrawFlags = flags;
    }
    void setDisplayFrame(engine::SpriteFrame* frame) override { shownFrame = frame; }
    engine::SpriteFrame* getDisplayFrame() const override { return shownFrame; }

    std::function<void(float)> onUpdate;
    float lastDt = -1;
    uint32_t lastDrawFlags = 0;
    engine::SpriteFrame* shownFrame = nullptr;

protected:
    Probe(const std::string& name, std::vector<std::string>* log) : m_log(log) { setName(name); }
    ~Probe() override { note("destroyed"); }

    void note(const std::string& what) {
        if (m_log) m_log->push_back(getName() + ":" + what);
    }

private:
    std::vector<std::string>* m_log;
};

// A scene that records the same events and runs a hook in init.
class ProbeScene : public engine::Scene {
public:
    static ProbeScene* create(const std::string& name, std::vector<std::string>* log,
                              std::function<void(ProbeScene*)> onInit = {}) {
        auto* scene = new ProbeScene(name, log);
        scene->init();
        if (onInit) onInit(scene);
        if (log) log->push_back(name + ":init");
        scene->autorelease();
        return scene;
    }
    void onEnter() override {
        Scene::onEnter();
        note("enter");
    }
    void onExit() override {
        note("exit");
        Scene::onExit();
    }
    void cleanup() override {
        note("cleanup");
        Scene::cleanup();
    }

protected:
    ProbeScene(const std::string& name, std::vector<std::string>* log) : m_log(log) { setName(name); }
    ~ProbeScene() override { note("destroyed"); }

    void note(const std::string& what) {
        if (m_log) m_log->push_back(getName() + ":" + what);
    }

private:
    std::vector<std::string>* m_log;
};

// The entries of `log` that start with `prefix`.
inline std::vector<std::string> entriesOf(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& entry : log) {
        if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
    }
    return out;
}

// The entries of `log` that end with `suffix`.
inline std::vector<std::string> entriesEndingWith(const std::vector<std::string>& log, const std::string& suffix) {
    std::vector<std::string> out;
    for (const auto& entry : log) {
        if (entry.size() >= suffix.size() && entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(entry);
        }
    }
    return out;
}

}  // namespace enginetest
