// The presences a room sends to a client that enters it: 1000 occupants,
// each with the room user data, status codes and a delay.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string>& OccupantPresences() {
  static const std::vector<std::string> presences = [] {
    std::vector<std::string> burst;
    for (int i = 0; i < 1000; ++i) {
      const std::string n = std::to_string(i);
      burst.push_back("<presence xmlns='jabber:client' from='room@conference.example.org/occupant" + n +
                      "' to='alice@example.org/desk' id='p" + n +
                      "'><show>away</show><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='" +
                      (i % 3 == 0 ? "member" : "none") + "' jid='occupant" + n + "@example.org/phone' role='" +
                      (i % 7 == 0 ? "moderator" : "participant") +
                      "'/><status code='100'/><status code='170'/></x><delay xmlns='urn:xmpp:delay' "
                      "from='room@conference.example.org' stamp='2026-12-17T10:00:00Z'/></presence>");
    }
    return burst;
  }();
  return presences;
}
