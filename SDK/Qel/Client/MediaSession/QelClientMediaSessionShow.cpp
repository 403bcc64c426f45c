#include "MediaSession/QelClientMediaSessionShow.h"

#include "Client/ResourceManager/QelResourceManagerSources.h"
#include "MediaSession/Private/QelClientMediaSessionInternal.h"
#include "Os/QelLog.h"

namespace {

// A wire kind's group and the word within it.
struct ShowKindPlace {
  QelInt kind;
  QelUint group;
  QelUint word;  // index into the parameters' words
};

// In mask order; a two-word group's kinds follow each other.
constexpr ShowKindPlace kShowKinds[] = {
    {2, 0, 0}, {3, 1, 1}, {4, 1, 2},  {5, 2, 3},  {6, 3, 4},   {7, 4, 5},
    {8, 5, 6}, {9, 5, 7}, {10, 6, 8}, {11, 7, 9}, {12, 8, 10},
};

constexpr QelInt kShowEnableKind = 1;

bool ShowTwoWordGroup(QelUint group) { return group == 1 || group == 5; }

QelUint ShowPrimary(const QelSourceDescription* source) {
  return source->ssrcs.begin != source->ssrcs.end ? source->ssrcs.begin->ssrc : 0;
}

// Sends the items for the receiver's primary SSRC on its connection.
bool ShowSend(QelClientReceiver* receiver, const QelVector_QelRtcpShowParameter* items) {
  QelMediaConnection connection;
  {
    qel::MutexLock lock(&receiver->lock);
    QelMediaConnectionConstructCopy(&connection, &receiver->connection);
  }
  const bool sent = connection.impl != nullptr &&
                    QelMediaConnectionSendShow(&connection, ShowPrimary(&receiver->sourceDescription), items);
  QelMediaConnectionDestruct(&connection);
  return sent;
}

// A show (with its parameters) or hide request for a source this end receives.
bool ShowRequest(QelClientMediaSession* session, const QelString* sourceId,
                 const QelLocalSourceShowParameters* parameters, bool show) {
  QelClientReceiver* receiver = qel::client::MediaSessionFindReceiver(session, sourceId);
  if (receiver == nullptr) return true;
  QelVector_QelRtcpShowParameter items;
  QelVector_QelRtcpShowParameterConstructDefault(&items, session->allocator);
  const QelRtcpShowParameter disable = {kShowEnableKind, 0};
  const bool built = show ? QelClientMediaSessionEncodeShowItems(parameters, &items)
                          : QelVector_QelRtcpShowParameterPushBack(&items, &disable);
  const bool sent = built && ShowSend(receiver, &items);
  const char* what = show ? "show" : "hide";
  if (sent) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Debug, "Sending %s source to remote source: %s successful", what,
                         QelStringCStr(sourceId));
  } else {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error, "Sending %s to remote source %s failed", what, QelStringCStr(sourceId));
  }
  QelVector_QelRtcpShowParameterDestruct(&items);
  QelClientReceiverRelease(receiver);
  return sent;
}

}  // namespace

QelBool QelClientMediaSessionEncodeShowItems(const QelLocalSourceShowParameters* parameters,
                                             QelVector_QelRtcpShowParameter* items) {
  for (const ShowKindPlace& place : kShowKinds) {
    if (parameters == nullptr || (parameters->mask & (1u << place.group)) == 0) continue;
    const QelRtcpShowParameter item = {place.kind, parameters->words[place.word]};
    if (!QelVector_QelRtcpShowParameterPushBack(items, &item)) return false;
  }
  const QelRtcpShowParameter enable = {kShowEnableKind, 1};
  return QelVector_QelRtcpShowParameterPushBack(items, &enable);
}

QelBool QelClientMediaSessionDecodeShowItems(const QelVector_QelRtcpShowParameter* items,
                                             QelLocalSourceShowParameters* parameters, QelBool* enable) {
  *parameters = QelLocalSourceShowParameters{};
  bool enableSeen = false;
  QelUint halves = 0;  // bit per word of the two-word groups seen so far
  for (const QelRtcpShowParameter* item = items->begin; item != items->end; ++item) {
    if (item->type == kShowEnableKind) {
      enableSeen = true;
      *enable = item->value != 0;
      continue;
    }
    for (const ShowKindPlace& place : kShowKinds) {
      if (place.kind != item->type) continue;
      parameters->words[place.word] = static_cast<QelUint>(item->value);
      if (!ShowTwoWordGroup(place.group)) {
        parameters->mask |= 1u << place.group;
        break;
      }
      halves |= 1u << place.word;
      const QelUint first = place.group == 1 ? 1 : 6;
      if ((halves & (3u << first)) == (3u << first)) parameters->mask |= 1u << place.group;
      break;
    }
  }
  return enableSeen;
}

QelBool QelClientMediaSessionShowSource(QelClientMediaSession* session, const QelString* sourceId,
                                        const QelLocalSourceShowParameters* parameters) {
  return ShowRequest(session, sourceId, parameters, true);
}

QelBool QelClientMediaSessionHideSource(QelClientMediaSession* session, const QelString* sourceId) {
  return ShowRequest(session, sourceId, nullptr, false);
}

QelBool QelClientMediaSessionProcessShowHideLocalSource(QelClientMediaSession* session, const QelString* sourceId,
                                                        QelUint, const QelRtcpPsfbAfbShow* message) {
  QelLocalSourceShowParameters parameters;
  QelBool enable = false;
  if (!QelClientMediaSessionDecodeShowItems(&message->parameters, &parameters, &enable)) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error, "Enable not present in the show parameters");
    return false;
  }
  if (enable) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Debug, "Processing show source from peer");
    QelClientMediaSessionListenersNotifySourceShow(&session->listeners, session, sourceId, &parameters);
    QelResourceManagerSetSourceShow(&session->resourceManager, sourceId, &parameters);
  } else {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Debug, "Processing hide source from peer");
    QelClientMediaSessionListenersNotifySourceHide(&session->listeners, session, sourceId);
  }
  return true;
}

void QelClientMediaSessionApplySourceShow(QelClientMediaSession* session, const QelString* sourceId,
                                          const QelLocalSourceShowParameters* parameters) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return;
  {
    qel::MutexLock lock(&sender->lock);
    sender->show = *parameters;
    sender->serverParams = &sender->show;
  }
  qel::client::MediaSessionWithEncoder(sender, 0, [sender](QelCodecPlugInInstance* encoder) {
    encoder->functions.encoder->setServerParams(encoder, &sender->show);
    return 0;
  });
  QelClientSenderRelease(sender);
}
