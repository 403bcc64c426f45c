// Our agent against an independent ICE agent that runs behind a small
// harness speaking JSON lines on its standard input and output
// (Tests/Peers/*_agent.*): the harness reports its credentials and candidates
// ("gathered"), takes ours in one line, reports "connected" or "failed", and
// echoes the first datagram it receives with "echo:" before it ("echoed").
#pragma once

#include "Ice/Tests/QelIceAgentTestSupport.h"
#include "Support/QelLinePeer.h"
#include "Support/QelPeerProcess.h"

#include <sstream>
#include <string>
#include <vector>

namespace qel::test {

class IceHarnessTest : public IceAgentTest {
 protected:
  struct Outcome {
    std::string connected;  // the harness's line after ours went out
    bool mediaBothWays = false;
  };

  // Runs our agent, whose gathering started, against the harness: both
  // gather, exchange credentials and candidates, check; once both succeeded,
  // a datagram goes to the harness and its echo comes back over the selected
  // pair.
  Outcome Exchange(IceAgent* ours, bool oursOffers, LinePeer* peer, QelInt64 gatherLimitMs = 10000) {
    Outcome outcome;
    EXPECT_TRUE(peer->started());
    const auto idle = [this] { Run([] { return false; }, 1); };
    const std::string gathered = peer->Read(10000, idle);
    EXPECT_EQ(JsonField(gathered, "event"), "gathered") << gathered;
    Run([&] { return ours->gathered(); }, gatherLimitMs);
    EXPECT_TRUE(ours->gathered());
    QelIceMultimediaSessionSetOfferer(ours->session(), oursOffers);
    const std::string ufrag = JsonField(gathered, "ufrag"), pwd = JsonField(gathered, "pwd");
    EXPECT_TRUE(
        QelIceMediaStreamSetRemoteIceState(&ours->stream, ufrag.c_str(), pwd.c_str(), false, oursOffers, nullptr));
    Addresses remote(allocator);
    for (const std::string& text : JsonStrings(gathered, "candidates")) {
      QelTransportAddress address;
      if (!ToAddress(text, &address)) continue;
      QelVector_QelTransportAddressPushBack(&remote.vector, &address);
      QelTransportAddressDestruct(&address);
    }
    EXPECT_TRUE(QelIceMediaStreamSetRemoteAddresses(&ours->stream, 1, nullptr, &remote.vector));
    Addresses local(allocator);
    QelIceMediaStreamGetLocalCandidates(&ours->stream, 1, nullptr, &local.vector, true);
    std::string candidates;
    for (QelSizeT i = 0; i < local.size(); ++i) {
      candidates += (i == 0 ? "\"" : ", \"") + ToText(local.at(i), 1) + "\"";
    }
    peer->Write("{\"ufrag\": \"" + ours->Ufrag() + "\", \"pwd\": \"" + ours->Password() + "\", \"candidates\": [" +
                candidates + "]}");
    EXPECT_TRUE(ours->StartChecks());
    outcome.connected = peer->Read(20000, idle);
    Run([&] { return ours->checked(); }, 10000);
    if (JsonField(outcome.connected, "event") == "connected" && ours->success()) {
      EXPECT_TRUE(ours->Send(1, "hello"));
      const std::string echoed = peer->Read(5000, idle);
      EXPECT_EQ(JsonField(echoed, "event"), "echoed") << echoed;
      Run([&] { return !ours->Received().empty(); }, 2000);
      EXPECT_EQ(ours->Received(), std::vector<std::string>{"echo:hello"});
      outcome.mediaBothWays =
          JsonField(echoed, "event") == "echoed" && ours->Received() == std::vector<std::string>{"echo:hello"};
    }
    return outcome;
  }

  // A candidate attribute ("foundation component udp priority host port typ
  // type") as a remote transport address.
  bool ToAddress(const std::string& text, QelTransportAddress* address) {
    std::istringstream in(text);
    std::string foundation, transport, host, typ, type;
    unsigned component = 0, priority = 0, port = 0;
    in >> foundation >> component >> transport >> priority >> host >> port >> typ >> type;
    const std::string endpoint = host.find(':') != std::string::npos ? "[" + host + "]:" + std::to_string(port)
                                                                     : host + ":" + std::to_string(port);
    if (QelTransportAddressConstructFromString(address, Udp(), endpoint.c_str(), endpoint.size()) == nullptr) {
      return false;
    }
    QelTransportAddressSetFoundation(address, foundation.c_str(), allocator);
    QelTransportAddressSetPriority(address, priority);
    QelUint kind = QEL_TRANSPORTADDRESSTYPE_Host;
    QelTransportAddressTypeFromString(type.c_str(), &kind);
    QelTransportAddressSetType(address, kind);
    return true;
  }
  std::string ToText(const QelTransportAddress* address, QelUint component) {
    const QelSocketAddress* socket = QelTransportAddressGetSocketAddress(address);
    char ip[QEL_IPADDRESS_STRING_SIZE];
    QelIpAddressToString(&socket->address, ip, sizeof ip);
    const QelUint* type = QelTransportAddressGetType(address);
    return std::string(QelStringCStr(QelTransportAddressGetFoundation(address))) + " " + std::to_string(component) +
           " udp " + std::to_string(*QelTransportAddressGetPriority(address)) + " " + ip + " " +
           std::to_string(socket->port) + " typ " +
           QelTransportAddressTypeToString(type != nullptr ? *type : QEL_TRANSPORTADDRESSTYPE_Host);
  }
};

}  // namespace qel::test
