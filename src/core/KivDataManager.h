#pragma once

#include "core/KivData.h"
#include "core/KivTypes.h"
#include "core/SessionData.h"

#include <memory>
#include <string>
#include <vector>

// The relaxation model: the sensors' momenta summed into one cumulative relaxation value 0..10
// that drives a play session, at the gains of the chosen session length.
//
//   auto* model = KivDataManager::GetInstance();
//   model->ResetKivs(); model->ResetCumulativeRelaxation(); model->StartRecordingForKivID(id);
//   model->UpdateEvents(id, trend);                               // per analyser output
//   model->UpdateCumulativeRelaxation(dt);                        // per unpaused frame
class KivDataManager {
public:
    struct Difficulty {
        float relaxGain;
        float stressGain;
        float steadyGain;
        std::string name;
    };

    static KivDataManager* GetInstance();
    static void ReleaseInstance();

    virtual ~KivDataManager() = default;

    int AddKiv(int kivID);
    int RemoveKiv(int kivID);
    int GetNumKivs() const { return static_cast<int>(kivs.size()); }
    int GetHandleForKivAtIndex(int index) const;
    KivData* GetKivDataForKivID(int kivID);

    // Values outside 0..2 (a damaged setting) are brought to the nearest level.
    void SetDifficultyLevel(int level);
    int GetDifficultyLevel() const { return difficultyLevel; }
    const std::vector<Difficulty>& GetDifficulties() const { return difficulties; }

    void ResetKivs();
    void ResetCumulativeRelaxation();
    bool StartRecordingForKivID(int kivID);
    void PauseRecording(bool pause);
    void StopRecording();

    void UpdateEvents(int kivID, StressTrend trend);
    void UpdateStressMomentum();
    void UpdateCumulativeRelaxation(float seconds);
    float GetCumulativeRelaxation() const { return cumulativeRelaxation; }
    float GetStressMomentum() const { return stressMomentum; }
    float GetPeakRelaxation() const { return peakRelaxation; }

    SessionData* GetSessionDataForIndex(int index);
    int GetAccumPauseTimeForKiv(int kivID) const;

private:
    KivDataManager();

    static KivDataManager* ms_instance;

    std::vector<Difficulty> difficulties;
    std::vector<std::unique_ptr<KivData>> kivs;
    int difficultyLevel = 0;
    float stressMomentum = 0.0f;
    float cumulativeRelaxation = 0.0f;
    float peakRelaxation = 0.0f;
};
