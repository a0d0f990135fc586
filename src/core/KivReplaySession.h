#pragma once

#include "core/SessionData.h"
#include "platform/kiv/KivRecording.h"

#include <iosfwd>
#include <string>
#include <vector>

// Plays a recorded sensor stream through the relaxation model the way the play scene does, frame
// by frame at a fixed frame time and without a window, and scores the session it gives:
// recording pauses while the sensor is put down (the pause menu taking 0.7 s to open and close),
// relaxation is frozen while the menu is not closed, the session ends one second after reaching
// 10 once the menu is closed, and 20 s without an output opens the disconnect screen for good.
//
//   KivReplaySession::Options options;  options.difficulty = 1;
//   auto result = KivReplaySession::run(recording, options);
//   KivReplaySession::writeCsv(result, std::cout);
class KivReplaySession {
public:
    struct Options {
        int difficulty = 1;             // the session-length level, 0..2
        double frameSeconds = 1.0 / 60;
        double reportEverySeconds = 1.0;
        // Stop here even when the session never ends; 0: 60 s after the last recorded output.
        double maxSeconds = 0;
    };

    struct Row {
        double time = 0;
        float cumulativeRelaxation = 0;
        float stressMomentum = 0;
        int menuStatus = 0;
    };

    struct Result {
        std::vector<Row> rows;
        bool finished = false;  // reached 10 and ended; false when the stream ran dry first
        double endTime = 0;
        SessionData session;
        float score = 0;
        // Why nothing was played (a recording or a limit no session could have); empty otherwise.
        std::string error;
    };

    static Result run(const Corvane::KivRecording& recording, const Options& options);
    static void writeCsv(const Result& result, std::ostream& out);

    // The pause menu's states, as the play scene reads them.
    enum MenuStatus { MenuClosed = 0, MenuClosing = 1, MenuOpening = 2, MenuOpen = 3 };
    static constexpr double MENU_FADE_SECONDS = 0.7;
    static constexpr double END_DELAY_SECONDS = 1.0;
    static constexpr double SILENCE_SECONDS = 20.0;
    // Longer than any session is played: a later time stamp or limit is refused, not run to.
    static constexpr double MAX_RECORDING_SECONDS = 24 * 3600.0;
};
