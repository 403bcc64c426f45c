// The conference objects' media table filled by a real media session: remote
// sources register with the session, which makes their receivers and names
// them after the participant; the session gives each registration back
// through its receiver-destroyed callback, which the owner routes to
// QelConferenceSessionMediaReceiverDestroyed.
#pragma once

#include "Client/Conference/QelConferenceMedia.h"

struct QelClientMediaSession;

struct QelConferenceSessionMedia {
  QelConferenceMedia media;  // first: the table's users receive this address
  QelClientMediaSession* session;
};

QelConferenceMedia* QelConferenceSessionMediaConstruct(QelConferenceSessionMedia* media,
                                                       QelClientMediaSession* session);

// The session's receiver-destroyed callback for receivers registered here:
// gives the source's registration back.
void QelConferenceSessionMediaReceiverDestroyed(QelClientMediaSession* session, void* receiverUserData, void* userData);
