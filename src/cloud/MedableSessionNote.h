// MedableSessionNote: posts a note on one of the account's sessions.
#pragma once

#include "cloud/MedableRequest.h"

#include <string>

namespace Medable {

class MedableSessionNote : public MedableRequest {
public:
    MedableSessionNote(const std::string& key, const std::string& cookie, const std::string& sessionId,
                       const std::string& note, const std::string& apiUrl);

protected:
    // The answer is the note with its id.
    bool isExpectedDocument(const rapidjson::Document& document) const override { return hasId(document); }
};

}  // namespace Medable
