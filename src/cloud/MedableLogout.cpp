#include "cloud/MedableLogout.h"

#include "cloud/MedableManager.h"

namespace Medable {

MedableLogout::MedableLogout(const std::string& key, const std::string& cookie) : MedableRequest(key, cookie) {
    setRequestType(Type::POST);
    setUrl(MedableManager::ms_medableApiUrlFull + "/accounts/me/logout");
}

}  // namespace Medable
