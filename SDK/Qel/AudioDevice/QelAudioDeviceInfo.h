// The record that describes one audio endpoint in the device lists: its
// friendly name, its description (the card or maker, "[Unknown]" when the
// system has none), its id (the PCM name, the endpoint's identity) and a kind
// that device objects take over unchanged (0 for listed endpoints).
#pragma once

#include "Os/QelString.h"
#include "Os/QelVector.h"

struct QelAudioDeviceInfo {
  QelString name;
  QelString description;
  QelString id;
  QelInt kind;
};

// Copies the strings (each copy keeps its source's allocator); null, nothing
// left, when a copy fails.
QelAudioDeviceInfo* QelAudioDeviceInfoConstruct(QelAudioDeviceInfo* info, const QelString* name,
                                                const QelString* description, const QelString* id, QelInt kind,
                                                QelAllocator* allocator);
QelAudioDeviceInfo* QelAudioDeviceInfoConstructCopy(QelAudioDeviceInfo* info, const QelAudioDeviceInfo* source);
QelAudioDeviceInfo* QelAudioDeviceInfoAssign(QelAudioDeviceInfo* info, const QelAudioDeviceInfo* source);
void QelAudioDeviceInfoDestruct(QelAudioDeviceInfo* info);

QEL_VECTOR_DECLARE(QelAudioDeviceInfo)
