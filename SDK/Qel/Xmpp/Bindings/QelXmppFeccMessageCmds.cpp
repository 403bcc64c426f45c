#include "Xmpp/Bindings/QelXmppFeccMessageCmds.h"

const QelXmppFeccCommands* QelXmppFeccMessageGetCmds(const QelXmppFeccMessage* message) {
  const QelXmppFeccMessageContent* content = QelXmppFeccMessageGetContent(message);
  return content != nullptr ? QelXmppFeccMessageContentGetCmds(content) : nullptr;
}
