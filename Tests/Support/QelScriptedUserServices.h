// The user's technology table over the scripted signalling double: every
// XMPP service and portal membership the user makes is a ScriptedUser of one
// process-wide ScriptedConference, so the public user logs in, searches and
// keeps its roster against scripts instead of a server. Tests (and the test
// build of the plug-in) install the table before the client library starts.
#pragma once

#include "Api/ZoketUserServices.h"
#include "Client/Model/QelSearchRequest.h"
#include "Support/QelScriptedSignaling.h"

#include <functional>
#include <string>
#include <vector>

namespace qel::test {

// The table; the same object for the whole process.
const ZoketUserServiceFactory* ScriptedUserServiceFactory();

// The conference every service made through the table joins.
ScriptedConference* ScriptedUserServicesConference();

// Every operation of the table, in order: "xmpp.create <uri> <user>",
// "xmpp.setResource <resource>", "xmpp.start", "xmpp.stop", "xmpp.release",
// "xmpp.setAdminComponentAddress <address>",
// "portal.create <address> <port> <user>", "portal.stop". <user> is the
// credentials' user name, the id a token carries, or "guest".
std::vector<std::string> ScriptedUserServicesCalls();

// Runs on each service as it is made, before the user binds it: scripts the
// log-in outcome, services and search answers. Null: the double's defaults,
// among them the conference service "conference.example".
void ScriptedUserServicesOnCreate(std::function<void(ScriptedUser*)> script);

// The most recent service made, or null.
ScriptedUser* ScriptedUserServicesLast();

// Forgets the calls; for the start of a test.
void ScriptedUserServicesReset();

// A directory answer as plain data: each item a list of fields, each field
// either texts or nested items.
struct SearchFieldSpec;
using SearchItemSpec = std::vector<SearchFieldSpec>;
struct SearchFieldSpec {
  std::string name;
  std::vector<std::string> texts;
  std::vector<SearchItemSpec> records;
};
// Builds the answer into `result` (destroy with QelSearchResultDestruct).
void MakeSearchResult(QelSearchResult* result, const std::vector<SearchItemSpec>& items, QelInt count, QelInt status,
                      QelAllocator* allocator);

// A directory for scripted pages: a user search service "search.example"
// (fields "user", "mail" and the flag "exact"), a room and conference
// service "rooms.example"; user searches answer with "alice@example" and
// "bob@example", room searches with the room "lobby@rooms.example".
void ScriptedUserServicesDirectory(ScriptedUser* service);

}  // namespace qel::test
