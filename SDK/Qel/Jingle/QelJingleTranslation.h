// A session description as the contents of a Jingle action and back: one
// content per media line (the first video line, then the first audio line),
// with its RTP description, SRTP keys, ICE-UDP transport and sources.
//
// Contents are numbered by position: the media id of a received content is
// its index in the action, and its name (peers say "audio", "video" or
// anything else, and expect it echoed) is kept in the names list under that
// index. Writing, a media line takes the name the list holds for its id,
// else its media type's name.
#pragma once

#include "Jingle/QelJingleCandidates.h"
#include "Os/QelStringVector.h"
#include "Session/QelSessionDescription.h"
#include "Xmpp/Bindings/QelJingle.h"

// The contents of a session description; null (the vector unconstructed)
// when it has no audio or video line and no sources. `contentNames` may be
// null.
QelVector_QelJingleContent* QelVector_QelJingleContentConstructFromGeneric(
    QelVector_QelJingleContent* contents, const QelSessionDescription* sessionDescription,
    const QelVector_QelString* contentNames, QelAllocator* allocator);
// The session description of a list of contents (null: no media, no
// sources); the content names are appended to `contentNames` when it is
// given. Candidates find their transport through the manager; tcp ones only
// with iceTcp. Null without memory.
QelSessionDescription* QelSessionDescriptionConstructFromJingle(QelSessionDescription* sessionDescription,
                                                                const QelVector_QelJingleContent* contents,
                                                                QelVector_QelString* contentNames,
                                                                QelTransportManager* transportManager, QelBool iceTcp,
                                                                QelAllocator* allocator);

// One content of a media line and the sources that go with it.
QelJingleContent* QelJingleContentConstructFromGeneric(QelJingleContent* content,
                                                       const QelMediaDescription* mediaDescription,
                                                       const QelVector_QelSourceDescription* sources, const char* name,
                                                       QelAllocator* allocator);
// A content carrying only sources, named after the media type.
QelJingleContent* QelJingleContentConstructFromSources(QelJingleContent* content, QelMediaType mediaType,
                                                       const QelVector_QelSourceDescription* sources,
                                                       QelAllocator* allocator);
// The media line of a content, under the given media id. Null when the
// content has neither payload types nor ICE credentials, or without memory.
QelMediaDescription* QelMediaDescriptionConstructFromJingle(QelMediaDescription* mediaDescription, QelInt mediaId,
                                                            const QelJingleContent* content,
                                                            QelTransportManager* transportManager, QelBool iceTcp,
                                                            QelAllocator* allocator);
// The candidates of a content's transport as the components of a media line
// of `mediaType` under `mediaId`, with the content's ICE credentials and keys
// when it carries them. Trickled candidates come in contents without a
// description, which the media line above needs. Null when the content has
// no transport, or without memory.
QelMediaDescription* QelMediaDescriptionConstructFromJingleTransport(QelMediaDescription* mediaDescription,
                                                                     QelInt mediaId, QelMediaType mediaType,
                                                                     const QelJingleContent* content,
                                                                     QelTransportManager* transportManager,
                                                                     QelBool iceTcp, QelAllocator* allocator);
