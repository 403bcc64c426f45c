// How a client conference and the conference-control session of a
// signalling technology reach each other: the technology's counted session
// object (created through the user signalling interface for a call whose
// far end is a conference) with its operation table, and the 10-slot
// listener the conference hands it when it joins. Slot positions are fixed.
#pragma once

#include "Client/Conference/QelUserSignalingInterface.h"
#include "Client/Model/QelSourceDescription.h"
#include "Types/QelTypes.h"

struct QelMediaState;
struct QelRefCount;
struct QelShowParameters;
struct QelSourceDescription;
struct QelString;
struct QelVector_QelString;
struct QelConferenceSessionListener;

struct QelConferenceControlSessionFunctions {
  // 0: joins, keeping the listener until close.
  QelBool (*join)(QelConferenceControlSession* session, QelConferenceSessionListener* listener);
  // 1: leaves; the end comes through the listener's slot 1.
  QelBool (*leave)(QelConferenceControlSession* session);
  // 2: closes for good: the listener is forgotten and never raised again
  // once this returns.
  void (*close)(QelConferenceControlSession* session);
  // 3-5: a remote source shown (parameters may be null), shown
  // automatically, hidden.
  QelBool (*show)(QelConferenceControlSession* session, const QelSourceDescription* source,
                  const QelShowParameters* parameters);
  QelBool (*showAuto)(QelConferenceControlSession* session, const QelSourceDescription* source);
  QelBool (*hide)(QelConferenceControlSession* session, const QelSourceDescription* source);
  // 6, 7: requests the technology answers.
  QelBool (*requestWithResult)(QelConferenceControlSession* session, QelInt value);
  QelBool (*control)(QelConferenceControlSession* session, QelInt v1, QelInt v2, QelInt v3, QelInt v4, QelInt v5,
                     QelInt v6);
  // 8: who may be selected (see QelClientConferenceSetSelectionMode).
  void (*setSelectionMode)(QelConferenceControlSession* session, QelInt mode);
  // 9: a request without an answer.
  void (*request)(QelConferenceControlSession* session, QelInt value);
  // 10: participants added to and removed from the selection, by id.
  QelBool (*select)(QelConferenceControlSession* session, const QelVector_QelString* add,
                    const QelVector_QelString* remove);
  // 11: a chat message to one participant (null: everyone).
  QelBool (*sendMessage)(QelConferenceControlSession* session, QelInt kind, const QelString* recipient, QelInt value,
                         const char* text, QelSizeT length);
  // 12: unused by the conference objects.
  void (*reserved12)(QelConferenceControlSession* session);
  // 13: the session's mode.
  void (*setMode)(QelConferenceControlSession* session, QelInt mode);
  // 14: the local media state, whole or one changed value.
  void (*sendMediaState)(QelConferenceControlSession* session, const QelMediaState* state);
};

struct QelConferenceControlSession {
  QelRefCount* refCount;
  const QelConferenceControlSessionFunctions* functions;
};

// One participant as the conference reports it; the technology owns the
// texts and the source list.
struct QelConferenceMember {
  const char* id;
  const char* displayName;
  const QelVector_QelSourceDescription* sources;  // null: none
  QelBool isLocal;
  QelBool recording;
  QelBool hidden;
  QelBool selectable;
};

// Every slot receives the listener first.
struct QelConferenceSessionListenerFunctions {
  // 0: the join finished; `failed` when it did not succeed.
  void (*joinFinished)(QelConferenceSessionListener* listener, QelBool failed);
  // 1: the leave finished.
  void (*left)(QelConferenceSessionListener* listener, QelInt reason);
  // 2: the conference ended.
  void (*ended)(QelConferenceSessionListener* listener, QelInt reason);
  // 3: every participant, replacing what was known.
  void (*participants)(QelConferenceSessionListener* listener, const QelConferenceMember* members, QelSizeT count);
  // 4: participants added and updated (records) and removed (ids).
  void (*changes)(QelConferenceSessionListener* listener, const QelConferenceMember* added, QelSizeT addedCount,
                  const QelConferenceMember* updated, QelSizeT updatedCount, const QelString* removed,
                  QelSizeT removedCount);
  // 5: the conference's order of participants, by id.
  void (*order)(QelConferenceSessionListener* listener, const QelString* ids, QelUint count);
  void (*reserved6)(QelConferenceSessionListener* listener);
  void (*reserved7)(QelConferenceSessionListener* listener);
  // 8: a notice of the conference, four values passed on unread.
  void (*notice)(QelConferenceSessionListener* listener, QelInt v1, QelInt v2, QelInt v3, QelInt v4);
  void (*reserved9)(QelConferenceSessionListener* listener);
};

struct QelConferenceSessionListener {
  const QelConferenceSessionListenerFunctions* functions;
};

static_assert(sizeof(QelConferenceControlSessionFunctions) == 15 * sizeof(void (*)()));
static_assert(sizeof(QelConferenceSessionListenerFunctions) == 10 * sizeof(void (*)()));
