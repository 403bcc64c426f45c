// The resource manager inside a media session of ours, connected to another
// over loopback: the camera's sender holds a fake encoder, and the manager's
// configurations and operating points reach it through its resource-manager
// slot while the send bandwidth is squeezed and relieved; the encoder's
// pacing reports come back as the camera's configuration.
#include "Client/ResourceManager/QelClientResourceManager.h"
#include "MediaSession/Tests/QelSessionPairParts.h"
#include "Support/QelFakeCodec.h"
#include "Support/QelFakeResourceSession.h"

#include <gtest/gtest.h>

namespace {

using qel::test::TestSession;

// What the session answers the manager: source types from the session's own
// query; the bit-rate figures stand in for encoders that report none.
QelUint SessionTestSourceType(void* session, const QelString* id) {
  return static_cast<QelUint>(QelClientMediaSessionGetSourceType(static_cast<QelClientMediaSession*>(session), id));
}
void SessionTestSums(void*, QelUint* minimum, QelUint* maximum) {
  *minimum = 1000000;
  *maximum = 2000000;
}
QelUint SessionTestTarget(void*, const QelString*) { return 500000; }
QelUint SessionTestMinimum(void*, const QelString*) { return 800000; }

const QelResourceManagerSessionFunctions kSessionTestFunctions = {
    SessionTestSourceType, nullptr, nullptr, nullptr, nullptr, SessionTestSums, SessionTestTarget, SessionTestMinimum};

// The owner's encoder-configuration slot hands the settings to the encoder.
void SessionTestDeliver(QelClientMediaSession*, void*, QelUint, const QelResourceManagerEncoderSettings* settings,
                        void* encoder) {
  if (encoder != nullptr) {
    QelResourceManagerDeliverEncoderSettings(static_cast<QelCodecPlugInInstance*>(encoder), settings);
  }
}

class ResourceManagerInSession : public qel::test::SessionPairTest {};

TEST_F(ResourceManagerInSession, ASqueezeStepsTheCameraDownAndReliefBackUp) {
  QelAllocator* allocator = QelAllocatorGetDefault();
  qel::test::SessionRecord aliceRecord;
  QelClientMediaSession alice{};
  ASSERT_NE(QelClientMediaSessionConstruct(&alice, "alice", "display", false, nullptr, &registry, srtp, timers, true,
                                           nullptr, nullptr, allocator, &aliceRecord),
            nullptr);
  TestSession bob("bob", false, &registry, srtp, timers, allocator);
  ASSERT_TRUE(bob.constructed());
  {
    QelVector_QelMediaDescription lines;
    QelVector_QelMediaDescriptionConstructDefault(&lines, allocator);
    QelMediaDescription line;
    qel::test::BuildSessionLine(&line, transport, QEL_MEDIATYPE_Video, 1, allocator);
    const QelInt payloadType = line.payloadFormats.begin->payloadType;
    QelVector_QelMediaDescriptionPushBack(&lines, &line);
    QelMediaDescriptionDestruct(&line);
    ASSERT_TRUE(QelClientMediaSessionSetMediaDescriptions(&alice, &lines));
    QelVector_QelMediaDescriptionDestruct(&lines);
    ASSERT_TRUE(bob.SetLines(transport, {QEL_MEDIATYPE_Video}));
    ASSERT_TRUE(QelClientMediaSessionGatherAddresses(&alice));
    ASSERT_TRUE(bob.Gather());
    QelVector_QelMediaDescription remote;
    QelVector_QelMediaDescriptionConstructDefault(&remote, allocator);
    ASSERT_TRUE(QelClientMediaSessionGetMediaDescriptions(bob.get(), &remote));
    ASSERT_TRUE(QelClientMediaSessionConnect(&alice, &remote, true));
    QelVector_QelMediaDescriptionDestruct(&remote);

    // The camera's sender with the fake encoder.
    QelString id;
    QelStringConstructCStr(&id, "cam", allocator);
    QelSourceDescription source;
    ASSERT_NE(QelSourceDescriptionConstruct(&source, QEL_SOURCETYPE_InteractiveVideo, &id, allocator), nullptr);
    QelSourceDescriptionSetPrimarySsrc(&source, 0x1234);
    QelClientMediaSessionRegisterResult result;
    QelClientSender* sender = QelClientMediaSessionRegisterLocalSource(&alice, &source, nullptr, &result);
    ASSERT_NE(sender, nullptr) << result;
    QelClientSenderRelease(sender);
    QelMediaCodec video;
    QelMediaCodecCreate(&video, QEL_MEDIATYPE_Video, "FAKEV", allocator);
    video.object->clockRate = 90000;
    ASSERT_TRUE(QelClientMediaSessionSelectCodec(&alice, &id, &video, static_cast<QelUint>(payloadType)));
    QelMediaCodecDestruct(&video);
    QelClientMediaSessionEnableEncoder(&alice, &id, nullptr);
    QelCodecPlugInInstance* encoder = QelClientMediaSessionGetEncoder(&alice, &id);
    ASSERT_NE(encoder, nullptr);
    qel::test::QelFakePacer* pacer = qel::test::QelFakeEncoderGetPacer(encoder);
    ASSERT_NE(pacer, nullptr);
    pacer->sourceId = "cam";

    // The manager learns of the camera as the room and the sender tell it.
    QelResourceManager* manager = QelClientMediaSessionGetResourceManager(&alice);
    QelResourceManagerSetSessionFunctions(manager, &kSessionTestFunctions);
    alice.callbacks.encoderConfig = SessionTestDeliver;
    qel::test::QelFakeManagerClock clock;
    clock.Attach(manager);
    QelVideoSourceConstraints constraints;
    QelVideoSourceConstraintsConstruct(&constraints, allocator);
    ASSERT_TRUE(QelVideoSourceConstraintsSetSourceId(&constraints, &id));
    QelResourceManagerLocalSource local;
    QelResourceManagerLocalSourceConstruct(&local, &id, 1);
    ASSERT_TRUE(QelResourceManagerAddVideoSourceConstraints(manager, &constraints, &local));
    QelResourceManagerLocalSourceDestruct(&local);
    QelVideoSourceConstraintsDestruct(&constraints);
    QelResourceManagerSetEncoderCreated(manager, &id, encoder);

    auto pixelRate = [&] {
      QelMutexLock(&manager->lock);
      const QelOperatingPoint p = manager->currentUpdate.videoSources.begin->operatingPoint;
      QelMutexUnlock(&manager->lock);
      return static_cast<QelUint64>(p.width) * p.height * (1000000000 / p.frameInterval);
    };
    const QelUint64 start = pixelRate();
    qel::test::QelDriveSendSamples(manager, &clock, 4000, 1000000, 300000);
    const QelUint64 squeezed = pixelRate();
    EXPECT_LT(squeezed, start);
    size_t points = 0;
    size_t configurations = 0;
    for (const auto& input : pacer->inputs) {
      points += input.kind == QEL_PACEINPUT_OperatingPoint;
      configurations += input.kind == QEL_PACEINPUT_Configuration;
    }
    EXPECT_GE(points, 2u);
    EXPECT_GE(configurations, 1u);
    qel::test::QelDriveSendSamples(manager, &clock, 8000, 300000, 5000000);
    EXPECT_GT(pixelRate(), squeezed);

    QelClientMediaSessionReleaseEncoder(encoder);
    QelClientMediaSessionUnregisterLocalSource(&alice, &id);
    QelSourceDescriptionDestruct(&source);
    QelStringDestruct(&id);
  }
  QelClientMediaSessionStop(&alice);
  QelClientMediaSessionDestruct(&alice);
}

}  // namespace
