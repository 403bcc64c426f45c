// The test build of the plug-in: the user reaches the scripted signalling
// technology instead of a server, installed as the module loads, before any
// page can start the client library.
#include "Api/ZoketUserServices.h"
#include "Support/QelScriptedBrokerLink.h"
#include "Support/QelScriptedUserServices.h"

#include <cstdlib>
#include <memory>

namespace {

// Pages of several hosts meet in the same rooms when the test names the
// broker it started. The link is made with the first service, once the
// client library runs; made after the conference it joins, it goes before
// it as the module unloads.
void ZoketClientPlugInTestOnCreate(qel::test::ScriptedUser* service) {
  if (const char* broker = std::getenv("QEL_SCRIPTED_BROKER")) {
    static const std::unique_ptr<qel::test::ScriptedBrokerLink> link =
        std::make_unique<qel::test::ScriptedBrokerLink>(qel::test::ScriptedUserServicesConference(), broker, nullptr);
  }
  qel::test::ScriptedUserServicesDirectory(service);
}

[[gnu::constructor]] void ZoketClientPlugInTestInstallDoubles() {
  ZoketUserSetServiceFactory(qel::test::ScriptedUserServiceFactory());
  // Every service the pages log in to offers directories of users and rooms
  // that answer with a fixed page of results.
  qel::test::ScriptedUserServicesOnCreate(ZoketClientPlugInTestOnCreate);
}

}  // namespace
