// A media source (camera, microphone, shared window or screen) described
// independently of the signalling that announces it: identifier, name, type,
// the SSRCs of its RTP streams, free name/value parameters, the remote
// control it accepts and whether it is dynamic.
#pragma once

#include "Model/QelSourceRemoteControl.h"
#include "Os/QelStringPair.h"
#include "Os/QelVector.h"
#include "Utils/QelSourceType.h"

// One SSRC entry; owns nothing.
struct QelSourceSsrc {
  QelUint ssrc;            // the primary SSRC
  QelUint secondarySsrc;   // meaningful only with hasSecondarySsrc
  QelUint16 ssrcMapValue;  // the SSRC-map value of the payload; only with hasSsrcMapValue
  QelBool hasSecondarySsrc;
  QelBool hasSsrcMapValue;
};

// ssrc set, every other member zero.
QelSourceSsrc* QelSourceSsrcConstruct(QelSourceSsrc* entry, QelUint ssrc);
QelSourceSsrc* QelSourceSsrcConstructCopy(QelSourceSsrc* entry, const QelSourceSsrc* other);
QelSourceSsrc* QelSourceSsrcAssign(QelSourceSsrc* entry, const QelSourceSsrc* other);
void QelSourceSsrcDestruct(QelSourceSsrc* entry);
// Flagged members compare only when flagged.
QelBool QelSourceSsrcEqual(const QelSourceSsrc* a, const QelSourceSsrc* b);

QEL_VECTOR_DECLARE_PLAIN(QelSourceSsrc)

struct QelSourceDescription {
  QelString id;  // "0" for a local source until its SSRC is known, then "%u" of it
  QelString name;
  QelSourceType type;
  QelString signal;  // optional signalling text; empty when absent
  QelSourceRemoteControl remoteControl;
  QelVector_QelPair_QelString__QelString parameters;  // names unique, in insertion order
  QelVector_QelSourceSsrc ssrcs;                      // the first entry is the primary one
  QelBool dynamic;
  QelAllocator* allocator;
};

// Empty name, signal, remote control and parameters; one SSRC entry with ssrc
// 0 (none when it cannot be appended); dynamic.
QelSourceDescription* QelSourceDescriptionConstruct(QelSourceDescription* description, QelSourceType type,
                                                    const QelString* id, QelAllocator* allocator);
QelSourceDescription* QelSourceDescriptionConstructCopy(QelSourceDescription* description,
                                                        const QelSourceDescription* other);
// Keeps the destination's allocator; null at the first member that fails.
QelSourceDescription* QelSourceDescriptionAssign(QelSourceDescription* description, const QelSourceDescription* other);
void QelSourceDescriptionDestruct(QelSourceDescription* description);
// Swaps every member but the allocators.
QelBool QelSourceDescriptionSwap(QelSourceDescription* description, QelSourceDescription* other);
QelBool QelSourceDescriptionEqual(const QelSourceDescription* a, const QelSourceDescription* b);

// Assigns the value of the first pair of that name, else appends a copy.
QelBool QelSourceDescriptionSetParameter(QelSourceDescription* description, const QelPair_QelString__QelString* pair);
// Appends an entry when there is none, else overwrites the first entry's ssrc.
void QelSourceDescriptionSetPrimarySsrc(QelSourceDescription* description, QelUint ssrc);
// Sets the first entry's secondary SSRC; false when there is no entry.
QelBool QelSourceDescriptionSetSecondarySsrc(QelSourceDescription* description, QelUint ssrc);
QelBool QelSourceDescriptionSetName(QelSourceDescription* description, const QelString* name);
QelBool QelSourceDescriptionSetNameCStr(QelSourceDescription* description, const char* name);
QelBool QelSourceDescriptionSetSignal(QelSourceDescription* description, const QelString* signal);
QelBool QelSourceDescriptionSetSignalCStr(QelSourceDescription* description, const char* signal);
QelBool QelSourceDescriptionSetParameters(QelSourceDescription* description,
                                          const QelVector_QelPair_QelString__QelString* parameters);
// Null clears the block's name only (the parameters stay).
QelBool QelSourceDescriptionSetRemoteControl(QelSourceDescription* description, const QelSourceRemoteControl* control);
void QelSourceDescriptionSetDynamic(QelSourceDescription* description, QelBool dynamic);

QEL_VECTOR_DECLARE(QelSourceDescription)

// Compares two lists by id. With first only: onlyInFirst gets first sorted
// by id (false on duplicate ids). With both: descriptions only in first go
// to onlyInFirst, only in second to onlyInSecond, and the first's version of
// every id in both whose versions differ to changed; false, outputs
// untouched, when first holds duplicate ids. With second only: onlyInSecond
// gets second as it is. Appends that cannot be allocated are missing.
QelBool QelSourceDescriptionsCompare(const QelVector_QelSourceDescription* first,
                                     const QelVector_QelSourceDescription* second,
                                     QelVector_QelSourceDescription* onlyInFirst,
                                     QelVector_QelSourceDescription* changed,
                                     QelVector_QelSourceDescription* onlyInSecond);
