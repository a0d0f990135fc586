#include "cloud/MedableCheckInternetConnection.h"

#include "cloud/MedableManager.h"

namespace Medable {

MedableCheckInternetConnection::MedableCheckInternetConnection(const std::string& key, const std::string& cookie)
    : MedableRequest(key, cookie) {
    setRequestType(Type::GET);
    setUrl(MedableManager::ms_medableApiUrlFull);
}

}  // namespace Medable
