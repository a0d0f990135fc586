// sessionRecordOf: a played session as it is scored, stored and uploaded. The record made here at
// the end of play is the one the database keeps and the upload sends; only the cloud's own
// fields (the app's name and the start time as the cloud writes it) are added on the way.
//
//   Medable::KivSession record = sessionRecordOf(*kivData->GetSessionData());
#pragma once

#include "core/SessionData.h"
#include "storage/KivSession.h"

// Times, counts, difficulty, the score from the duration and counts, and the events in the
// cloud's numbering (1 relax, 2 stress, 3 steady); data points without a verdict are left out.
Medable::KivSession sessionRecordOf(const SessionData& played);
