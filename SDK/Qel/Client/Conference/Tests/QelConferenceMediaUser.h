// What the room and call media tests share: a client user whose rooms and
// calls build real media sessions with the fake codecs and one audio and
// one video line, and the frames its local sources send.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "Client/Conference/QelClientUser.h"
#include "Client/Conference/QelLocalSource.h"
#include "MediaSession/Tests/QelSessionPairParts.h"
#include "Video/QelVideoFrame.h"

#include <vector>

namespace qel::test {

// The fake codecs and the lines every room and call of `user` offers;
// without `srtp` the lines carry plain RTP (what a capture can decode).
// `address` ("host:0") is where the lines' sockets bind; null: loopback.
inline void ConferenceMediaUserPrepare(QelClientUser* user, QelTransport* transport, bool useIce, bool srtp = true,
                                       const char* address = nullptr) {
  QelClientUserSetIceEnabled(user, useIce);
  static QelFakeCodecSettings settings{30, 400, 64, 30};
  QelFakeCodecRegister(&user->codecRegistry, "FAKEA", &settings);
  QelFakeCodecRegister(&user->codecRegistry, "FAKEV", &settings);
  QelVector_QelMediaDescription lines;
  QelVector_QelMediaDescriptionConstructDefault(&lines, QelAllocatorGetDefault());
  QelInt id = 1;
  for (QelMediaType type : {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Video}) {
    QelMediaDescription line;
    BuildSessionLine(&line, transport, type, id++, QelAllocatorGetDefault(), srtp, address);
    QelVector_QelMediaDescriptionPushBack(&lines, &line);
    QelMediaDescriptionDestruct(&line);
  }
  QelClientUserSetMediaDescriptions(user, &lines);
  QelVector_QelMediaDescriptionDestruct(&lines);
}

// A 32 x 16 video frame.
inline QelClientSenderStatus ConferenceMediaSendVideo(const QelLocalSource* source) {
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, "I420");
  QelVideoFrame frame;
  QelVideoFrameConstruct(&frame, &format, 32, 16, nullptr, 0, nullptr, QelAllocatorGetDefault());
  const QelClientSenderStatus status = QelLocalSourceSendFrame(source, &frame);
  QelVideoFrameDestruct(&frame);
  QelMediaFormatDestruct(&format);
  return status;
}

// One 20 ms audio frame of the fake codec's line.
inline QelClientSenderStatus ConferenceMediaSendAudio(const QelLocalSource* source) {
  QelMediaFormat format;
  QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_In16);
  std::vector<QelInt16> samples(960, 100);
  QelAudioFrame frame;
  QelAudioFrameConstruct(&frame, &format, samples.data(), 1920, 960, 48000, 1, nullptr, QelAllocatorGetDefault());
  const QelClientSenderStatus status = QelLocalSourceSendFrame(source, &frame);
  QelAudioFrameDestruct(&frame);
  QelMediaFormatDestruct(&format);
  return status;
}

}  // namespace qel::test
