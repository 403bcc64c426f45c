#include "Support/ZoketStatsTestTree.h"

namespace {

void Name(QelString* string, const char* prefix, int i) { QelStringPrintf(string, "%s %d", prefix, i); }

}  // namespace

void ZoketStatsBuildFullTree(ZoketEndpointStats* endpoint, QelAllocator* allocator) {
  ZoketEndpointStatsConstruct(endpoint, allocator);
  QelStringAssignCStr(&endpoint->id, "endpoint \"1\"");  // a quote for the writers' escapes
  QelStringAssignCStr(&endpoint->timeStamp, "2026-12-17 14:00:00.000");
  ZoketUserStats user;
  ZoketUserStatsConstruct(&user, allocator);
  QelStringAssignCStr(&user.id, "user@example.org");
  for (int r = 0; r < 2; ++r) {
    ZoketRoomStats room;
    ZoketRoomStatsConstruct(&room, allocator);
    Name(&room.id, "room", r);
    for (int p = 0; p < 8; ++p) {
      ZoketParticipantStats participant;
      ZoketParticipantStatsConstruct(&participant, allocator);
      Name(&participant.name, "participant", p);
      Name(&participant.id, "id", p);
      ZoketRemoteVideoSourceStats video;
      ZoketRemoteVideoSourceStatsConstruct(&video, allocator);
      Name(&video.name, "camera", p);
      video.width = 1280;
      video.height = 720;
      QelStringAssignCStr(&video.codecName, "H264-SVC");
      QelVector_ZoketRemoteVideoSourceStatsPushBack(&participant.remoteCameraStats, &video);
      Name(&video.name, "share", p);
      QelVector_ZoketRemoteVideoSourceStatsPushBack(&participant.remoteWindowShareStats, &video);
      ZoketRemoteVideoSourceStatsDestruct(&video);
      ZoketRemoteMicrophoneStats microphone;
      ZoketRemoteMicrophoneStatsConstruct(&microphone, allocator);
      Name(&microphone.name, "microphone", p);
      microphone.sampleRateSet = 48000;
      QelVector_ZoketRemoteMicrophoneStatsPushBack(&participant.remoteMicrophoneStats, &microphone);
      ZoketRemoteMicrophoneStatsDestruct(&microphone);
      QelVector_ZoketParticipantStatsPushBack(&room.participantStats, &participant);
      ZoketParticipantStatsDestruct(&participant);
    }
    QelVector_ZoketRoomStatsPushBack(&user.roomStats, &room);
    ZoketRoomStatsDestruct(&room);
  }
  QelVector_ZoketUserStatsPushBack(&endpoint->userStats, &user);
  ZoketUserStatsDestruct(&user);
  ZoketLocalVideoSourceStats camera;
  ZoketLocalVideoSourceStatsConstruct(&camera, allocator);
  camera.format = ZOKET_MEDIAFORMAT_MJPG;
  QelVector_ZoketLocalVideoSourceStatsPushBack(&endpoint->localCameraStats, &camera);
  ZoketLocalVideoSourceStatsDestruct(&camera);
  ZoketLocalMicrophoneStats microphone;
  ZoketLocalMicrophoneStatsConstruct(&microphone, allocator);
  QelVector_ZoketLocalMicrophoneStatsPushBack(&endpoint->localMicrophoneStats, &microphone);
  ZoketLocalMicrophoneStatsDestruct(&microphone);
  ZoketLocalSpeakerStats speaker;
  ZoketLocalSpeakerStatsConstruct(&speaker, allocator);
  QelVector_ZoketLocalSpeakerStatsPushBack(&endpoint->localSpeakerStats, &speaker);
  ZoketLocalSpeakerStatsDestruct(&speaker);
  ZoketLocalRendererStats renderer;
  ZoketLocalRendererStatsConstruct(&renderer, allocator);
  QelVector_ZoketLocalRendererStatsPushBack(&endpoint->localRendererStats, &renderer);
  ZoketLocalRendererStatsDestruct(&renderer);
}
