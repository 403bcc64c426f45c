// One outgoing media stream of the local endpoint in a room or call: a
// counted handle whose start registers it with the owner's media session
// (which makes its sender) under an id and SSRCs drawn from the owner, whose
// stop unregisters it, and which picks its codec from what the far end
// offers. The owner hears start, stop and changes through its local-source
// listener and keeps the running sources in its local description.
#pragma once

#include "Client/Conference/QelRoomSignalingInterface.h"
#include "Client/Model/QelSourceDescription.h"
#include "Client/ResourceManager/QelAudioSourceConstraints.h"
#include "Client/ResourceManager/QelVideoSourceConstraints.h"
#include "Media/QelMediaDescription.h"
#include "Media/QelMediaFrame.h"
#include "MediaSession/QelClientMediaSession.h"
#include "Os/QelMutex.h"

enum QelLocalSourceState : QelInt {
  QEL_LOCALSOURCESTATE_Starting = 0,
  QEL_LOCALSOURCESTATE_Started = 1,
  QEL_LOCALSOURCESTATE_Stopping = 2,
  QEL_LOCALSOURCESTATE_Stopped = 3,
};

// The capture and encode constraints of a source: `kind` tells which record
// holds them (0 video, 1 audio); the other one stays empty.
enum QelLocalSourceSettingsKind : QelInt {
  QEL_LOCALSOURCESETTINGS_Video = 0,
  QEL_LOCALSOURCESETTINGS_Audio = 1,
};
struct QelLocalSourceSettings {
  QelLocalSourceSettingsKind kind;
  QelVideoSourceConstraints video;
  QelAudioSourceConstraints audio;
};
// Audio constraints for the two audio source types, video ones otherwise;
// nothing set in either. Null without memory.
QelLocalSourceSettings* QelLocalSourceSettingsConstruct(QelLocalSourceSettings* settings, QelSourceType type,
                                                        QelAllocator* allocator);
void QelLocalSourceSettingsDestruct(QelLocalSourceSettings* settings);

struct QelLocalSourceImpl {
  QelMutex lock;  // guards the state, the sender and the description
  QelSourceDescription description;
  QelLocalSourceState state;
  QelClientMediaSession* mediaSession;
  QelClientSender* sender;  // while started; the session holds the reference
  QelLocalSourceListener* owner;
  void* deviceContext;
  QelLocalSourceSettings settings;
  QelAllocator* allocator;
};
QEL_SHAREDPTR_DECLARE(QelLocalSourceImpl)
QEL_VECTOR_DECLARE(QelLocalSource)

// Id "0" until started. Null without memory.
QelLocalSource* QelLocalSourceConstruct(QelLocalSource* source, QelSourceType type, const char* name,
                                        void* deviceContext, QelClientMediaSession* session,
                                        QelLocalSourceListener* owner, QelAllocator* allocator);

// Registration results of the session (0 registered, 1 no connection for
// the type, 2 id or SSRC clash, 3 no sender, 4 no memory); 4 also when the
// source is not stopped. Each start draws a new id and SSRCs from the owner.
QelInt QelLocalSourceStart(const QelLocalSource* source);
// What the session's sender-destroyed callback gives back: the copy of the
// handle a start registered.
void QelLocalSourceReleaseRegistration(void* registration);
// Only a started source stops; the owner is told after the unregistration.
void QelLocalSourceStop(const QelLocalSource* source);
QelLocalSourceState QelLocalSourceGetState(const QelLocalSource* source);

// The far end wants the source (it starts sending) or no longer does.
void QelLocalSourceShow_(const QelLocalSource* source, const void* showParameters);
QelBool QelLocalSourceHide_(const QelLocalSource* source);
QelClientSenderStatus QelLocalSourceSendFrame(const QelLocalSource* source, const QelSharedPtr_QelMediaFrame* frame);
// Chooses the codec from the far end's line of the source's media type:
// that media type only, no "ulpfec" or "rtx"; the owner picks among them
// (an answer past the end takes the first). Without a usable codec the
// encoder stops until a later negotiation succeeds.
void QelLocalSourceNegotiateCodec(const QelLocalSource* source, const QelVector_QelMediaDescription* remote);
QelBool QelLocalSourceSelectCodec(const QelLocalSource* source, const QelMediaCodec* codec, QelUint payloadType);
// "List of <type> codecs received: " and, per offered format, "pt/name"
// (for interactive audio also "/channels/rateHz", and for red " b:" with
// the payload types it combines) followed by ", ". The log line of a
// negotiation, written only when the codec-negotiation category records
// information.
QelBool QelLocalSourceFormatOfferedCodecs(QelSourceType type, const QelMediaDescription* offered, QelString* text);
void QelLocalSourceLogOfferedCodecs(QelSourceType type, const QelMediaDescription* offered);
// Tells the owner that settings, name or properties changed.
void QelLocalSourceNotifyChanged(const QelLocalSource* source);

const char* QelLocalSourceGetId(const QelLocalSource* source);
const char* QelLocalSourceGetName(const QelLocalSource* source);
QelSourceType QelLocalSourceGetType(const QelLocalSource* source);
QelUint QelLocalSourceGetPrimarySsrc(const QelLocalSource* source);
void* QelLocalSourceGetDeviceContext(const QelLocalSource* source);
QelBool QelLocalSourceSetName(const QelLocalSource* source, const char* name);
// Appends a copy of the description, under the source's lock.
QelBool QelLocalSourceAppendDescription(const QelLocalSource* source, QelVector_QelSourceDescription* descriptions);
// The sender's counters and rates; false when the source is not started.
QelBool QelLocalSourceGetStats(const QelLocalSource* source, QelClientSenderStatistics* statistics);
// The running source's sender; each answers false, null or nothing when
// the source is not started. The sender and the encoder come counted: give
// them back with QelClientSenderRelease and QelLocalSourceReleaseEncoder.
QelClientSender* QelLocalSourceGetSender(const QelLocalSource* source);
QelBool QelLocalSourceIsFecEnabled(const QelLocalSource* source);
QelBool QelLocalSourceSetFecEnabled(const QelLocalSource* source, QelBool enabled);
QelCodecPlugInInstance* QelLocalSourceGetEncoder(const QelLocalSource* source);
void QelLocalSourceReleaseEncoder(QelCodecPlugInInstance* encoder);
// False also when the sender has no encoder yet.
QelBool QelLocalSourceRequestIntraFrame(const QelLocalSource* source);
// Moves the sender between the interactive and non-interactive shares of
// the session's bandwidth.
QelBool QelLocalSourceSetInteractive(const QelLocalSource* source, QelBool interactive);
// Copies of the settings under the source's lock (`settings` constructed);
// setting copies only the record its kind names. False without memory.
QelBool QelLocalSourceGetSettings(const QelLocalSource* source, QelLocalSourceSettings* settings);
QelBool QelLocalSourceSetSettings(const QelLocalSource* source, const QelLocalSourceSettings* settings);
// The video constraints under the source's current id, for the owner's
// resource manager (`constraints` constructed); false for audio settings.
QelBool QelLocalSourceGetVideoConstraints(const QelLocalSource* source, QelVideoSourceConstraints* constraints);
// Whether the source's id is `id`.
QelBool QelLocalSourceHasId(const QelLocalSource* source, const QelString* id);

// An owner's list of running sources, under the owner's lock: the source
// with that id as a counted copy (false when none), and the entry of that
// source object taken out (its handle moved to `removed`, empty when none).
QelBool QelLocalSourceVectorFind(const QelVector_QelLocalSource* sources, const QelString* id, QelLocalSource* source);
void QelLocalSourceVectorTake(QelVector_QelLocalSource* sources, const QelLocalSource* source, QelLocalSource* removed);
