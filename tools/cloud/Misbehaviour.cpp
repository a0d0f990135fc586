#include "Misbehaviour.h"

#include <sstream>

namespace {

struct ModeName {
    Misbehaviour::Mode mode;
    const char* name;
};

constexpr ModeName kModes[] = {
    {Misbehaviour::Mode::None, "none"},          {Misbehaviour::Mode::Hang, "timeout"},
    {Misbehaviour::Mode::Drop, "drop"},          {Misbehaviour::Mode::Status500, "500"},
    {Misbehaviour::Mode::Status408, "408"},      {Misbehaviour::Mode::NotLoggedIn, "notloggedin"},
    {Misbehaviour::Mode::Truncate, "truncate"},  {Misbehaviour::Mode::Html200, "html200"},
    {Misbehaviour::Mode::CutJson, "cutjson"},    {Misbehaviour::Mode::Deep, "deep"},
    {Misbehaviour::Mode::Huge, "huge"},          {Misbehaviour::Mode::Html502, "html502"},
    {Misbehaviour::Mode::Trickle, "trickle"},    {Misbehaviour::Mode::Redirect, "redirect"},
    {Misbehaviour::Mode::AccessDenied, "accessdenied"},
};

const char* nameOf(Misbehaviour::Mode mode) {
    for (const auto& m : kModes) {
        if (m.mode == mode) return m.name;
    }
    return "?";
}

}  // namespace

std::optional<Misbehaviour::Mode> Misbehaviour::modeFromName(const std::string& name) {
    for (const auto& m : kModes) {
        if (name == m.name) return m.mode;
    }
    return std::nullopt;
}

std::optional<Misbehaviour::Phase> Misbehaviour::phaseFromName(const std::string& name) {
    // A missing phase counts as "before"; any other unknown text gives nullopt, so the caller can
    // reject it.
    if (name.empty() || name == "before") return Phase::Before;
    if (name == "after") return Phase::After;
    return std::nullopt;
}

void Misbehaviour::setMode(Mode mode, Phase phase, int count, bool api, bool cdn, std::string route) {
    std::lock_guard lock(mutex_);
    route_ = std::move(route);
    fault_ = {mode, phase};
    remaining_ = mode == Mode::None ? 0 : count;
    api_ = api;
    cdn_ = cdn;
}

void Misbehaviour::setRandom(double rate, uint32_t seed, std::vector<Fault> modes) {
    std::lock_guard lock(mutex_);
    rate_ = rate;
    // Reseeding restarts the sequence, so the same seed, settings and order of requests bring the
    // same faults again.
    random_.seed(seed);
    randomModes_ = modes.empty() ? std::vector<Fault>{{Mode::Drop, Phase::Before},
                                                      {Mode::Drop, Phase::After},
                                                      {Mode::Status500, Phase::Before}}
                                 : std::move(modes);
}

void Misbehaviour::setIgnoreAppFilter(bool ignore) {
    std::lock_guard lock(mutex_);
    ignoreAppFilter_ = ignore;
}

void Misbehaviour::setAlwaysHasMore(bool always) {
    std::lock_guard lock(mutex_);
    alwaysHasMore_ = always;
}

void Misbehaviour::setRepeatFirstPage(bool repeat) {
    std::lock_guard lock(mutex_);
    repeatFirstPage_ = repeat;
}

bool Misbehaviour::repeatFirstPage() {
    std::lock_guard lock(mutex_);
    return repeatFirstPage_;
}

bool Misbehaviour::alwaysHasMore() {
    std::lock_guard lock(mutex_);
    return alwaysHasMore_;
}

void Misbehaviour::setHangMs(int ms) {
    std::lock_guard lock(mutex_);
    hangMs_ = ms;
}

void Misbehaviour::setHugeBytes(int64_t bytes) {
    std::lock_guard lock(mutex_);
    hugeBytes_ = bytes < 0 ? 0 : bytes;
}

void Misbehaviour::setDeepLevels(int levels) {
    std::lock_guard lock(mutex_);
    deepLevels_ = levels < 1 ? 1 : levels;
}

void Misbehaviour::setRedirectTo(std::string location) {
    std::lock_guard lock(mutex_);
    redirectTo_ = std::move(location);
}

std::string Misbehaviour::redirectTo() {
    std::lock_guard lock(mutex_);
    return redirectTo_;
}

void Misbehaviour::setTrickleBytesPerSecond(int bytes) {
    std::lock_guard lock(mutex_);
    trickleBytesPerSecond_ = bytes < 1 ? 1 : bytes;
}

int64_t Misbehaviour::hugeBytes() {
    std::lock_guard lock(mutex_);
    return hugeBytes_;
}

int Misbehaviour::deepLevels() {
    std::lock_guard lock(mutex_);
    return deepLevels_;
}

int Misbehaviour::trickleBytesPerSecond() {
    std::lock_guard lock(mutex_);
    return trickleBytesPerSecond_;
}

void Misbehaviour::reset() {
    std::lock_guard lock(mutex_);
    route_.clear();
    hugeBytes_ = 64 << 20;
    deepLevels_ = 100000;
    trickleBytesPerSecond_ = 200;
    redirectTo_ = "http://127.0.0.1:1/";
    fault_ = {};
    remaining_ = 0;
    api_ = cdn_ = true;
    rate_ = 0;
    randomModes_.clear();
    ignoreAppFilter_ = false;
    alwaysHasMore_ = false;
    repeatFirstPage_ = false;
    hangMs_ = 20000;
}

Misbehaviour::Fault Misbehaviour::next(Scope scope, const std::string& route) {
    std::lock_guard lock(mutex_);
    bool inScope = scope == Scope::Api ? api_ : cdn_;
    if (inScope && remaining_ != 0 && fault_.mode != Mode::None && (route_.empty() || route_ == route)) {
        if (remaining_ > 0) --remaining_;
        return fault_;
    }
    if (inScope && rate_ > 0 && !randomModes_.empty()) {
        std::uniform_real_distribution<double> roll(0.0, 1.0);
        if (roll(random_) < rate_) {
            std::uniform_int_distribution<size_t> pick(0, randomModes_.size() - 1);
            return randomModes_[pick(random_)];
        }
    }
    return {};
}

bool Misbehaviour::ignoreAppFilter() {
    std::lock_guard lock(mutex_);
    return ignoreAppFilter_;
}

int Misbehaviour::hangMs() {
    std::lock_guard lock(mutex_);
    return hangMs_;
}

std::string Misbehaviour::describe() {
    std::lock_guard lock(mutex_);
    std::ostringstream out;
    out << "{\"mode\":\"" << nameOf(fault_.mode) << "\",\"phase\":\""
        << (fault_.phase == Phase::After ? "after" : "before") << "\",\"remaining\":" << remaining_
        << ",\"failRate\":" << rate_ << ",\"ignoreAppFilter\":" << (ignoreAppFilter_ ? "true" : "false")
        << ",\"alwaysHasMore\":" << (alwaysHasMore_ ? "true" : "false")
        << ",\"repeatFirstPage\":" << (repeatFirstPage_ ? "true" : "false")
        << ",\"hangMs\":" << hangMs_ << ",\"route\":\"" << route_ << "\",\"hugeBytes\":" << hugeBytes_
        << ",\"deepLevels\":" << deepLevels_ << ",\"trickleBytesPerSecond\":" << trickleBytesPerSecond_ << "}";
    return out.str();
}
