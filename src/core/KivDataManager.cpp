/*
 * Keeps the list of sensors and turns their summed momentum into one bounded relaxation value.
 * Analyser trends go to a single sensor through UpdateEvents; UpdateCumulativeRelaxation then sums
 * the momenta and integrates the result over the elapsed seconds with the gains of the chosen
 * level. The sensors are owned here, so removing one ends the life of its KivData and session
 * data, and pointers fetched earlier must be dropped.
 */
#include "core/KivDataManager.h"

#include <algorithm>
#include <cmath>

KivDataManager* KivDataManager::ms_instance = nullptr;

KivDataManager* KivDataManager::GetInstance()
{
    if (ms_instance == nullptr) {
        ms_instance = new KivDataManager();
    }
    return ms_instance;
}

void KivDataManager::ReleaseInstance()
{
    delete ms_instance;
    ms_instance = nullptr;
}

// Stress gains are zero or negative, so positive momentum lowers the value or leaves it alone. A
// summed momentum of -0.5 held for 2 seconds adds 0.2 * 0.5 * 2 = 0.2 at level 0, but only 0.05 at
// level 2.
KivDataManager::KivDataManager()
    : difficulties{{0.2f, -0.0f, 0.15f, "Short"},
                   {0.15f, -0.005f, 0.05f, "Normal"},
                   {0.05f, -0.01f, 0.01f, "Marathon"}}
{
}

int KivDataManager::AddKiv(int kivID)
{
    if (GetKivDataForKivID(kivID) == nullptr) {
        kivs.push_back(std::make_unique<KivData>(kivID));
    }
    return GetNumKivs();
}

int KivDataManager::RemoveKiv(int kivID)
{
    const auto at = std::find_if(kivs.begin(), kivs.end(),
                                 [kivID](const auto& kiv) { return kiv->GetKivID() == kivID; });
    if (at != kivs.end()) {
        kivs.erase(at);
    }
    return GetNumKivs();
}

// The index must lie in 0..GetNumKivs() - 1, and removing a sensor shifts the indices after it.
int KivDataManager::GetHandleForKivAtIndex(int index) const
{
    return kivs[static_cast<size_t>(index)]->GetKivID();
}

KivData* KivDataManager::GetKivDataForKivID(int kivID)
{
    for (const auto& kiv : kivs) {
        if (kiv->GetKivID() == kivID) {
            return kiv.get();
        }
    }
    return nullptr;
}

void KivDataManager::SetDifficultyLevel(int level)
{
    difficultyLevel = std::clamp(level, 0, static_cast<int>(difficulties.size()) - 1);
}

void KivDataManager::ResetKivs()
{
    for (const auto& kiv : kivs) {
        kiv->Reset();
    }
}

void KivDataManager::ResetCumulativeRelaxation()
{
    // The peak has to go too: left at 5, it would lift the value back to 4 on the next update.
    stressMomentum = 0.0f;
    cumulativeRelaxation = 0.0f;
    peakRelaxation = 0.0f;
}

bool KivDataManager::StartRecordingForKivID(int kivID)
{
    KivData* kiv = GetKivDataForKivID(kivID);
    if (kiv == nullptr) {
        return false;
    }
    // A later level change alters the gains used here at once, but is handed to the sensor only
    // when it next starts recording.
    kiv->SetDifficulty(difficultyLevel);
    kiv->StartRecording();
    return true;
}

void KivDataManager::PauseRecording(bool pause)
{
    for (const auto& kiv : kivs) {
        kiv->PauseRecording(pause);
    }
}

void KivDataManager::StopRecording()
{
    for (const auto& kiv : kivs) {
        kiv->StopRecording();
    }
}

void KivDataManager::UpdateEvents(int kivID, StressTrend trend)
{
    if (KivData* kiv = GetKivDataForKivID(kivID)) {
        kiv->UpdateWithStressStatus(trend);
    }
}

void KivDataManager::UpdateStressMomentum()
{
    float sum = 0.0f;
    for (const auto& kiv : kivs) {
        sum += kiv->GetMomentum();
    }
    stressMomentum = sum;
}

// Relaxing (negative momentum) fills the value, stress drains it at the level's stress gain, and
// it never falls below 80 % of the highest value reached since the last reset.
void KivDataManager::UpdateCumulativeRelaxation(float seconds)
{
    UpdateStressMomentum();
    const float m = stressMomentum;
    const Difficulty& d = difficulties[static_cast<size_t>(difficultyLevel)];
    float delta = 0.0f;
    // Exactly 0.05 or -0.05 counts as steady, where either sign raises the value: 0.04 for one
    // second at level 1 adds 0.05 * 0.04 = 0.002.
    if (m > 0.05f) {
        delta = (m * d.stressGain) * seconds;
    } else if (m < -0.05f) {
        delta = ((-d.relaxGain) * m) * seconds;
    } else {
        delta = (d.steadyGain * std::fabs(m)) * seconds;
    }
    float c = delta + cumulativeRelaxation;
    if (c > 10.0f) {
        c = 10.0f;
    } else if (c < 0.0f) {
        c = 0.0f;
    }
    cumulativeRelaxation = c;
    if (c > peakRelaxation) {
        peakRelaxation = c;
    }
    // Taken after the peak is updated: with a peak of 5 the floor is 4, so a drop to 3.9 is stored
    // as 4.
    const float floor = peakRelaxation * 0.8f;
    if (c < floor) {
        cumulativeRelaxation = floor;
    }
}

SessionData* KivDataManager::GetSessionDataForIndex(int index)
{
    return kivs[static_cast<size_t>(index)]->GetSessionData();
}

// Answers -1 for an unknown sensor, which keeps it apart from one that has not paused (0).
int KivDataManager::GetAccumPauseTimeForKiv(int kivID) const
{
    for (const auto& kiv : kivs) {
        if (kiv->GetKivID() == kivID) {
            return static_cast<int>(kiv->GetAccumPauseTime());
        }
    }
    return -1;
}
