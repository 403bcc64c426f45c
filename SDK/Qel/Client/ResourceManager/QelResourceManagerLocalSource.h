// The manager's record of one local video source: its id, the show
// parameters last received for it, its encoder and where that encoder stands.
#pragma once

#include "CodecPlugIn/QelCodecPlugInInstance.h"
#include "Os/QelString.h"

constexpr QelSizeT QEL_SHOW_PARAMETER_WORDS = 13;
// Presence bits of the show parameters the manager reads.
constexpr QelUint QEL_SHOW_PREFERENCE_BIT = 0;
constexpr QelUint QEL_SHOW_TRADEOFF_BIT = 9;

// A presence mask and eleven groups of words; the second and sixth groups
// hold two words, the others one.
struct QelLocalSourceShowParameters {
  QelUint mask;
  QelUint words[QEL_SHOW_PARAMETER_WORDS];
};

// Masks equal and every present group equal.
QelBool QelLocalSourceShowParametersEqual(const QelLocalSourceShowParameters* a, const QelLocalSourceShowParameters* b);
// The first word of a group.
QelUint QelLocalSourceShowParametersGetWord(const QelLocalSourceShowParameters* show, QelUint group);

enum QelResourceManagerEncoderState : QelInt {
  QEL_ENCODERSTATE_None = 0,
  QEL_ENCODERSTATE_Configured = 1,
  QEL_ENCODERSTATE_Lost = 2,  // the next creation is reported as a change
};

struct QelResourceManagerLocalSource {
  QelString sourceId;
  QelLocalSourceShowParameters show;
  QelCodecPlugInInstance* encoder;  // null until the encoder exists
  QelBool paceSetUp;
  QelInt encoderState;  // QelResourceManagerEncoderState
  QelUint reference;    // the room's word for the source; comes back as the encoder tag
};

// A record with the id and the reference, everything else zero.
QelResourceManagerLocalSource* QelResourceManagerLocalSourceConstruct(QelResourceManagerLocalSource* source,
                                                                      const QelString* sourceId, QelUint reference);
QelResourceManagerLocalSource* QelResourceManagerLocalSourceConstructCopy(QelResourceManagerLocalSource* source,
                                                                          const QelResourceManagerLocalSource* other);
void QelResourceManagerLocalSourceDestruct(QelResourceManagerLocalSource* source);
