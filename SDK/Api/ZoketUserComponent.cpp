// The user's component properties: the endpoint's location and pool id,
// which the XMPP service announces in every room the user joins. The user
// keeps the record and hands the whole of it to its service when the
// service is made and whenever a part changes.
#include "Api/Private/ZoketUserImpl.h"
#include "Protocol/QelProps.h"
#include "Utils/QelLocation.h"

#include <cmath>

namespace {

// Degrees as whole arc-minutes, truncated toward zero; false for a value no
// coordinate can have (which would not fit the record's number either).
bool ZoketUserArcMinutes(QelFloat64 degrees, QelInt* minutes) {
  if (!std::isfinite(degrees) || std::fabs(degrees) > 360.0) return false;
  *minutes = static_cast<QelInt>(degrees * 60.0);
  return true;
}

// Under servicesLock: the record goes to the XMPP service, when there is one.
void ZoketUserHandComponentProperties(ZoketUserImpl* user) {
  const ZoketUserXmppServiceFactory& xmpp = ZoketUserGetServiceFactory()->xmpp;
  if (user->xmppService != nullptr && xmpp.setComponentProperties != nullptr)
    xmpp.setComponentProperties(user->xmppService, &user->componentProperties);
}

bool ZoketUserStoreLocation(ZoketUserImpl* user, const QelLocation* location) {
  QelInt latitude = 0;
  QelInt longitude = 0;
  if (location == nullptr || !ZoketUserArcMinutes(location->latitude, &latitude) ||
      !ZoketUserArcMinutes(location->longitude, &longitude))
    return false;
  QelGeoCoords where{};
  if (QelGeoCoordsConstruct(&where, user->allocator) == nullptr) return false;
  const bool stored = QelGeoCoordsSetLatitude(&where, latitude) != nullptr &&
                      QelGeoCoordsSetLongitude(&where, longitude) != nullptr &&
                      QelComponentPropertiesSetLoc(&user->componentProperties, &where) != nullptr;
  QelGeoCoordsDestruct(&where);
  return stored;
}

}  // namespace

QelBool ZoketUserSetComponentLocation(ZoketUserImpl* user, const QelLocation* location) {
  qel::MutexLock hold(&user->servicesLock);
  if (!ZoketUserStoreLocation(user, location)) return false;
  ZoketUserHandComponentProperties(user);
  return true;
}

QelBool ZoketUserSetComponentPool(ZoketUserImpl* user, const char* poolId) {
  qel::MutexLock hold(&user->servicesLock);
  if (QelComponentPropertiesSetPoolCStr(&user->componentProperties, poolId != nullptr ? poolId : "") == nullptr)
    return false;
  ZoketUserHandComponentProperties(user);
  return true;
}

void ZoketUserOfferComponentProperties(ZoketUserImpl* user) {
  QelLocation location{};
  if (ZoketEndpointGetLocation(user->endpoint.object, &location)) ZoketUserStoreLocation(user, &location);
  ZoketUserHandComponentProperties(user);
}
