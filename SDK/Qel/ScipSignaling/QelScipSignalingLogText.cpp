// The SCIP stack's records of the commands and replies it sends and receives.
#include "Os/QelLog.h"
#include "Scip/QelScipResultCodes.h"
#include "ScipSignaling/Private/QelScipSignalingLog.h"
#include "ScipSignaling/QelScipSignalingCore.h"

namespace {

using qel::scip::SignalingCategory;

}  // namespace

const char* QelScipCommandKindName(QelUint kind) { return QelScipCommandContentChoiceToCStr(kind); }

QelBool QelScipSignalingStackGetLocalUriOf_(QelRemoteEntity* entity, QelString* uri) {
  qel::MutexLock lock(&entity->lock);
  return QelStringAssign(uri, &entity->localUri) != nullptr;
}

void QelScipSignalingStackLogCommands_(const QelScipCommands* commands, const char* direction, QelUint number) {
  const QelScipCommandsContent* content = QelScipCommandsGetContent(commands);
  const QelVector_QelScipCommand* list = content != nullptr ? QelScipCommandsContentGetCommand(content) : nullptr;
  if (list == nullptr) return;
  for (const QelScipCommand* command = list->begin; command != list->end; ++command) {
    const QelScipCommandContent* choice = QelScipCommandGetContent(command);
    QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "%s Request %u <%s>", direction, number,
            QelScipCommandKindName(choice != nullptr ? QelScipCommandContentGetKind(choice) : 0));
  }
}

void QelScipSignalingStackLogReplies_(const QelScipResponse* response, const char* direction, QelUint number,
                                      QelUint commandKind) {
  const QelScipResponseContent* content = QelScipResponseGetContent(response);
  const QelScipReplies* replies = content != nullptr ? QelScipResponseContentGetReplies(content) : nullptr;
  const QelScipRepliesContent* repliesContent = replies != nullptr ? QelScipRepliesGetContent(replies) : nullptr;
  const QelScipRepliesContentChoice* choice =
      repliesContent != nullptr ? QelScipRepliesContentGetChoice(repliesContent) : nullptr;
  if (choice == nullptr) return;
  if (const QelVector_QelScipReply* list = QelScipRepliesContentChoiceGetReply(choice); list != nullptr) {
    for (const QelScipReply* reply = list->begin; reply != list->end; ++reply) {
      const QelUint code = *QelScipReplyAttrsGetResult(QelScipReplyGetAttributes(reply));
      QEL_LOG(code >= 200 && code < 300 ? QEL_LOGLEVEL_Info : QEL_LOGLEVEL_Error, SignalingCategory(),
              "%s Response %u <%s>: %s", direction, number, QelScipCommandKindName(commandKind),
              QelScipResultCodeGetText(code));
    }
    return;
  }
  if (const QelProtocolVersionMismatch* mismatch = QelScipRepliesContentChoiceGetVersionMismatch(choice);
      mismatch != nullptr) {
    const QelString* from = QelScipRepliesContentGetFrom(repliesContent);
    const QelUint* version =
        QelProtocolVersionMismatchAttributesGetCurrentVersion(QelProtocolVersionMismatchGetAttributes(mismatch));
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Version mismatch: Local = %u, %s = %u", QEL_SCIP_COMMANDS_VERSION,
            from != nullptr ? QelStringCStr(from) : "", version != nullptr ? *version : 0);
  }
}
