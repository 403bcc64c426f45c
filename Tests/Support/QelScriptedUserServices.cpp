#include "Support/QelScriptedUserServices.h"

#include "Api/ZoketUser.h"
#include "Client/Model/QelLoginCredentials.h"
#include "Client/Model/QelSearchService.h"
#include "Os/QelRefCount.h"
#include "Protocol/QelProps.h"
#include "Utils/QelUri.h"

#include <memory>
#include <mutex>

namespace qel::test {
namespace {

// A made service. Its interface may outlive the user's release of it (a
// stop waits on the worker, rooms hold it), so the double keeps every
// service for the life of the process.
struct ScriptedService {
  std::unique_ptr<ScriptedUser> user;
};

struct ScriptedServices {
  std::mutex lock;
  ScriptedConference conference;
  std::vector<std::unique_ptr<ScriptedService>> services;
  std::vector<std::string> calls;
  std::function<void(ScriptedUser*)> onCreate;

  void Record(std::string call) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(std::move(call));
  }
};

ScriptedServices& Services() {
  static ScriptedServices* services = new ScriptedServices();  // lives past every static user
  return *services;
}

ScriptedService* Of(void* service) { return static_cast<ScriptedService*>(service); }

std::string ScriptedAddress(const QelLoginCredentials* credentials) {
  if (credentials->type >= QEL_LOGINCREDENTIALSTYPE_RefreshToken) {
    QelString id;
    QelStringConstructDefault(&id, credentials->secret.allocator);
    QelInt64 number = 0;
    std::string address =
        ZoketUserDecodeToken(QelStringCStr(&credentials->secret), &number, &id, credentials->secret.allocator)
            ? QelStringCStr(&id)
            : "";
    QelStringDestruct(&id);
    return address;
  }
  return QelStringIsEmpty(&credentials->userName) ? "guest" : QelStringCStr(&credentials->userName);
}

ScriptedService* Make(const std::string& address) {
  ScriptedServices& all = Services();
  auto service = std::make_unique<ScriptedService>();
  service->user = std::make_unique<ScriptedUser>(&all.conference, address);
  // Every service knows a conference service, so rooms can be asked for
  // once the log-in is done; scripts may change it.
  service->user->SetServices(1, {"conference.example"});
  std::function<void(ScriptedUser*)> script;
  ScriptedService* made = service.get();
  {
    std::lock_guard<std::mutex> hold(all.lock);
    all.services.push_back(std::move(service));
    script = all.onCreate;
  }
  if (script) script(made->user.get());
  return made;
}

QelXmppService* XmppCreate(const QelUri* uri, const QelTransportAddress*, const QelLoginCredentials* credentials,
                           const QelVector_QelTransportAddress*, const char*, QelInt, QelTimerManager*, QelAllocator*) {
  const std::string address = ScriptedAddress(credentials);
  Services().Record("xmpp.create " + std::string(QelStringCStr(&uri->text)) + " " + address);
  return reinterpret_cast<QelXmppService*>(Make(address));
}

void XmppSetResource(QelXmppService*, const QelString* resource) {
  Services().Record("xmpp.setResource " + std::string(QelStringCStr(resource)));
}

QelBool XmppStart(QelXmppService*) {
  Services().Record("xmpp.start");
  return true;
}

void XmppStop(QelXmppService*) { Services().Record("xmpp.stop"); }

void XmppRelease(QelXmppService* service) {
  Services().Record("xmpp.release");
  std::lock_guard<std::mutex> hold(Services().lock);
  Of(service)->user->DropOwnReference();
}

QelUserSignalingInterface* ServiceInterface(void* service) { return Of(service)->user->Interface(); }

QelUserSignalingInterface* XmppInterface(QelXmppService* service) { return ServiceInterface(service); }

QelPortalMembership* PortalCreate(const char* portalAddress, QelUint16 port, const QelLoginCredentials* credentials,
                                  const QelTransportAddress*, const QelTransportAddress*, const QelTransportAddress*,
                                  const char*, QelTimerManager*, QelAllocator*) {
  const std::string address = ScriptedAddress(credentials);
  Services().Record("portal.create " + std::string(portalAddress) + " " + std::to_string(port) + " " + address);
  return reinterpret_cast<QelPortalMembership*>(Make(address));
}

// A membership goes with its interface's last use; the double keeps it to
// the next reset.
void PortalStop(QelPortalMembership* membership) {
  Services().Record("portal.stop");
  std::lock_guard<std::mutex> hold(Services().lock);
  Of(membership)->user->DropOwnReference();
}

QelUserSignalingInterface* PortalInterface(QelPortalMembership* membership) { return ServiceInterface(membership); }

const char* PortalIdentifier(QelPortalMembership* membership) { return Of(membership)->user->Address().c_str(); }

void XmppSetAdminComponentAddress(QelXmppService*, const char* address) {
  Services().Record("xmpp.setAdminComponentAddress " + std::string(address != nullptr ? address : ""));
}

// "xmpp.setComponentProperties <latitude> <longitude> <pool>", in whole
// arc-minutes; "-" for a part not set.
void XmppSetComponentProperties(QelXmppService*, const QelComponentProperties* properties) {
  const QelComponentPropertiesContent* content = QelComponentPropertiesGetContent(properties);
  const QelGeoCoords* where = content != nullptr ? QelComponentPropertiesContentGetLoc(content) : nullptr;
  const QelGeoCoordsAttributes* attributes = where != nullptr ? QelGeoCoordsGetAttributes(where) : nullptr;
  const QelInt* latitude = attributes != nullptr ? QelGeoCoordsAttributesGetLatitude(attributes) : nullptr;
  const QelInt* longitude = attributes != nullptr ? QelGeoCoordsAttributesGetLongitude(attributes) : nullptr;
  const QelString* pool = content != nullptr ? QelComponentPropertiesContentGetPool(content) : nullptr;
  Services().Record("xmpp.setComponentProperties " + (latitude != nullptr ? std::to_string(*latitude) : "-") + " " +
                    (longitude != nullptr ? std::to_string(*longitude) : "-") + " " +
                    (pool != nullptr ? QelStringCStr(pool) : "-"));
}

constexpr ZoketUserServiceFactory kScriptedFactory = {
    {nullptr, nullptr, XmppCreate, XmppSetResource, XmppStart, XmppStop, XmppRelease, XmppInterface,
     XmppSetAdminComponentAddress, XmppSetComponentProperties},
    {nullptr, nullptr, PortalCreate, PortalStop, PortalInterface, PortalIdentifier},
};

}  // namespace

const ZoketUserServiceFactory* ScriptedUserServiceFactory() { return &kScriptedFactory; }

ScriptedConference* ScriptedUserServicesConference() { return &Services().conference; }

std::vector<std::string> ScriptedUserServicesCalls() {
  std::lock_guard<std::mutex> hold(Services().lock);
  return Services().calls;
}

void ScriptedUserServicesOnCreate(std::function<void(ScriptedUser*)> script) {
  std::lock_guard<std::mutex> hold(Services().lock);
  Services().onCreate = std::move(script);
}

ScriptedUser* ScriptedUserServicesLast() {
  std::lock_guard<std::mutex> hold(Services().lock);
  return Services().services.empty() ? nullptr : Services().services.back()->user.get();
}

void ScriptedUserServicesReset() {
  std::lock_guard<std::mutex> hold(Services().lock);
  Services().calls.clear();
}

namespace {

QelSharedPtr_QelSearchRecord MakeSearchRecord(const SearchItemSpec& fields, QelAllocator* allocator) {
  QelVector_QelSharedPtr_QelSearchRecordField built;
  QelVector_QelSharedPtr_QelSearchRecordFieldConstructDefault(&built, allocator);
  for (const SearchFieldSpec& field : fields) {
    QelSharedPtr_QelSearchResultItems items;
    if (field.records.empty()) {
      QelVector_QelString texts;
      QelVector_QelStringConstructDefault(&texts, allocator);
      for (const std::string& text : field.texts) {
        QelString value;
        QelStringConstructCStr(&value, text.c_str(), allocator);
        QelVector_QelStringPushBack(&texts, &value);
        QelStringDestruct(&value);
      }
      QelSearchResultItemsConstructSimple(&items, &texts, allocator);
      QelVector_QelStringDestruct(&texts);
    } else {
      QelVector_QelSharedPtr_QelSearchRecord records;
      QelVector_QelSharedPtr_QelSearchRecordConstructDefault(&records, allocator);
      for (const SearchItemSpec& inner : field.records) {
        QelSharedPtr_QelSearchRecord record = MakeSearchRecord(inner, allocator);
        QelVector_QelSharedPtr_QelSearchRecordPushBack(&records, &record);
        QelSharedPtr_QelSearchRecordDestruct(&record);
      }
      QelSearchResultItemsConstructRecords(&items, &records, allocator);
      QelVector_QelSharedPtr_QelSearchRecordDestruct(&records);
    }
    QelSharedPtr_QelSearchRecordField value;
    QelSearchRecordFieldConstruct(&value, field.name.c_str(), allocator);
    QelSearchRecordFieldSetValue(&value, &items);
    QelVector_QelSharedPtr_QelSearchRecordFieldPushBack(&built, &value);
    QelSharedPtr_QelSearchRecordFieldDestruct(&value);
    QelSharedPtr_QelSearchResultItemsDestruct(&items);
  }
  QelSharedPtr_QelSearchRecord record;
  QelSearchRecordConstruct(&record, &built, allocator);
  QelVector_QelSharedPtr_QelSearchRecordFieldDestruct(&built);
  return record;
}

}  // namespace

void MakeSearchResult(QelSearchResult* result, const std::vector<SearchItemSpec>& items, QelInt count, QelInt status,
                      QelAllocator* allocator) {
  QelSearchResultConstruct(result, allocator);
  for (const SearchItemSpec& item : items) {
    QelSharedPtr_QelSearchRecord record = MakeSearchRecord(item, allocator);
    QelVector_QelSharedPtr_QelSearchRecordPushBack(&result->records, &record);
    QelSharedPtr_QelSearchRecordDestruct(&record);
  }
  result->count = count;
  result->status = status;
}

void ScriptedUserServicesDirectory(ScriptedUser* service) {
  service->SetServices(0, {"search.example"});
  service->SetServiceFields(0, {{"user", QEL_SEARCHFIELDTYPE_String},
                                {"mail", QEL_SEARCHFIELDTYPE_Text},
                                {"exact", QEL_SEARCHFIELDTYPE_Boolean}});
  service->SetServices(1, {"rooms.example"});
  service->SetUserSearchAnswer([](const QelUserSearchRequest* request) {
    QelSearchResult result;
    MakeSearchResult(&result,
                     {{{"jid", {"alice@example"}}, {"FN", {"Alice"}}, {"NICKNAME", {"al"}}},
                      {{"jid", {"bob@example"}}, {"TIMESTAMP", {"2021-05-06T07:08:09Z"}}}},
                     2, QEL_SEARCHRESULTSTATUS_Success, request->fieldValues.allocator);
    request->callback(request, &result, request->userData);
    QelSearchResultDestruct(&result);
  });
  service->SetRoomSearchAnswer([](const QelRoomSearchRequest* request) {
    QelSearchResult result;
    MakeSearchResult(&result,
                     {{{"id", {"lobby@rooms.example"}},
                       {"name", {"Lobby"}},
                       {"subject", {"Welcome"}},
                       {"type", {"TOPIC"}},
                       {"public", {"1"}},
                       {"num_users", {"3"}},
                       {"owner", {"alice@example"}}}},
                     1, QEL_SEARCHRESULTSTATUS_Success, request->resultFields.allocator);
    request->callback(request, &result, request->userData);
    QelSearchResultDestruct(&result);
  });
}

}  // namespace qel::test
