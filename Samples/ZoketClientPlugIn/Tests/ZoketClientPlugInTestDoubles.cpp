// The test build of the plug-in: the user reaches the scripted signalling
// technology instead of a server, installed as the module loads, before any
// page can start the client library.
#include "Api/ZoketUserServices.h"
#include "Support/QelScriptedUserServices.h"

namespace {

[[gnu::constructor]] void ZoketClientPlugInTestInstallDoubles() {
  ZoketUserSetServiceFactory(qel::test::ScriptedUserServiceFactory());
  // Every service the pages log in to offers directories of users and rooms
  // that answer with a fixed page of results.
  qel::test::ScriptedUserServicesOnCreate(qel::test::ScriptedUserServicesDirectory);
}

}  // namespace
