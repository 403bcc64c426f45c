// A session description that uses every member the translation carries:
// an audio line with opus, "red" of opus, telephone events and "rtx" of opus,
// ICE components with candidates and SRTP parameters, master keys, feedback
// and header extensions; a video line with H.264 and its "rtx"; free texts.
#pragma once

#include "Session/QelSessionDescription.h"

#include <cstring>

namespace qel::test {

inline QelMediaCodec Codec(const char* name, QelMediaType type, QelUint clockRate, QelUint channels,
                           QelAllocator* allocator) {
  QelMediaCodec codec;
  QelMediaCodecCreate(&codec, type, name, allocator);
  codec.object->clockRate = clockRate;
  codec.object->channels = channels;
  return codec;
}

inline void AddParameter(QelVector_QelPair_QelString__QelString* list, const char* name, const char* value) {
  QelPair_QelString__QelString pair;
  QelStringConstructCStr(&pair.first, name, list->allocator);
  QelStringConstructCStr(&pair.second, value, list->allocator);
  QelVector_QelPair_QelString__QelStringPushBack(list, &pair);
  QelPair_QelString__QelStringDestruct(&pair);
}

inline void AddFeedback(QelVector_QelMediaFeedback* list, const char* type, const char* parameter) {
  QelMediaFeedback feedback;
  QelMediaFeedbackConstruct(&feedback, type, list->allocator);
  if (parameter != nullptr) AddParameter(&feedback.parameters, parameter, "1");
  QelVector_QelMediaFeedbackPushBack(list, &feedback);
  QelMediaFeedbackDestruct(&feedback);
}

inline void AddFormat(QelVector_QelPayloadFormat* formats, QelInt payloadType, QelMediaCodec* codec) {
  QelPayloadFormat format{payloadType, *codec};
  QelVector_QelPayloadFormatPushBack(formats, &format);
  QelMediaCodecDestruct(codec);
}

inline void AddAddress(QelMediaComponent* component, QelTransport* transport, const char* text) {
  QelTransportAddress address;
  QelTransportAddressConstructFromString(&address, transport, text, std::strlen(text));
  QelVector_QelTransportAddressPushBack(&component->addresses, &address);
  QelTransportAddressDestruct(&address);
}

inline void AddExtensionHeader(QelVector_QelMediaExtensionHeader* list, const char* uri, QelInt id,
                               QelMediaDirection direction) {
  QelMediaExtensionHeader header;
  QelMediaExtensionHeaderConstruct(&header, uri, id, list->allocator);
  QelMediaExtensionHeaderSetDirection(&header, direction);
  QelVector_QelMediaExtensionHeaderPushBack(list, &header);
  QelMediaExtensionHeaderDestruct(&header);
}

inline void AudioFormats(QelMediaDescription* media, QelAllocator* allocator) {
  QelVector_QelPayloadFormat formats;
  QelVector_QelPayloadFormatConstructDefault(&formats, allocator);
  QelMediaCodec opus = Codec("opus", QEL_MEDIATYPE_Audio, 48000, 2, allocator);
  AddFeedback(&opus.object->feedback, "nack", nullptr);
  AddParameter(&opus.object->parameters, "useinbandfec", "1");
  AddParameter(&opus.object->parameters, "stereo", "1");
  QelMediaCodec red = Codec("red", QEL_MEDIATYPE_Audio, 48000, 2, allocator);
  QelVector_QelMediaCodecPushBack(&red.object->subFormats, &opus);
  QelVector_QelMediaCodecPushBack(&red.object->subFormats, &opus);
  QelMediaCodec rtx = Codec("rtx", QEL_MEDIATYPE_Audio, 48000, 1, allocator);
  QelVector_QelMediaCodecPushBack(&rtx.object->subFormats, &opus);
  QelMediaCodec events = Codec("telephone-event", QEL_MEDIATYPE_Audio, 8000, 1, allocator);
  AddFormat(&formats, 111, &opus);
  AddFormat(&formats, 63, &red);
  AddFormat(&formats, 112, &rtx);
  AddFormat(&formats, 101, &events);
  QelMediaDescriptionSetPayloadFormats(media, &formats);
  QelVector_QelPayloadFormatDestruct(&formats);
}

inline void AudioComponents(QelMediaDescription* media, QelTransport* transport, QelAllocator* allocator) {
  QelMediaComponent rtp;
  QelMediaComponentConstruct(&rtp, QEL_MEDIACOMPONENTKIND_Rtp, nullptr, allocator);
  QelMediaComponentSetAuthentication(&rtp, "HMAC-SHA1", nullptr, 160, 80);
  QelMediaComponentSetEncryption(&rtp, "AES", "CM", 128);
  AddAddress(&rtp, transport, "192.0.2.1:5004");
  QelTransportAddress* host = rtp.addresses.begin;
  QelTransportAddressSetFoundation(host, "1", allocator);
  QelTransportAddressSetPriority(host, 2130706431u);
  QelTransportAddressSetType(host, QEL_TRANSPORTADDRESSTYPE_Host);
  QelTransportAddressSetDefaultCandidate(host, true);
  AddAddress(&rtp, transport, "[2001:db8::7]:9");
  QelTransportAddress* reflexive = rtp.addresses.begin + 1;
  QelTransportAddressSetType(reflexive, QEL_TRANSPORTADDRESSTYPE_Srflx);
  QelTransportAddressSetConnectionMode(reflexive, QEL_TRANSPORTCONNECTIONMODE_Pass);
  QelTransportAddressSetBaseAddress(reflexive, &host->socketAddress);
  QelVector_QelMediaComponentPushBack(&media->components, &rtp);
  QelMediaComponentDestruct(&rtp);
  QelMediaComponent rtcp;
  QelMediaComponentConstruct(&rtcp, QEL_MEDIACOMPONENTKIND_Rtcp, nullptr, allocator);
  QelVector_QelMediaComponentPushBack(&media->components, &rtcp);
  QelMediaComponentDestruct(&rtcp);
}

inline void AudioKeys(QelMediaDescription* media, QelAllocator* allocator) {
  QelUint8 salt[14];
  QelUint8 key[30];
  for (QelUint8 i = 0; i < sizeof key; ++i) key[i] = static_cast<QelUint8>(i * 37 + 1);
  for (QelUint8 i = 0; i < sizeof salt; ++i) salt[i] = static_cast<QelUint8>(255 - i);
  salt[3] = 0;  // raw bytes, zero included
  QelMediaSrtp srtp;
  QelMediaSrtpConstruct(&srtp, allocator);
  QelMasterKey first;
  QelMasterKeyConstruct(&first, salt, sizeof salt, key, sizeof key, allocator);
  QelStringAssignCStr(&first.mki, "7");
  first.mkiLength = 4;
  first.mkiPresent = 1;
  first.lifetime = 1 << 20;
  first.keyDerivationRate = 3;
  first.windowSizeHint = 64;
  QelVector_QelMasterKeyPushBack(&srtp.keys, &first);
  QelMasterKeyDestruct(&first);
  QelMasterKey second;
  QelMasterKeyConstruct(&second, key, 14, salt, 14, allocator);
  QelVector_QelMasterKeyPushBack(&srtp.keys, &second);
  QelMasterKeyDestruct(&second);
  QelMediaDescriptionSetSrtp(media, &srtp);
  QelMediaSrtpDestruct(&srtp);
}

inline void AddAudioLine(QelSessionDescription* description, QelTransport* transport, QelAllocator* allocator) {
  QelMediaDescription media;
  QelMediaDescriptionConstruct(&media, 1, QEL_MEDIATYPE_Audio, QEL_MEDIAPROFILE_Avpf, allocator);
  AudioFormats(&media, allocator);
  AudioComponents(&media, transport, allocator);
  AudioKeys(&media, allocator);
  AddFeedback(&media.feedback, "ccm fir", "x");
  media.feedbackPresent = 1;
  AddExtensionHeader(&media.extensionHeaders, "urn:ietf:params:rtp-hdrext:ssrc-audio-level", 1,
                     QEL_MEDIADIRECTION_SendRecv);
  AddExtensionHeader(&media.extensionHeaders, "urn:example:one", 2, QEL_MEDIADIRECTION_RecvOnly);
  AddExtensionHeader(&media.extensionHeaders, "urn:example:two", 3, QEL_MEDIADIRECTION_SendOnly);
  AddExtensionHeader(&media.extensionHeaders, "urn:example:three", 4, QEL_MEDIADIRECTION_Inactive);
  media.extensionHeadersPresent = 1;
  media.extensionHeadersEnabled = 1;
  QelStringAssignCStr(&media.iceUfrag, "ufrag");
  media.iceUfragPresent = 1;
  QelStringAssignCStr(&media.icePassword, "secret-password");
  media.icePasswordPresent = 1;
  media.rtcpMux = 1;
  media.optional = 1;
  QelVector_QelMediaDescriptionPushBack(&description->media, &media);
  QelMediaDescriptionDestruct(&media);
}

inline void AddVideoLine(QelSessionDescription* description, QelAllocator* allocator) {
  QelMediaDescription media;
  QelMediaDescriptionConstruct(&media, 2, QEL_MEDIATYPE_Video, QEL_MEDIAPROFILE_Avp, allocator);
  QelVector_QelPayloadFormat formats;
  QelVector_QelPayloadFormatConstructDefault(&formats, allocator);
  QelMediaCodec h264 = Codec("H264", QEL_MEDIATYPE_Video, 90000, 1, allocator);
  AddParameter(&h264.object->parameters, "packetization-mode", "1");
  AddFeedback(&h264.object->feedback, "ccm fir", nullptr);
  AddFeedback(&h264.object->feedback, "nack pli", nullptr);
  QelMediaCodec rtx = Codec("rtx", QEL_MEDIATYPE_Video, 90000, 1, allocator);
  QelVector_QelMediaCodecPushBack(&rtx.object->subFormats, &h264);
  AddFormat(&formats, 96, &h264);
  AddFormat(&formats, 97, &rtx);
  QelMediaDescriptionSetPayloadFormats(&media, &formats);
  QelVector_QelPayloadFormatDestruct(&formats);
  media.rtcpMux = 0;
  QelVector_QelMediaDescriptionPushBack(&description->media, &media);
  QelMediaDescriptionDestruct(&media);
}

// The description described above; destroy with QelSessionDescriptionDestruct.
inline void BuildRichDescription(QelSessionDescription* description, QelTransport* transport, QelAllocator* allocator) {
  QelSessionDescriptionConstruct(description, allocator);
  AddAudioLine(description, transport, allocator);
  AddVideoLine(description, allocator);
  description->hasMedia = true;
  description->hasSources = true;
  QelString info;
  QelStringConstructCStr(&info, "layout=grid", allocator);
  QelVector_QelStringPushBack(&description->infos, &info);
  QelStringDestruct(&info);
  description->hasInfos = true;
  description->bandwidth = 2000000;
}

}  // namespace qel::test
