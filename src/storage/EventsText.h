// EventsText: the compressed events text of one session ("N," then the N event numbers as one run
// of digits, ",", then each timestamp followed by ","). The cloud's session JSON carries it, and the
// session database keeps it for a session that waits for upload.
//
//   const std::string text = Medable::EventsText::encode(session.events);
//   std::vector<Medable::KivSession::KivEvent> events = Medable::EventsText::decode(text);
#pragma once

#include "storage/KivSession.h"

#include <string>
#include <vector>

namespace Medable {

class EventsText {
public:
    static std::string encode(const std::vector<KivSession::KivEvent>& events);
    // Empty for a text that does not hold exactly what its count announces.
    static std::vector<KivSession::KivEvent> decode(const std::string& text);
};

}  // namespace Medable
