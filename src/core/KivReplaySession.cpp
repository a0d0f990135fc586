/*
 * Plays a recorded sensor session through the real relaxation model without a scene, stepping time
 * in fixed frames. Each frame advances the menu's fades, then the silence, end and relaxation
 * steps, then delivers the samples that have fallen due, so a sample affects the relaxation from
 * the next frame on. The clock source and the model are shared with the rest of the program, so
 * the run installs its own clock and sensor and takes both out before returning. The result holds
 * the timed rows and a copy of the session record, which writeCsv prints.
 */
#include "core/KivReplaySession.h"

#include "core/KivDataManager.h"
#include "core/KivTypes.h"

#include <engine/base/Clock.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>

namespace {

constexpr int REPLAY_KIV_ID = 1;

// The pause menu as far as the loop sees it: each open or close sets its passing status at once
// and its final one when its 0.7 s fade ends; fades that overlap all finish, the last one wins.
class ReplayPauseMenu {
public:
    int status() const { return m_status; }

    void open() { start(KivReplaySession::MenuOpening, KivReplaySession::MenuOpen); }
    void close() { start(KivReplaySession::MenuClosing, KivReplaySession::MenuClosed); }

    void advance(double dt)
    {
        for (Fade& fade : m_fades) {
            fade.remaining -= dt;
        }
        // Finish in the order the fades end.
        std::stable_sort(m_fades.begin(), m_fades.end(),
                         [](const Fade& a, const Fade& b) { return a.remaining < b.remaining; });
        // The tolerance absorbs rounding from repeated subtraction: at 60 frames a second a 0.7 s
        // fade should end on frame 42, and a tiny remainder would otherwise push it to frame 43.
        while (!m_fades.empty() && m_fades.front().remaining <= 1e-9) {
            m_status = m_fades.front().endStatus;
            m_fades.erase(m_fades.begin());
        }
    }

    bool settled() const { return m_fades.empty(); }

private:
    struct Fade {
        double remaining;
        int endStatus;
    };

    void start(int passing, int end)
    {
        // A running fade is not cancelled. With an open at 0 s and a close at 0.3 s, the status is
        // closing from 0.3 s, turns to open at 0.7 s and ends as closed at 1.0 s.
        m_status = passing;
        m_fades.push_back({KivReplaySession::MENU_FADE_SECONDS, end});
    }

    int m_status = KivReplaySession::MenuClosed;
    std::vector<Fade> m_fades;
};

}  // namespace

KivReplaySession::Result KivReplaySession::run(const Corvane::KivRecording& recording,
                                               const Options& options)
{
    const auto& samples = recording.samples();
    // A frame length of zero or less falls back to 1/60 s; a zero step would never move the loop
    // on.
    const double frame = options.frameSeconds > 0 ? options.frameSeconds : 1.0 / 60;
    const double lastOutput = samples.empty() ? 0.0 : samples.back().timeMs / 1000.0;
    // Refused before the clock and the model are touched, so this early return has nothing to
    // undo.
    if (lastOutput > MAX_RECORDING_SECONDS || options.maxSeconds > MAX_RECORDING_SECONDS) {
        Result refused;
        char why[160];
        std::snprintf(why, sizeof why, "%s of %.0f s is beyond the %.0f s a recording can last",
                      lastOutput > MAX_RECORDING_SECONDS ? "a time stamp" : "a limit",
                      std::max(lastOutput, options.maxSeconds), MAX_RECORDING_SECONDS);
        refused.error = why;
        return refused;
    }
    // Without a limit the run gets 60 s beyond the last sample, so a 120 s recording stops at 180
    // s at the latest.
    const double maxSeconds = options.maxSeconds > 0 ? options.maxSeconds : lastOutput + 60.0;

    // The model's clock follows the scene's time from the real start, so pauses, data point
    // times and the duration come out as they would have in play.
    const int64_t base = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    double sceneTime = 0;
    // The source reads sceneTime by reference, so each frame moves the clock by itself. Adding 0.5
    // rounds to the nearest millisecond: one frame of 1/60 s reads as 17 ms, not 16.
    engine::Clock::setSource([&] { return base + static_cast<int64_t>(sceneTime * 1000.0 + 0.5); });

    KivDataManager* model = KivDataManager::GetInstance();
    model->SetDifficultyLevel(options.difficulty);
    model->AddKiv(REPLAY_KIV_ID);
    model->ResetKivs();
    model->ResetCumulativeRelaxation();
    model->StartRecordingForKivID(REPLAY_KIV_ID);

    Result result;
    ReplayPauseMenu menu;
    float relaxation = 0;
    double lastOutputTime = 0;
    double endTimer = 0;
    double nextReport = 0;
    bool watchdogFired = false;
    size_t next = 0;

    auto report = [&] {
        result.rows.push_back({sceneTime, relaxation, model->GetStressMomentum(), menu.status()});
    };
    // The row at time 0 also guarantees that rows is never empty, which the call to back() after
    // the loop relies on.
    report();
    nextReport = options.reportEverySeconds;

    while (!result.finished && sceneTime < maxSeconds) {
        // The frame: actions (the menu's fades), the scene's update, then the queued sensor events.
        menu.advance(frame);
        sceneTime += frame;

        // Fires once per run, measured from the last delivered sample or from the start if there
        // was none.
        if (sceneTime > SILENCE_SECONDS && sceneTime - lastOutputTime > SILENCE_SECONDS && !watchdogFired) {
            menu.open();
            watchdogFired = true;
        }
        if (relaxation >= 10.0f) {
            // Frames spent at full relaxation count even while the menu is up, but the session
            // ends only with the menu closed. The value tested is the one from the previous frame,
            // as the model is updated below.
            endTimer += frame;
            if (endTimer > END_DELAY_SECONDS && menu.status() == MenuClosed) {
                result.finished = true;
                model->StopRecording();
            }
        }
        // The opening and closing fades count as paused too, so relaxation stands still until the
        // menu is fully closed.
        if (!result.finished && menu.status() == MenuClosed) {
            model->UpdateCumulativeRelaxation(static_cast<float>(frame));
            relaxation = model->GetCumulativeRelaxation();
        }

        // Takes every sample due by now, so a long frame may deliver several. The tolerance keeps
        // a stamp that equals the frame's time, such as 100 ms on the sixth frame at 60 a second,
        // from slipping to the next one.
        while (!result.finished && next < samples.size() && samples[next].timeMs <= sceneTime * 1000.0 + 1e-6) {
            const Corvane::KivRecording::Sample& sample = samples[next++];
            lastOutputTime = sceneTime;
            if (sample.held) {
                // A held sample that arrives during a fade changes nothing; the first one after
                // the menu is fully open closes it. The recording's pause ends here, at the start
                // of the closing fade.
                if (menu.status() == MenuOpen) {
                    menu.close();
                    model->PauseRecording(false);
                }
            } else if (menu.status() == MenuClosed) {
                menu.open();
                model->PauseRecording(true);
            }
            AnalyzerOutput output;
            // Capped at MAX_VALUES because the output's array has a fixed size; values beyond that
            // are left out.
            output.count = static_cast<int>(std::min<size_t>(sample.values.size(), AnalyzerOutput::MAX_VALUES));
            std::copy_n(sample.values.begin(), output.count, output.values);
            model->UpdateEvents(REPLAY_KIV_ID, Corvane::KivSdk::stressTrendOf(output));
        }

        if (sceneTime + 1e-9 >= nextReport || result.finished) {
            report();
            // Stepped from the planned time rather than from sceneTime, so rows keep their spacing
            // and do not drift by part of a frame each time.
            nextReport += options.reportEverySeconds;
        }
        // Nothing more will arrive and the menu stays up: the session is frozen for good.
        if (next == samples.size() && menu.status() != MenuClosed && menu.settled() && watchdogFired) {
            break;
        }
    }
    // Reached through the time limit or the frozen menu: the recording still has to be stopped,
    // and a last row is added unless this frame already wrote one.
    if (!result.finished) {
        model->StopRecording();
        if (result.rows.back().time != sceneTime) {
            report();
        }
    }
    result.endTime = sceneTime;
    // Copied before RemoveKiv, because the record is owned by the sensor's KivData.
    result.session = *model->GetKivDataForKivID(REPLAY_KIV_ID)->GetSessionData();
    result.score = result.session.GetScore();
    model->RemoveKiv(REPLAY_KIV_ID);
    // The installed source refers to the local sceneTime, so it must be replaced before this
    // function returns.
    engine::Clock::setSource({});
    return result;
}

void KivReplaySession::writeCsv(const Result& result, std::ostream& out)
{
    char line[160];
    // Two tables share the stream, each with its own header and split by a blank line, so a reader
    // has to parse them separately.
    out << "time_s,cumulative_relaxation,stress_momentum,menu_status\n";
    for (const Row& row : result.rows) {
        std::snprintf(line, sizeof line, "%.3f,%.4f,%.4f,%d\n", row.time, row.cumulativeRelaxation,
                      row.stressMomentum, row.menuStatus);
        out << line;
    }
    const SessionData& s = result.session;
    out << "\nfinished,end_time_s,duration_ms,relax_events,stress_events,steady_events,score\n";
    std::snprintf(line, sizeof line, "%s,%.3f,%d,%d,%d,%d,%.1f\n", result.finished ? "yes" : "no",
                  result.endTime, s.duration, s.numRelaxEvents, s.numStressEvents, s.numSteadyEvents,
                  result.score);
    out << line;
}
