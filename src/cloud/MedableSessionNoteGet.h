// MedableSessionNoteGet: fetches the notes of one of the account's sessions, newest first.
#pragma once

#include "cloud/MedableRequest.h"

#include <string>

namespace Medable {

class MedableSessionNoteGet : public MedableRequest {
public:
    MedableSessionNoteGet(const std::string& key, const std::string& cookie, const std::string& sessionId,
                          const std::string& apiUrl);

    // The note text: "c_text" of the first body segment of the first note; empty when none.
    std::string getNoteText() const { return m_noteText; }

protected:
    bool isExpectedDocument(const rapidjson::Document& document) const override { return hasDataArray(document); }
    void readResponse(const engine::HttpResponse& response, const rapidjson::Document* document) override;

private:
    std::string m_noteText;
};

}  // namespace Medable
