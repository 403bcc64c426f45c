// How a SCIP stack routes received commands: dialogs by identifier, unknown
// dialogs, atomic requests, subscriptions it does not offer, dialogs of
// another peer, packets of another version, and the embedded VUDU stack.
#include "Net/QelTransportCalls.h"
#include "ScipSignaling/Tests/QelScipStackTestSupport.h"

#include <memory>
#include <string>

namespace qel::test {
namespace {

class ScipDispatch : public ScipStackTest {
 protected:
  void SetUp() override {
    ScipStackTest::SetUp();
    if (HasFatalFailure()) return;
    QelScipSignalingSetVuduStackFactory(CreateVuduRecorder);
    server_ = std::make_unique<ScipPeer>("server", transport_, &timers_, heap_);
    client_ = std::make_unique<ScipPeer>("client", transport_, &timers_, heap_);
    ASSERT_TRUE(server_->ok() && client_->ok());
    QelScipSignalingStackSetRegistrationListener(server_->core(), &registrations_.base);
    toServer_ = EntityOf(client_.get(), server_.get());
    toClient_ = EntityOf(server_.get(), client_.get());
    ASSERT_TRUE(toServer_ != nullptr && toClient_ != nullptr);
  }
  void TearDown() override {
    if (toServer_ != nullptr) QelRemoteEntityRelease(toServer_);
    if (toClient_ != nullptr) QelRemoteEntityRelease(toClient_);
    client_.reset();
    server_.reset();
    QelScipSignalingSetVuduStackFactory(nullptr);
    ScipStackTest::TearDown();
  }
  std::vector<QelUint> Send(std::vector<QelScipCommand> commands, QelUint atomic = 0, ScipPeer* from = nullptr,
                            QelRemoteEntity* entity = nullptr) {
    const std::vector<QelUint> codes =
        SendRaw(from != nullptr ? from : client_.get(), entity != nullptr ? entity : toServer_, commands, atomic);
    for (QelScipCommand& command : commands) QelScipCommandDestruct(&command);
    return codes;
  }
  QelScipCommand Command(QelUint kind, QelUint local, QelUint remote = 0) {
    return MakeCommand(kind, local, remote, heap_);
  }

  RegistrationRecorder registrations_{&events_};
  std::unique_ptr<ScipPeer> server_;
  std::unique_ptr<ScipPeer> client_;
  QelRemoteEntity* toServer_ = nullptr;
  QelRemoteEntity* toClient_ = nullptr;
};

TEST_P(ScipDispatch, UnknownDialogIsAnswered404AndTheOtherCommandsStillRun) {
  const auto codes = Send({Command(QEL_SCIPCOMMAND_Unregister, 3, 7), Command(QEL_SCIPCOMMAND_Subscribe, 4)});
  EXPECT_EQ(codes, (std::vector<QelUint>{404, 501}));
}

TEST_P(ScipDispatch, AtomicRequestStopsAtTheFirstFailure) {
  const auto codes = Send({Command(QEL_SCIPCOMMAND_Register, 1), Command(QEL_SCIPCOMMAND_Unregister, 2, 9),
                           Command(QEL_SCIPCOMMAND_Subscribe, 3)},
                          3);
  EXPECT_EQ(codes, (std::vector<QelUint>{200, 404}));
  const auto all = Send({Command(QEL_SCIPCOMMAND_Unregister, 2, 9), Command(QEL_SCIPCOMMAND_Subscribe, 3)});
  EXPECT_EQ(all, (std::vector<QelUint>{404, 501}));
}

TEST_P(ScipDispatch, SubscriptionsAreNotOfferedAndTheirDialogEnds) {
  EXPECT_EQ(Send({Command(QEL_SCIPCOMMAND_Subscribe, 5)}), std::vector<QelUint>{501});
  EXPECT_EQ(QelScipSignalingStackGetDialogCount_(server_->core()), 0u);
  // The subscription took dialog 1, which is gone.
  EXPECT_EQ(Send({Command(QEL_SCIPCOMMAND_Unsubscribe, 5, 1)}), std::vector<QelUint>{404});
}

TEST_P(ScipDispatch, DialogsAreNumberedFromOneWhateverTheirKind) {
  EXPECT_EQ(QelScipSignalingStackNextDialogId_(server_->core()), 1u);
  EXPECT_EQ(Send({Command(QEL_SCIPCOMMAND_Subscribe, 5)}), std::vector<QelUint>{501});
  EXPECT_EQ(QelScipSignalingStackNextDialogId_(server_->core()), 3u);
}

TEST_P(ScipDispatch, InitiateWithoutCapabilitiesOnANewDialogIsRefusedAndLeavesNothing) {
  EXPECT_EQ(Send({Command(QEL_SCIPCOMMAND_SessionInitiate, 5)}), std::vector<QelUint>{407});
  EXPECT_EQ(QelScipSignalingStackGetDialogCount_(server_->core()), 0u);
}

TEST_P(ScipDispatch, RegisterIsAuthorizedByTheListenerOrNotImplemented) {
  // The identity is the commands' sender.
  EXPECT_EQ(Send({Command(QEL_SCIPCOMMAND_Register, 11)}), std::vector<QelUint>{200});
  EXPECT_EQ(events_.Count("authorize scip:raw@127.0.0.1 1"), 1u);
  EXPECT_EQ(QelScipSignalingStackGetDialogCount_(server_->core()), 1u);
  QelScipSignalingStackSetRegistrationListener(server_->core(), nullptr);
  EXPECT_EQ(Send({Command(QEL_SCIPCOMMAND_Register, 12)}), std::vector<QelUint>{501});
  EXPECT_EQ(QelScipSignalingStackGetDialogCount_(server_->core()), 1u);
}

TEST_P(ScipDispatch, CommandFromAnotherPeerDoesNotReachTheDialog) {
  ScipPeer other("other", transport_, &timers_, heap_);
  ASSERT_TRUE(other.ok());
  QelRemoteEntity* toOther = EntityOf(server_.get(), &other);
  ConnectionRecorder connectionEvents(&events_);
  client_->connection()->table->setListener(client_->connection(), &connectionEvents.base);
  ASSERT_TRUE(SetServer(client_.get(), server_.get(), "alice", "good"));
  ASSERT_EQ(client_->connection()->table->login(client_->connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
  ASSERT_TRUE(events_.WaitFor("login 0"));
  const QelUint clientDialog = client_->stack()->connection.dialog->dialog.localId;
  const QelUint serverDialog = QelScipDialogGetRemoteId(&client_->stack()->connection.dialog->dialog);
  QelRemoteEntity* fromOther = EntityOf(&other, server_.get());
  ASSERT_NE(fromOther, nullptr);
  EXPECT_EQ(Send({Command(QEL_SCIPCOMMAND_Unregister, clientDialog, serverDialog)}, 0, &other, fromOther),
            std::vector<QelUint>{404});
  QelRemoteEntityRelease(fromOther);
  QelRemoteEntityRelease(toOther);
  // The wrong sender's dialog identifier is refused too.
  EXPECT_EQ(Send({Command(QEL_SCIPCOMMAND_Unregister, clientDialog + 1, serverDialog)}), std::vector<QelUint>{404});
  EXPECT_EQ(events_.Count("unregistered alice-id"), 0u);
  EXPECT_EQ(client_->connection()->table->logout(client_->connection()), QEL_SIGNALINGCONNECTIONCALL_Started);
  ASSERT_TRUE(events_.WaitFor("unregistered alice-id"));
  ASSERT_TRUE(events_.WaitFor("logout 0"));
}

TEST_P(ScipDispatch, PacketsOfAnotherVersionAreDroppedWhole) {
  const std::string request =
      "<request transactionId=\"1\"><commands version=\"1\"><from>scip:raw@h</from><command>"
      "<dialogId xmlns=\"http://www.zoket.com/ns/QelProtocol.xsd\"><local>5</local></dialogId>"
      "<subscribe><resource>r</resource><package>p</package><duration>1</duration></subscribe>"
      "</command></commands></request>";
  QelRemoteEntity* toClient = toClient_;
  QelZoketProtocol* protocol = &server_->core()->protocol.zoket;
  for (const char* version : {"1", "2"}) {
    const std::string text = std::string("<packet xmlns=\"http://www.zoket.com/ns/QelScip.xsd\" srcUri=\"") +
                             client_->uri() + "\" dstUri=\"" + server_->uri() + "\" version=\"" + version + "\">" +
                             request + "</packet>";
    void* packet = QelScipProtocolParsePacket(protocol, text.c_str());
    ASSERT_NE(packet, nullptr);
    const QelUint before = QelScipSignalingStackNextDialogId_(server_->core());
    QelScipProtocolProcessMessage(protocol, toClient, packet);
    protocol->handler->destroyMessage(protocol, packet);
    // Only the packet of version 2 opened a (subscription) dialog.
    EXPECT_EQ(QelScipSignalingStackNextDialogId_(server_->core()) - before, std::string(version) == "2" ? 2u : 1u)
        << version;
  }
}

TEST_P(ScipDispatch, TheVuduStackRunsWithTheStackAndGetsTheFirstListenerAsTunnel) {
  EXPECT_EQ(events_.Count("vudu start"), 2u);
  EXPECT_EQ(events_.Count("vudu tunnel " + server_->uri()), 1u);
  QelSignalingStackHandle* handle = QelScipSignalingStackGetInterface(server_->stack());
  handle->table->setVuduField2(handle, nullptr);
  EXPECT_EQ(events_.Count("vudu field 2 with context"), 1u);
  EXPECT_EQ(events_.Count("vudu stop"), 0u);
  QelRemoteEntityRelease(toServer_);
  toServer_ = nullptr;
  client_->Vanish();
  EXPECT_GT(events_.Count("vudu stop"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Transports, ScipDispatch, ::testing::Values("UDP", "TCP", "TLS"));

TEST(ScipServerConnector, TerminateCodesByReason) {
  EXPECT_EQ(QelScipServerConnectorTerminateCode(0), 901u);
  EXPECT_EQ(QelScipServerConnectorTerminateCode(1), 902u);
  EXPECT_EQ(QelScipServerConnectorTerminateCode(2), 903u);
  EXPECT_EQ(QelScipServerConnectorTerminateCode(5), 900u);
}

}  // namespace
}  // namespace qel::test
