// The session description: what a signalling technology (SCIP, Jingle, a
// room) hands the media engine as an offer or an answer, and what the media
// engine hands back. Sources are matched by their id, media lines by their
// media id; the merge operations keep the order their callers rely on.
#pragma once

#include "Media/QelMediaDescription.h"
#include "Model/QelSourceDescription.h"
#include "Os/QelStringVector.h"

struct QelSessionDescription {
  QelVector_QelSourceDescription sources;
  QelBool hasSources;                   // a description without a source list differs from one with an empty list
  QelVector_QelMediaDescription media;  // one per media line
  QelBool hasMedia;
  QelVector_QelString infos;  // free texts carried beside the capabilities
  QelBool hasInfos;
  QelInt bandwidth;  // bits per second
  QelInt index;      // -1 once translated; read by the description's users only
  QelBool focus;     // the sender acts as the conference focus
  QelBool complete;  // set by every translation into a description
  QelBool iceRestartSupported;
};

// Empty lists, no flag set but ICE restart supported. Cannot fail.
QelSessionDescription* QelSessionDescriptionConstruct(QelSessionDescription* description, QelAllocator* allocator);
// Copies the lists that are given and not empty and marks them present. Null
// without memory, nothing left allocated.
QelSessionDescription* QelSessionDescriptionConstructFromParts(QelSessionDescription* description,
                                                               const QelVector_QelSourceDescription* sources,
                                                               const QelVector_QelMediaDescription* media,
                                                               QelInt bandwidth, QelBool focus,
                                                               QelAllocator* allocator);
QelSessionDescription* QelSessionDescriptionConstructCopy(QelSessionDescription* description,
                                                          const QelSessionDescription* other);
// Null when a list could not be copied; the target may then be partly assigned.
QelSessionDescription* QelSessionDescriptionAssign(QelSessionDescription* description,
                                                   const QelSessionDescription* other);
void QelSessionDescriptionSwap(QelSessionDescription* description, QelSessionDescription* other);
void QelSessionDescriptionDestruct(QelSessionDescription* description);

// Merges a peer's announced changes: the update's sources (media) in its
// order, followed by the old ones it did not name.
QelBool QelSessionDescriptionUpdate(QelSessionDescription* description, const QelSessionDescription* update,
                                    QelAllocator* allocator);
// Appends the other's sources and media lines whose ids are missing; true
// when something was appended.
QelBool QelSessionDescriptionAddNew(QelSessionDescription* description, const QelSessionDescription* other);
// Removes the first source (media line) of each id the other names; true
// when something was removed.
QelBool QelSessionDescriptionRemove(QelSessionDescription* description, const QelSessionDescription* other);
// Takes over the new description's sources and media and reports which
// were added, removed and updated (by id) in the caller's lists.
QelBool QelSessionDescriptionReplace(QelSessionDescription* description, const QelSessionDescription* replacement,
                                     QelVector_QelSourceDescription* addedSources,
                                     QelVector_QelSourceDescription* removedSources,
                                     QelVector_QelSourceDescription* updatedSources,
                                     QelVector_QelMediaDescription* addedMedia,
                                     QelVector_QelMediaDescription* removedMedia,
                                     QelVector_QelMediaDescription* updatedMedia);
