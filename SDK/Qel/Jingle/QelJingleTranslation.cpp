#include "Jingle/QelJingleTranslation.h"

#include "Jingle/QelJingleCrypto.h"
#include "Jingle/QelJinglePayloadTypes.h"
#include "Jingle/QelJingleSources.h"
#include "Os/QelCStr.h"

#include <string>

namespace {

// The bandwidth a Jingle peer is assumed to take: it names none.
constexpr QelInt kJingleTranslationBandwidth = 100000000;

const char* JingleTranslationText(const QelString* text) { return text != nullptr ? QelStringCStr(text) : ""; }

const QelMediaComponent* JingleTranslationComponent(const QelMediaDescription* media, QelMediaComponentKind kind) {
  for (const QelMediaComponent* component = media->components.begin; component != media->components.end; ++component) {
    if (component->kind == kind) return component;
  }
  return nullptr;
}

// Builds one element per entry and sets the list through `set`.
template <class List, class Element, class Entry, class Build, class Push, class Destroy, class ListDestroy, class Set>
bool JingleTranslationSetList(const Entry* first, const Entry* last, Build build, Push push, Destroy destroy,
                              ListDestroy listDestroy, Set set, List* list) {
  bool built = true;
  for (const Entry* entry = first; built && entry != last; ++entry) {
    Element element;
    if (!build(&element, entry)) continue;
    built = push(list, &element);
    destroy(&element);
  }
  built = built && set(list);
  listDestroy(list);
  return built;
}

bool JingleTranslationSetSources(QelJingleRtpDescription* description, const QelVector_QelSourceDescription* sources,
                                 QelAllocator* allocator) {
  if (sources == nullptr || sources->begin == sources->end) return true;
  QelVector_QelJingleSource list;
  QelVector_QelJingleSourceConstructDefault(&list, allocator);
  return JingleTranslationSetList<QelVector_QelJingleSource, QelJingleSource>(
      sources->begin, sources->end,
      [&](QelJingleSource* source, const QelSourceDescription* entry) {
        return QelJingleSourceConstructFromGeneric(source, entry, allocator) != nullptr;
      },
      QelVector_QelJingleSourcePushBack, QelJingleSourceDestruct, QelVector_QelJingleSourceDestruct,
      [&](QelVector_QelJingleSource* built) { return QelJingleRtpDescriptionSetSource(description, built) != nullptr; },
      &list);
}

bool JingleTranslationSetFeedback(QelJingleRtpDescription* description, const QelMediaDescription* media,
                                  QelAllocator* allocator) {
  if (!media->feedbackPresent) return true;
  QelVector_QelJingleRtpFeedbackRtcpFb list;
  QelVector_QelJingleRtpFeedbackRtcpFbConstructDefault(&list, allocator);
  return JingleTranslationSetList<QelVector_QelJingleRtpFeedbackRtcpFb, QelJingleRtpFeedbackRtcpFb>(
      media->feedback.begin, media->feedback.end,
      [&](QelJingleRtpFeedbackRtcpFb* feedback, const QelMediaFeedback* entry) {
        return QelJingleRtpFeedbackRtcpFbConstructFromGeneric(feedback, entry, allocator) != nullptr;
      },
      QelVector_QelJingleRtpFeedbackRtcpFbPushBack, QelJingleRtpFeedbackRtcpFbDestruct,
      QelVector_QelJingleRtpFeedbackRtcpFbDestruct,
      [&](QelVector_QelJingleRtpFeedbackRtcpFb* built) {
        return QelJingleRtpDescriptionSetRtcpFb(description, built) != nullptr;
      },
      &list);
}

bool JingleTranslationSetHdrext(QelJingleRtpDescription* description, const QelMediaDescription* media,
                                QelAllocator* allocator) {
  if (!media->extensionHeadersPresent) return true;
  QelVector_QelJingleRtpHdrExtRtpHdrext list;
  QelVector_QelJingleRtpHdrExtRtpHdrextConstructDefault(&list, allocator);
  return JingleTranslationSetList<QelVector_QelJingleRtpHdrExtRtpHdrext, QelJingleRtpHdrExtRtpHdrext>(
      media->extensionHeaders.begin, media->extensionHeaders.end,
      [&](QelJingleRtpHdrExtRtpHdrext* hdrext, const QelMediaExtensionHeader* entry) {
        return QelJingleRtpHdrExtRtpHdrextConstructFromGeneric(hdrext, entry, allocator) != nullptr;
      },
      QelVector_QelJingleRtpHdrExtRtpHdrextPushBack, QelJingleRtpHdrExtRtpHdrextDestruct,
      QelVector_QelJingleRtpHdrExtRtpHdrextDestruct,
      [&](QelVector_QelJingleRtpHdrExtRtpHdrext* built) {
        return QelJingleRtpDescriptionSetRtpHdrext(description, built) != nullptr;
      },
      &list);
}

bool JingleTranslationSetPayloadTypes(QelJingleRtpDescription* description, const QelMediaDescription* media,
                                      QelAllocator* allocator) {
  QelVector_QelJingleRtpPayloadElementType list;
  QelVector_QelJingleRtpPayloadElementTypeConstructDefault(&list, allocator);
  const bool built = QelVector_QelJingleRtpPayloadElementTypeConstructFromGeneric(
                         &media->payloadFormats, &list, &media->codecByPayloadType, allocator) &&
                     QelJingleRtpDescriptionSetPayloadType(description, &list) != nullptr;
  QelVector_QelJingleRtpPayloadElementTypeDestruct(&list);
  return built;
}

bool JingleTranslationSetEncryption(QelJingleRtpDescription* description, const QelMediaDescription* media,
                                    QelAllocator* allocator) {
  if (media->srtp == nullptr) return true;
  QelJingleRtpEncryptionElementType encryption;
  if (QelJingleRtpEncryptionElementTypeConstructFromGeneric(
          &encryption, &media->srtp->keys, JingleTranslationComponent(media, QEL_MEDIACOMPONENTKIND_Rtp),
          JingleTranslationComponent(media, QEL_MEDIACOMPONENTKIND_Rtcp), allocator) == nullptr)
    return false;
  const bool set = QelJingleRtpDescriptionSetEncryption(description, &encryption) != nullptr;
  QelJingleRtpEncryptionElementTypeDestruct(&encryption);
  return set;
}

bool JingleTranslationSetCandidates(QelJingleTransport* transport, const QelMediaDescription* media,
                                    QelAllocator* allocator) {
  QelVector_QelJingleCandidate list;
  QelVector_QelJingleCandidateConstructDefault(&list, allocator);
  bool built = true;
  for (const QelMediaComponent* component = media->components.begin; built && component != media->components.end;
       ++component) {
    for (const QelTransportAddress* address = component->addresses.begin; built && address != component->addresses.end;
         ++address) {
      QelJingleCandidate candidate;
      if (!QelJingleCandidateConstructFromGeneric(&candidate, component->kind, address, allocator)) continue;
      built = QelVector_QelJingleCandidatePushBack(&list, &candidate);
      QelJingleCandidateDestruct(&candidate);
    }
  }
  QelJingleTransportCdt cdt;
  QelJingleTransportChoice choice;
  built = built && QelJingleTransportCdtConstruct(&cdt, &list, allocator) != nullptr;
  if (built) {
    built = QelJingleTransportChoiceConstructCdt(&choice, &cdt, allocator) != nullptr;
    if (built) {
      built = QelJingleTransportSetChoice(transport, &choice) != nullptr;
      QelJingleTransportChoiceDestruct(&choice);
    }
    QelJingleTransportCdtDestruct(&cdt);
  }
  QelVector_QelJingleCandidateDestruct(&list);
  return built;
}

QelJingleTransport* JingleTranslationTransport(QelJingleTransport* transport, const QelMediaDescription* media,
                                               QelAllocator* allocator) {
  if (QelJingleTransportConstructDefault(transport, allocator) == nullptr) return nullptr;
  const bool built =
      (!media->iceUfragPresent || QelJingleTransportSetUfrag(transport, &media->iceUfrag) != nullptr) &&
      (!media->icePasswordPresent || QelJingleTransportSetPwd(transport, &media->icePassword) != nullptr) &&
      QelJingleTransportSetUsertcpmux(transport, media->rtcpMux != 0) != nullptr &&
      JingleTranslationSetCandidates(transport, media, allocator);
  if (built) return transport;
  QelJingleTransportDestruct(transport);
  return nullptr;
}

QelJingleContent* JingleTranslationContent(QelJingleContent* content, QelJingleRtpDescription* description,
                                           QelJingleTransport* transport, const char* name, QelAllocator* allocator) {
  QelString text;
  if (QelStringConstructCStr(&text, name, allocator) == nullptr) return nullptr;
  QelJingleContent* built = QelJingleContentConstructWithDescriptionTransportCreatorName(
      content, description, transport, QEL_JINGLECONTENTATTRSCREATOR_initiator, &text, allocator);
  QelStringDestruct(&text);
  return built;
}

bool JingleTranslationIsAudioSource(const QelSourceDescription* source) {
  return source->type == QEL_SOURCETYPE_InteractiveAudio || source->type == QEL_SOURCETYPE_NoninteractiveAudio;
}

bool JingleTranslationAppend(QelVector_QelJingleContent* contents, QelJingleContent* content) {
  const bool appended = QelVector_QelJingleContentPushBack(contents, content);
  QelJingleContentDestruct(content);
  return appended;
}

const char* JingleTranslationName(const QelVector_QelString* names, const QelMediaDescription* media) {
  if (names != nullptr && media->id >= 0 && static_cast<QelSizeT>(media->id) < QelVector_QelStringSize(names) &&
      QelStringLength(&names->begin[media->id]) != 0)
    return QelStringCStr(&names->begin[media->id]);
  return QelMediaTypeToString(media->mediaType);
}

// The media kind of a description's media attribute: 0 audio to 4 text,
// anything else video.
QelMediaType JingleTranslationMediaKind(const char* media) {
  constexpr const char* kKinds[] = {"audio", "video", "application", "message", "text"};
  for (QelUint kind = 0; kind < 5; ++kind) {
    if (QelCStrCompareNoCase(media, kKinds[kind]) == 0) return static_cast<QelMediaType>(kind);
  }
  return QEL_MEDIATYPE_Video;
}

// Candidates of component 1 feed RTP (and RTCP when multiplexed), those of
// component 2 RTCP; the components exist only when a candidate needs them.
bool JingleTranslationComponents(QelMediaDescription* media, const QelJingleTransport* transport,
                                 const QelJingleRtpDescriptionSequence* sequence, QelTransportManager* transportManager,
                                 QelBool iceTcp, QelAllocator* allocator) {
  const QelJingleTransportSequence* transportSequence = QelJingleTransportGetSequence(transport);
  const QelJingleTransportChoice* choice =
      transportSequence != nullptr ? QelJingleTransportSequenceGetChoice(transportSequence) : nullptr;
  const QelJingleTransportCdt* cdt = choice != nullptr ? QelJingleTransportChoiceGetCdt(choice) : nullptr;
  const QelVector_QelJingleCandidate* candidates = cdt != nullptr ? QelJingleTransportCdtGetCandidate(cdt) : nullptr;
  if (candidates == nullptr) return true;
  QelVector_QelJingleCandidate rtpList;
  QelVector_QelJingleCandidate rtcpList;
  QelVector_QelJingleCandidateConstructDefault(&rtpList, allocator);
  QelVector_QelJingleCandidateConstructDefault(&rtcpList, allocator);
  bool hasRtp = false;
  bool hasRtcp = false;
  bool built = true;
  for (const QelJingleCandidate* candidate = candidates->begin; built && candidate != candidates->end; ++candidate) {
    const QelJingleCandidateAttrs* attrs = QelJingleCandidateGetAttrs(candidate);
    const QelUint8* component = attrs != nullptr ? QelJingleCandidateAttrsGetComponent(attrs) : nullptr;
    if (component != nullptr && *component == 1) {
      hasRtp = true;
      hasRtcp = hasRtcp || media->rtcpMux;
      built = QelVector_QelJingleCandidatePushBack(&rtpList, candidate) &&
              (!media->rtcpMux || QelVector_QelJingleCandidatePushBack(&rtcpList, candidate));
    } else if (component != nullptr && *component == 2) {
      hasRtcp = true;
      built = QelVector_QelJingleCandidatePushBack(&rtcpList, candidate);
    }
  }
  QelMediaComponent rtp;
  QelMediaComponent rtcp;
  hasRtp =
      built && hasRtp && QelMediaComponentConstruct(&rtp, QEL_MEDIACOMPONENTKIND_Rtp, nullptr, allocator) != nullptr;
  hasRtcp =
      built && hasRtcp && QelMediaComponentConstruct(&rtcp, QEL_MEDIACOMPONENTKIND_Rtcp, nullptr, allocator) != nullptr;
  const QelJingleRtpEncryptionElementType* encryption =
      sequence != nullptr ? QelJingleRtpDescriptionSequenceGetEncryption(sequence) : nullptr;
  if (built && encryption != nullptr && (hasRtp || hasRtcp)) {
    QelMediaSrtp srtp;
    built = QelMediaSrtpConstruct(&srtp, allocator) != nullptr;
    if (built) {
      QelVector_QelMasterKey keys;
      built = QelVector_QelMasterKeyConstructFromJingle(&keys, hasRtp ? &rtp : nullptr, hasRtcp ? &rtcp : nullptr,
                                                        encryption, allocator) != nullptr;
      if (built) {
        QelVector_QelMasterKeySwap(&srtp.keys, &keys);
        QelVector_QelMasterKeyDestruct(&keys);
        built = QelMediaDescriptionSetSrtp(media, &srtp);
      }
      QelMediaSrtpDestruct(&srtp);
    }
  }
  built = built && QelMediaComponentsAddCandidatesFromJingle(media, hasRtp ? &rtp : nullptr, hasRtcp ? &rtcp : nullptr,
                                                             &rtpList, &rtcpList, transportManager, iceTcp, allocator);
  built = built && (!hasRtp || QelVector_QelMediaComponentPushBack(&media->components, &rtp)) &&
          (!hasRtcp || QelVector_QelMediaComponentPushBack(&media->components, &rtcp));
  if (hasRtp) QelMediaComponentDestruct(&rtp);
  if (hasRtcp) QelMediaComponentDestruct(&rtcp);
  QelVector_QelJingleCandidateDestruct(&rtpList);
  QelVector_QelJingleCandidateDestruct(&rtcpList);
  return built;
}

bool JingleTranslationMediaParts(QelMediaDescription* media, QelMediaType kind,
                                 const QelJingleRtpDescription* description, QelAllocator* allocator) {
  const QelJingleRtpDescriptionSequence* sequence = QelJingleRtpDescriptionGetSequence(description);
  if (sequence == nullptr) return true;
  if (QelJingleRtpDescriptionSequenceGetPayloadType(sequence) != nullptr) {
    QelVector_QelPayloadFormat formats;
    if (QelVector_QelPayloadFormatConstructFromJingle(&formats, kind, description, allocator) == nullptr) return false;
    const bool set = QelMediaDescriptionSetPayloadFormats(media, &formats);
    QelVector_QelPayloadFormatDestruct(&formats);
    if (!set) return false;
  }
  if (const QelVector_QelJingleRtpFeedbackRtcpFb* feedback = QelJingleRtpDescriptionSequenceGetRtcpFb(sequence)) {
    media->feedbackPresent = 1;
    for (const QelJingleRtpFeedbackRtcpFb* element = feedback->begin; element != feedback->end; ++element) {
      QelMediaFeedback entry;
      if (QelMediaFeedbackConstructFromJingle(&entry, element, allocator) == nullptr) return false;
      const bool appended = QelVector_QelMediaFeedbackPushBack(&media->feedback, &entry);
      QelMediaFeedbackDestruct(&entry);
      if (!appended) return false;
    }
  }
  if (const QelVector_QelJingleRtpHdrExtRtpHdrext* hdrexts = QelJingleRtpDescriptionSequenceGetRtpHdrext(sequence)) {
    media->extensionHeadersPresent = 1;
    media->extensionHeadersEnabled = 1;
    for (const QelJingleRtpHdrExtRtpHdrext* element = hdrexts->begin; element != hdrexts->end; ++element) {
      QelMediaExtensionHeader entry;
      if (QelMediaExtensionHeaderConstructFromJingle(&entry, element, allocator) == nullptr) continue;
      const bool appended = QelVector_QelMediaExtensionHeaderPushBack(&media->extensionHeaders, &entry);
      QelMediaExtensionHeaderDestruct(&entry);
      if (!appended) return false;
    }
  }
  return true;
}

bool JingleTranslationSources(QelSessionDescription* session, const QelJingleRtpDescription* description,
                              QelAllocator* allocator) {
  const QelJingleRtpDescriptionSequence* sequence =
      description != nullptr ? QelJingleRtpDescriptionGetSequence(description) : nullptr;
  const QelVector_QelJingleSource* sources =
      sequence != nullptr ? QelJingleRtpDescriptionSequenceGetSource(sequence) : nullptr;
  if (sources == nullptr) return true;
  for (const QelJingleSource* source = sources->begin; source != sources->end; ++source) {
    QelSourceDescription entry;
    if (QelSourceDescriptionConstructFromJingle(&entry, source, allocator) == nullptr) continue;
    const bool appended = QelVector_QelSourceDescriptionPushBack(&session->sources, &entry);
    QelSourceDescriptionDestruct(&entry);
    if (!appended) return false;
    session->hasSources = true;
  }
  return true;
}

}  // namespace

QelJingleContent* QelJingleContentConstructFromGeneric(QelJingleContent* content,
                                                       const QelMediaDescription* mediaDescription,
                                                       const QelVector_QelSourceDescription* sources, const char* name,
                                                       QelAllocator* allocator) {
  QelJingleRtpDescription description;
  if (QelJingleRtpDescriptionConstructCStr(&description, QelMediaTypeToString(mediaDescription->mediaType),
                                           allocator) == nullptr)
    return nullptr;
  QelJingleTransport transport;
  bool built = JingleTranslationSetEncryption(&description, mediaDescription, allocator) &&
               JingleTranslationSetPayloadTypes(&description, mediaDescription, allocator) &&
               JingleTranslationSetFeedback(&description, mediaDescription, allocator) &&
               JingleTranslationSetHdrext(&description, mediaDescription, allocator) &&
               JingleTranslationSetSources(&description, sources, allocator);
  built = built && JingleTranslationTransport(&transport, mediaDescription, allocator) != nullptr;
  if (built) {
    built = JingleTranslationContent(content, &description, &transport, name, allocator) != nullptr;
    QelJingleTransportDestruct(&transport);
  }
  QelJingleRtpDescriptionDestruct(&description);
  return built ? content : nullptr;
}

QelJingleContent* QelJingleContentConstructFromSources(QelJingleContent* content, QelMediaType mediaType,
                                                       const QelVector_QelSourceDescription* sources,
                                                       QelAllocator* allocator) {
  const char* name = QelMediaTypeToString(mediaType);
  QelJingleRtpDescription description;
  if (QelJingleRtpDescriptionConstructCStr(&description, name, allocator) == nullptr) return nullptr;
  QelJingleTransport transport;
  bool built = JingleTranslationSetSources(&description, sources, allocator) &&
               QelJingleTransportConstructDefault(&transport, allocator) != nullptr;
  if (built) {
    built = JingleTranslationContent(content, &description, &transport, name, allocator) != nullptr;
    QelJingleTransportDestruct(&transport);
  }
  QelJingleRtpDescriptionDestruct(&description);
  return built ? content : nullptr;
}

QelVector_QelJingleContent* QelVector_QelJingleContentConstructFromGeneric(
    QelVector_QelJingleContent* contents, const QelSessionDescription* sessionDescription,
    const QelVector_QelString* contentNames, QelAllocator* allocator) {
  const QelMediaDescription* video = nullptr;
  const QelMediaDescription* audio = nullptr;
  if (sessionDescription->hasMedia) {
    for (const QelMediaDescription* media = sessionDescription->media.begin; media != sessionDescription->media.end;
         ++media) {
      if (media->mediaType == QEL_MEDIATYPE_Video && video == nullptr) video = media;
      if (media->mediaType == QEL_MEDIATYPE_Audio && audio == nullptr) audio = media;
    }
  }
  QelVector_QelSourceDescription videoSources;
  QelVector_QelSourceDescription audioSources;
  QelVector_QelSourceDescriptionConstructDefault(&videoSources, allocator);
  QelVector_QelSourceDescriptionConstructDefault(&audioSources, allocator);
  bool built = true;
  if (sessionDescription->hasSources) {
    for (const QelSourceDescription* source = sessionDescription->sources.begin;
         built && source != sessionDescription->sources.end; ++source) {
      // With one media line every source goes with it.
      bool toAudio = JingleTranslationIsAudioSource(source);
      if (audio != nullptr && video == nullptr) toAudio = true;
      if (video != nullptr && audio == nullptr) toAudio = false;
      built = QelVector_QelSourceDescriptionPushBack(toAudio ? &audioSources : &videoSources, source);
    }
  }
  QelVector_QelJingleContent* result = nullptr;
  const bool anySources = videoSources.begin != videoSources.end || audioSources.begin != audioSources.end;
  if (built && (video != nullptr || audio != nullptr || anySources)) {
    result = QelVector_QelJingleContentConstructDefault(contents, allocator);
    QelJingleContent content;
    if (video != nullptr || audio != nullptr) {
      if (video != nullptr &&
          QelJingleContentConstructFromGeneric(&content, video, &videoSources,
                                               JingleTranslationName(contentNames, video), allocator) != nullptr)
        built = JingleTranslationAppend(contents, &content);
      if (built && audio != nullptr &&
          QelJingleContentConstructFromGeneric(&content, audio, &audioSources,
                                               JingleTranslationName(contentNames, audio), allocator) != nullptr)
        built = JingleTranslationAppend(contents, &content);
    } else {
      if (videoSources.begin != videoSources.end &&
          QelJingleContentConstructFromSources(&content, QEL_MEDIATYPE_Video, &videoSources, allocator) != nullptr)
        built = JingleTranslationAppend(contents, &content);
      if (built && audioSources.begin != audioSources.end &&
          QelJingleContentConstructFromSources(&content, QEL_MEDIATYPE_Audio, &audioSources, allocator) != nullptr)
        built = JingleTranslationAppend(contents, &content);
    }
    if (!built) {
      QelVector_QelJingleContentDestruct(contents);
      result = nullptr;
    }
  }
  QelVector_QelSourceDescriptionDestruct(&videoSources);
  QelVector_QelSourceDescriptionDestruct(&audioSources);
  return result;
}

QelMediaDescription* QelMediaDescriptionConstructFromJingle(QelMediaDescription* mediaDescription, QelInt mediaId,
                                                            const QelJingleContent* content,
                                                            QelTransportManager* transportManager, QelBool iceTcp,
                                                            QelAllocator* allocator) {
  const QelJingleContentSequence* sequence = QelJingleContentGetSequence(content);
  const QelJingleRtpDescription* description =
      sequence != nullptr ? QelJingleContentSequenceGetDescription(sequence) : nullptr;
  const QelJingleTransport* transport = sequence != nullptr ? QelJingleContentSequenceGetTransport(sequence) : nullptr;
  if (description == nullptr) return nullptr;
  const QelJingleRtpDescriptionAttrs* descriptionAttrs = QelJingleRtpDescriptionGetAttrs(description);
  const QelMediaType kind = JingleTranslationMediaKind(JingleTranslationText(
      descriptionAttrs != nullptr ? QelJingleRtpDescriptionAttrsGetMedia(descriptionAttrs) : nullptr));
  const QelJingleRtpDescriptionSequence* descriptionSequence = QelJingleRtpDescriptionGetSequence(description);
  const QelJingleTransportAttrs* transportAttrs =
      transport != nullptr ? QelJingleTransportGetAttrs(transport) : nullptr;
  const QelString* ufrag = transportAttrs != nullptr ? QelJingleTransportAttrsGetUfrag(transportAttrs) : nullptr;
  const QelString* pwd = transportAttrs != nullptr ? QelJingleTransportAttrsGetPwd(transportAttrs) : nullptr;
  const bool hasPayloadTypes = descriptionSequence != nullptr &&
                               QelJingleRtpDescriptionSequenceGetPayloadType(descriptionSequence) != nullptr &&
                               QelJingleRtpDescriptionSequenceGetPayloadType(descriptionSequence)->begin !=
                                   QelJingleRtpDescriptionSequenceGetPayloadType(descriptionSequence)->end;
  if (!hasPayloadTypes && ufrag == nullptr && pwd == nullptr) return nullptr;
  if (QelMediaDescriptionConstruct(mediaDescription, mediaId,
                                   kind == QEL_MEDIATYPE_Audio ? QEL_MEDIATYPE_Audio : QEL_MEDIATYPE_Video,
                                   QEL_MEDIAPROFILE_Avpf, allocator) == nullptr)
    return nullptr;
  const QelBool* rtcpMux = transportAttrs != nullptr ? QelJingleTransportAttrsGetUsertcpmux(transportAttrs) : nullptr;
  mediaDescription->rtcpMux = rtcpMux != nullptr && *rtcpMux;
  const bool built =
      (transport == nullptr || JingleTranslationComponents(mediaDescription, transport, descriptionSequence,
                                                           transportManager, iceTcp, allocator)) &&
      JingleTranslationMediaParts(mediaDescription, kind, description, allocator) &&
      (ufrag == nullptr || QelMediaDescriptionSetIceUfrag(mediaDescription, QelStringCStr(ufrag))) &&
      (pwd == nullptr || QelMediaDescriptionSetIcePassword(mediaDescription, QelStringCStr(pwd)));
  if (built) return mediaDescription;
  QelMediaDescriptionDestruct(mediaDescription);
  return nullptr;
}

QelMediaDescription* QelMediaDescriptionConstructFromJingleTransport(QelMediaDescription* mediaDescription,
                                                                     QelInt mediaId, QelMediaType mediaType,
                                                                     const QelJingleContent* content,
                                                                     QelTransportManager* transportManager,
                                                                     QelBool iceTcp, QelAllocator* allocator) {
  const QelJingleContentSequence* sequence = QelJingleContentGetSequence(content);
  const QelJingleRtpDescription* description =
      sequence != nullptr ? QelJingleContentSequenceGetDescription(sequence) : nullptr;
  const QelJingleTransport* transport = sequence != nullptr ? QelJingleContentSequenceGetTransport(sequence) : nullptr;
  if (transport == nullptr) return nullptr;
  if (QelMediaDescriptionConstruct(mediaDescription, mediaId, mediaType, QEL_MEDIAPROFILE_Avpf, allocator) == nullptr)
    return nullptr;
  const QelJingleTransportAttrs* attrs = QelJingleTransportGetAttrs(transport);
  const QelBool* rtcpMux = attrs != nullptr ? QelJingleTransportAttrsGetUsertcpmux(attrs) : nullptr;
  const QelString* ufrag = attrs != nullptr ? QelJingleTransportAttrsGetUfrag(attrs) : nullptr;
  const QelString* pwd = attrs != nullptr ? QelJingleTransportAttrsGetPwd(attrs) : nullptr;
  mediaDescription->rtcpMux = rtcpMux != nullptr && *rtcpMux;
  const bool built =
      JingleTranslationComponents(mediaDescription, transport,
                                  description != nullptr ? QelJingleRtpDescriptionGetSequence(description) : nullptr,
                                  transportManager, iceTcp, allocator) &&
      (ufrag == nullptr || QelMediaDescriptionSetIceUfrag(mediaDescription, QelStringCStr(ufrag))) &&
      (pwd == nullptr || QelMediaDescriptionSetIcePassword(mediaDescription, QelStringCStr(pwd)));
  if (built) return mediaDescription;
  QelMediaDescriptionDestruct(mediaDescription);
  return nullptr;
}

QelSessionDescription* QelSessionDescriptionConstructFromJingle(QelSessionDescription* sessionDescription,
                                                                const QelVector_QelJingleContent* contents,
                                                                QelVector_QelString* contentNames,
                                                                QelTransportManager* transportManager, QelBool iceTcp,
                                                                QelAllocator* allocator) {
  if (QelSessionDescriptionConstruct(sessionDescription, allocator) == nullptr) return nullptr;
  bool built = true;
  const QelSizeT count = contents != nullptr ? QelVector_QelJingleContentSize(contents) : 0;
  for (QelSizeT i = 0; built && i < count; ++i) {
    const QelJingleContent* content = &contents->begin[i];
    const QelJingleContentAttrs* attrs = QelJingleContentGetAttrs(content);
    if (contentNames != nullptr) {
      QelString name;
      built = QelStringConstructCStr(
                  &name, JingleTranslationText(attrs != nullptr ? QelJingleContentAttrsGetName(attrs) : nullptr),
                  allocator) != nullptr;
      if (!built) break;
      built = QelVector_QelStringPushBack(contentNames, &name);
      QelStringDestruct(&name);
    }
    QelMediaDescription media;
    if (built && QelMediaDescriptionConstructFromJingle(&media, static_cast<QelInt>(i), content, transportManager,
                                                        iceTcp, allocator) != nullptr) {
      built = QelVector_QelMediaDescriptionPushBack(&sessionDescription->media, &media);
      QelMediaDescriptionDestruct(&media);
      sessionDescription->hasMedia = sessionDescription->hasMedia || built;
    }
    const QelJingleContentSequence* sequence = QelJingleContentGetSequence(content);
    built = built && JingleTranslationSources(
                         sessionDescription,
                         sequence != nullptr ? QelJingleContentSequenceGetDescription(sequence) : nullptr, allocator);
  }
  sessionDescription->bandwidth = kJingleTranslationBandwidth;
  sessionDescription->index = -1;
  sessionDescription->complete = true;
  if (built) return sessionDescription;
  QelSessionDescriptionDestruct(sessionDescription);
  return nullptr;
}
