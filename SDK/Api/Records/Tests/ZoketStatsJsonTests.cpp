// JSON forms of the statistics records: member order, exact texts, the
// readers' treatment of absent and wrongly typed members, and the text
// checked by an independent parser.
#include "Api/Records/Tests/ZoketFormTestSupport.h"
#include "Api/Records/Tests/ZoketStatsTestSupport.h"
#include "Api/Records/ZoketStatsJson.h"
#include "Support/QelTestAllocators.h"
#include "Support/ZoketStatsTestTree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using zoket::test::Read;
using zoket::test::RootKeys;
using zoket::test::Stats;
using zoket::test::Text;

template <class T>
std::string DefaultText(void (*adjust)(T*) = nullptr) {
  CountingAllocator allocator;
  T record;
  Stats<T>::Construct(&record, allocator);
  if (adjust != nullptr) adjust(&record);
  std::string text = Text(&record, allocator);
  Stats<T>::Destruct(&record);
  return text;
}

template <class T>
void NoFormat(T* record) {
  record->format = static_cast<ZoketMediaFormat>(37);
}

struct OrderRow {
  const char* form;
  std::string text;
  const char* order;
};

// The written order of every form follows from the object's placement of
// members set in ascending name order; these are the orders the page sees.
TEST(StatsJson, MembersComeOutInTheFormsOrders) {
  const OrderRow rows[] = {
      {"endpoint", DefaultText<ZoketEndpointStats>(),
       "localWindowShareStats,id,userStats,localRendererStats,buildTag,libraryVersion,localCameraStats,"
       "localMicrophoneStats,processorModel,networkInterfaceStats,processorBrand,applicationTag,localMonitorStats,"
       "timeStamp,localSpeakerStats,osVersion,osName,processorPhysicalCores,processorLogicalCores,processorSpeed"},
      {"user", DefaultText<ZoketUserStats>(), "id,host,port,roomStats,serviceType"},
      {"room", DefaultText<ZoketRoomStats>(),
       "id,currentCpuDecodePixelRate,bandwidthApp,bandwidthAudio,bandwidthVideo,conferenceId,maxVideoSources,"
       "cpuUsage,sendBitRateTotal,currentCpuEncodePixelRate,rateShaperVideo,currentBandwidthDecodePixelRate,"
       "receiveBitRateTotal,currentBandwidthEncodePixelRate,reflectorId,maxDecodePixelRate,maxEncodePixelRate,"
       "participantGenerationStats,receiveBitRateAvailable,rateShaperAudio,participantStats,rateShaperApp,"
       "sendBitRateAvailable,staticSources,transportInformation"},
      {"participant", DefaultText<ZoketParticipantStats>(),
       "id,name,remoteWindowShareStats,remoteCameraStats,remoteMicrophoneStats,userId"},
      {"participant generation", DefaultText<ZoketParticipantGenerationStats>(),
       "cameraId,frameInterval,enabled,cameraName,name,height,id,pixelRate,width"},
      {"bandwidth", DefaultText<ZoketBandwidthStats>(),
       "availableBandwidth,actualEncoderBitRate,leakyBucketDelay,totalTransmitBitRate,retransmitBitRate,"
       "targetEncoderBitRate"},
      {"rate shaper", DefaultText<ZoketRateShaperStats>(),
       "dropNormal,delayRetransmit,delayNormal,packetsRetransmit,packetsNormal"},
      {"connection", DefaultText<ZoketNetworkTransportStats>(),
       "connectionId,externalRemoteAddr,addressType,internalRemoteAddr,connectionType,componentType,"
       "externalLocalAddr,interfaceName,transportPlugIn,interfaceType,internalLocalAddr"},
      {"network interface", DefaultText<ZoketNetworkInterfaceStats>(), "isUp,name,type"},
      {"local video source", DefaultText<ZoketLocalVideoSourceStats>(),
       "format,id,frameIntervalMeasured,remoteRendererStreams,frameIntervalSet,height,localRendererStreams,name,"
       "totalFrames,width"},
      {"local video source without format", DefaultText<ZoketLocalVideoSourceStats>(NoFormat),
       "height,frameIntervalSet,remoteRendererStreams,frameIntervalMeasured,id,localRendererStreams,name,"
       "totalFrames,width"},
      {"local microphone", DefaultText<ZoketLocalMicrophoneStats>(),
       "agcAverageGain,remoteSpeakerStreams,aecEchoCoupling,localSpeakerStreams,bitsPerSample,format,id,"
       "numberOfChannels,name,sampleRateMeasured,noiseSuppressionSnr,sampleRateSet"},
      {"local microphone without format", DefaultText<ZoketLocalMicrophoneStats>(NoFormat),
       "agcAverageGain,remoteSpeakerStreams,aecEchoCoupling,localSpeakerStreams,bitsPerSample,id,numberOfChannels,"
       "noiseSuppressionSnr,name,sampleRateMeasured,sampleRateSet"},
      {"local speaker", DefaultText<ZoketLocalSpeakerStats>(),
       "bitsPerSample,format,id,name,numberOfChannels,sampleRateMeasured,sampleRateSet"},
      {"local speaker without format", DefaultText<ZoketLocalSpeakerStats>(NoFormat),
       "id,bitsPerSample,name,numberOfChannels,sampleRateMeasured,sampleRateSet"},
      {"local renderer", DefaultText<ZoketLocalRendererStats>(),
       "format,id,frameIntervalMeasured,frameIntervalSet,height,name,totalFrames,totalPixels,width"},
      {"local renderer without format", DefaultText<ZoketLocalRendererStats>(NoFormat),
       "height,frameIntervalSet,frameIntervalMeasured,id,name,totalFrames,totalPixels,width"},
      {"local renderer stream", DefaultText<ZoketLocalRendererStreamStats>(),
       "bufferDropped,height,bufferSize,id,name,width"},
      {"local speaker stream", DefaultText<ZoketLocalSpeakerStreamStats>(),
       "delay,numberOfChannels,bitsPerSample,format,highestThreshold,highThreshold,lastEnergy,maxThreshold,played,"
       "lastPlayed,lowThreshold,lowestThreshold,name,overrun,sampleRate,underrun"},
      {"local speaker stream without format", DefaultText<ZoketLocalSpeakerStreamStats>(NoFormat),
       "delay,numberOfChannels,lowThreshold,bitsPerSample,lastEnergy,highestThreshold,highThreshold,maxThreshold,"
       "played,lastPlayed,lowestThreshold,name,overrun,sampleRate,underrun"},
      {"remote video source", DefaultText<ZoketRemoteVideoSourceStats>(),
       "codecFir,fpsDecoded,showPixelRate,codecLayers,codecName,receiveNetworkPacketsLost,fpsDecoderInput,"
       "codecIFrames,codecNacks,id,fpsRendered,height,showWidth,localRendererStreams,receiveNetworkRecoveredWithFec,"
       "name,maxStreamFrameRate,receiveNetworkPacketsReordered,maxStreamHeight,maxStreamWidth,receiveNetworkBitRate,"
       "receiveNetworkPacketsConcealed,showFrameRate,showHeight,showState,width"},
      {"remote microphone", DefaultText<ZoketRemoteMicrophoneStats>(),
       "codecDtx,receiveNetworkDroppedPackets,codecQualitySetting,bitsPerSample,localSpeakerStreams,codecName,id,"
       "numberOfChannels,name,sampleRateMeasured,receiveNetworkBitRate,receiveNetworkDelay,receiveNetworkJitter,"
       "sampleRateSet"},
      {"remote renderer stream", DefaultText<ZoketRemoteRendererStreamStats>(),
       "codecFir,fps,codecName,codecIFrames,codecLayers,codecNacks,lastWidth,fpsInput,fpsSent,name,framesDropped,"
       "height,lastHeight,sendNetworkBitRate,sendNetworkRtt,width"},
      {"remote speaker stream", DefaultText<ZoketRemoteSpeakerStreamStats>(),
       "codecDtx,codecQualitySetting,bitsPerSample,codecName,name,numberOfChannels,sampleRate,sendNetworkBitRate,"
       "sendNetworkRtt"},
  };
  for (const OrderRow& row : rows) EXPECT_EQ(row.order, RootKeys(row.text)) << row.form;
}

TEST(StatsJson, ExactTexts) {
  const struct {
    const char* what;
    std::string text;
    const char* expected;
  } rows[] = {
      {"empty endpoint", DefaultText<ZoketEndpointStats>(),
       R"({"localWindowShareStats":[],"id":"","userStats":[],"localRendererStats":[],"buildTag":"",)"
       R"("libraryVersion":"","localCameraStats":[],"localMicrophoneStats":[],"processorModel":"",)"
       R"("networkInterfaceStats":[],"processorBrand":"","applicationTag":"","localMonitorStats":[],"timeStamp":"",)"
       R"("localSpeakerStats":[],"osVersion":"","osName":"","processorPhysicalCores":0,"processorLogicalCores":0,)"
       R"("processorSpeed":0})"},
      {"renderer defaults", DefaultText<ZoketLocalRendererStats>(),
       R"({"format":"ZOKET_MEDIAFORMAT_NULL","id":"","frameIntervalMeasured":9223372036854775807,)"
       R"("frameIntervalSet":9223372036854775807,"height":0,"name":"","totalFrames":0,"totalPixels":0,"width":0})"},
      {"speaker stream figures", DefaultText<ZoketLocalSpeakerStreamStats>([](ZoketLocalSpeakerStreamStats* r) {
         r->lastEnergy = -20;
         r->played = 5000000000ull;
         r->sampleRate = 0xFFFFFFFFu;
         r->format = ZOKET_MEDIAFORMAT_FL32;
         QelStringAssignCStr(&r->name, "quote\" back\\ tab\t nl\n bell\x07 \xC3\xA9");
       }),
       R"({"delay":0,"numberOfChannels":0,"bitsPerSample":0,"format":"ZOKET_MEDIAFORMAT_FL32",)"
       R"("highestThreshold":0,"highThreshold":0,"lastEnergy":-20,"maxThreshold":0,"played":5000000000,)"
       R"("lastPlayed":0,"lowThreshold":0,"lowestThreshold":0,"name":"quote\" back\\ tab\t nl\n bell\u0007 )"
       "\xC3\xA9"
       R"(","overrun":0,"sampleRate":4294967295,"underrun":0})"},
      {"format 0xFFFFFFFF left out", DefaultText<ZoketLocalSpeakerStats>([](ZoketLocalSpeakerStats* r) {
         r->format = static_cast<ZoketMediaFormat>(-1);
       }),
       R"({"id":"","bitsPerSample":0,"name":"","numberOfChannels":0,"sampleRateMeasured":0,"sampleRateSet":0})"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.expected, row.text) << row.what;
}

TEST(StatsJson, NestedRecordsAndArrays) {
  CountingAllocator allocator;
  ZoketRoomStats room;
  ZoketRoomStatsConstruct(&room, allocator);
  room.bandwidthVideo.availableBandwidth = 512;
  room.rateShaperAudio.dropNormal = 3;
  ZoketNetworkTransportStats connection;
  ZoketNetworkTransportStatsConstruct(&connection, allocator);
  connection.connectionId = 9;
  QelStringAssignCStr(&connection.componentType, "RTP");
  ASSERT_TRUE(QelVector_ZoketNetworkTransportStatsPushBack(&room.transportInformation, &connection));
  ZoketNetworkTransportStatsDestruct(&connection);
  const std::string text = Text(&room, allocator);
  EXPECT_NE(std::string::npos, text.find(R"("bandwidthVideo":{"availableBandwidth":512,)")) << text;
  EXPECT_NE(std::string::npos, text.find(R"("rateShaperAudio":{"dropNormal":3,)")) << text;
  EXPECT_NE(std::string::npos, text.find(R"("transportInformation":[{"connectionId":9,"externalRemoteAddr":"",)"))
      << text;
  EXPECT_NE(std::string::npos, text.find(R"("componentType":"RTP")")) << text;
  ZoketRoomStats back;
  Read(&back, text, allocator);
  EXPECT_EQ(text, Text(&back, allocator));
  ZoketRoomStatsDestruct(&back);
  ZoketRoomStatsDestruct(&room);
}

// Members of the wrong kind read as absent (numbers as 0): a page sending a
// number for a string, or an object for an array, never reaches a record as
// anything but a default.
TEST(StatsJson, ReadersTakeOnlyMembersOfTheirKind) {
  CountingAllocator allocator;
  const struct {
    const char* json;
    const char* expected;  // the user form read back
  } users[] = {
      {R"({"port":70000})", R"({"id":"","host":"","port":70000,"roomStats":[],"serviceType":""})"},
      {R"({"port":4294967297})", R"({"id":"","host":"","port":1,"roomStats":[],"serviceType":""})"},
      {R"({"port":"80","id":5,"host":null,"serviceType":["x"]})",
       R"({"id":"","host":"","port":0,"roomStats":[],"serviceType":""})"},
      {R"({"id":"me","roomStats":{"id":"r"}})", R"({"id":"me","host":"","port":0,"roomStats":[],"serviceType":""})"},
      {R"({"roomStats":"r"})", R"({"id":"","host":"","port":0,"roomStats":[],"serviceType":""})"},
      {R"([1,2])", R"({"id":"","host":"","port":0,"roomStats":[],"serviceType":""})"},
      {R"([{"id":"x"}])", R"({"id":"","host":"","port":0,"roomStats":[],"serviceType":""})"},
      {R"({"unknown":1,"id":"a"})", R"({"id":"a","host":"","port":0,"roomStats":[],"serviceType":""})"},
  };
  for (const auto& row : users) {
    ZoketUserStats user;
    Read(&user, row.json, allocator);
    EXPECT_EQ(row.expected, Text(&user, allocator)) << row.json;
    ZoketUserStatsDestruct(&user);
  }
  // Array items that are not objects give default records.
  ZoketUserStats user;
  Read(&user, R"({"roomStats":[1,"x",{"id":"r","cpuUsage":"9"},null]})", allocator);
  ASSERT_EQ(4u, QelVector_ZoketRoomStatsSize(&user.roomStats));
  EXPECT_STREQ("r", QelStringCStr(&user.roomStats.begin[2].id));
  EXPECT_EQ(0u, user.roomStats.begin[2].cpuUsage);
  EXPECT_STREQ("", QelStringCStr(&user.roomStats.begin[0].id));
  ZoketUserStatsDestruct(&user);

  ZoketNetworkInterfaceStats interface;
  Read(&interface, R"({"isUp":"true","name":"eth0"})", allocator);
  EXPECT_FALSE(interface.isUp);
  ZoketNetworkInterfaceStatsDestruct(&interface);
  Read(&interface, R"({"isUp":true})", allocator);
  EXPECT_TRUE(interface.isUp);
  ZoketNetworkInterfaceStatsDestruct(&interface);
}

TEST(StatsJson, FormatsReadByNameIgnoringCase) {
  CountingAllocator allocator;
  const struct {
    const char* json;
    ZoketMediaFormat expected;
  } rows[] = {
      {R"({"format":"zoket_mediaformat_i420"})", ZOKET_MEDIAFORMAT_I420},
      {R"({"format":"ZOKET_MEDIAFORMAT_Y8"})", ZOKET_MEDIAFORMAT_Y8},
      {R"({"format":"ZOKET_MEDIAFORMAT_H264"})", ZOKET_MEDIAFORMAT_NULL},
      {R"({"format":4})", ZOKET_MEDIAFORMAT_NULL},
      {R"({})", ZOKET_MEDIAFORMAT_NULL},
  };
  for (const auto& row : rows) {
    ZoketLocalRendererStats renderer;
    Read(&renderer, row.json, allocator);
    EXPECT_EQ(row.expected, renderer.format) << row.json;
    EXPECT_EQ(0x7FFFFFFFFFFFFFFFull, renderer.frameIntervalSet);
    ZoketLocalRendererStatsDestruct(&renderer);
  }
  ZoketLocalSpeakerStreamStats stream;
  Read(&stream, R"({"lastEnergy":-7,"played":5000000000,"delay":"1"})", allocator);
  EXPECT_EQ(-7, stream.lastEnergy);
  EXPECT_EQ(5000000000ull, stream.played);
  EXPECT_EQ(0u, stream.delay);
  ZoketLocalSpeakerStreamStatsDestruct(&stream);
}

TEST(StatsJson, NestedFiguresReadOnlyWhenPresent) {
  CountingAllocator allocator;
  ZoketRoomStats room;
  Read(&room,
       R"({"id":"r","bandwidthAudio":{"availableBandwidth":64},"bandwidthVideo":7,"rateShaperApp":{"dropNormal":"x"}})",
       allocator);
  EXPECT_EQ(64u, room.bandwidthAudio.availableBandwidth);
  EXPECT_EQ(0u, room.bandwidthVideo.availableBandwidth);
  EXPECT_EQ(0u, room.rateShaperApp.dropNormal);
  ZoketRoomStatsDestruct(&room);
  ZoketBandwidthStats bandwidth;
  ZoketBandwidthStatsConstruct(&bandwidth, allocator);
  bandwidth.leakyBucketDelay = 11;
  bandwidth.retransmitBitRate = 12;
  QelJson value;
  QelJsonConstruct(&value, R"({"retransmitBitRate":5})", allocator);
  ZoketBandwidthStatsFromJson(&bandwidth, &value);
  EXPECT_EQ(11u, bandwidth.leakyBucketDelay);
  EXPECT_EQ(5u, bandwidth.retransmitBitRate);
  QelJsonDestruct(&value);
}

TEST(StatsJson, FullTreeReadsBackToTheSameText) {
  CountingAllocator allocator;
  ZoketEndpointStats endpoint, back;
  ZoketStatsBuildFullTree(&endpoint, allocator);
  const std::string text = Text(&endpoint, allocator);
  Read(&back, text, allocator);
  EXPECT_EQ(text, Text(&back, allocator));
  ZoketEndpointStatsDestruct(&back);
  ZoketEndpointStatsDestruct(&endpoint);
}

// The first writers of a process learn the members' orders; several at once
// must each write the tree's bytes, whichever of them keeps the order. (The
// first test of the text writer in this file, so that it meets no order kept.)
TEST(StatsJson, TextWritersLearningAtOnceAgree) {
  CountingAllocator allocator;
  ZoketEndpointStats endpoint;
  ZoketStatsBuildFullTree(&endpoint, allocator);
  const std::string expected = Text(&endpoint, allocator);
  std::vector<std::string> written(8);
  std::vector<std::thread> writers;
  for (std::string& text : written)
    writers.emplace_back([&endpoint, &text, &allocator] {
      QelString output;
      QelStringConstructDefault(&output, allocator);
      if (ZoketEndpointStatsWriteJson(&endpoint, &output)) text.assign(QelStringCStr(&output), output.length);
      QelStringDestruct(&output);
    });
  for (std::thread& writer : writers) writer.join();
  for (const std::string& text : written) EXPECT_EQ(expected, text);
  ZoketEndpointStatsDestruct(&endpoint);
}

// The text writer skips the value tree; its bytes must be the tree's, with
// formats present and left out, and with strings the writer has to escape.
TEST(StatsJson, TextWriterWritesTheTreesBytes) {
  struct Row {
    const char* what;
    void (*adjust)(ZoketEndpointStats*);
  };
  const Row rows[] = {
      {"full tree", [](ZoketEndpointStats*) {}},
      {"formats without names",
       [](ZoketEndpointStats* endpoint) {
         for (ZoketLocalVideoSourceStats* camera = endpoint->localCameraStats.begin;
              camera != endpoint->localCameraStats.end; ++camera)
           NoFormat(camera);
         for (ZoketLocalSpeakerStats* speaker = endpoint->localSpeakerStats.begin;
              speaker != endpoint->localSpeakerStats.end; ++speaker)
           NoFormat(speaker);
       }},
      {"escaped and cut strings",
       [](ZoketEndpointStats* endpoint) {
         QelStringAssignCStr(&endpoint->osName, "tab\t quote\" slash/ \xE2\x82\xAC bad \xC3( \x01");
         QelStringAssignCStrLen(&endpoint->userStats.begin->id, "before\0after", 12);
       }},
      {"empty tree", nullptr},
  };
  for (const Row& row : rows) {
    CountingAllocator allocator;
    ZoketEndpointStats endpoint;
    if (row.adjust != nullptr) {
      ZoketStatsBuildFullTree(&endpoint, allocator);
      row.adjust(&endpoint);
    } else {
      ZoketEndpointStatsConstruct(&endpoint, allocator);
    }
    QelString text;
    QelStringConstructCStr(&text, "kept:", allocator);
    ASSERT_TRUE(ZoketEndpointStatsWriteJson(&endpoint, &text)) << row.what;
    EXPECT_EQ("kept:" + Text(&endpoint, allocator), std::string(QelStringCStr(&text), text.length)) << row.what;
    QelStringDestruct(&text);
    ZoketEndpointStatsDestruct(&endpoint);
  }
}

TEST(StatsJson, TextWriterThatCannotGrowLeavesTheOutput) {
  CountingAllocator allocator;
  ZoketEndpointStats endpoint;
  ZoketStatsBuildFullTree(&endpoint, allocator);
  qel::test::RefusingAllocator output(qel::test::RefusingAllocator::kNever, 4096);
  QelString text;
  QelStringConstructCStr(&text, "kept", output);
  EXPECT_FALSE(ZoketEndpointStatsWriteJson(&endpoint, &text));
  EXPECT_EQ("kept", std::string(QelStringCStr(&text), text.length));
  EXPECT_EQ('\0', QelStringCStr(&text)[text.length]);
  QelStringDestruct(&text);
  ZoketEndpointStatsDestruct(&endpoint);
}

// An independent strict parser reads the text of a full tree and finds the
// orders of the forms in it.
TEST(StatsJsonInterop, PythonReadsTheFullTree) {
  QEL_REQUIRE_PEER("/usr/bin/python3");
  CountingAllocator allocator;
  ZoketEndpointStats endpoint;
  ZoketStatsBuildFullTree(&endpoint, allocator);
  QelStringAssignCStr(&endpoint.osName, "tab\t quote\" \xE2\x82\xAC \x01");
  const std::string text = Text(&endpoint, allocator);
  ZoketEndpointStatsDestruct(&endpoint);
  const std::string output = zoket::test::Python(text,
                                                 "r=d['userStats'][0]['roomStats'][1]\n"
                                                 "print(','.join(d))\n"
                                                 "print(','.join(r))\n"
                                                 "print(','.join(r['participantStats'][7]['remoteCameraStats'][0]))\n"
                                                 "print(len(r['participantStats']), "
                                                 "d['osName'].encode('unicode_escape').decode())");
  const std::string expected = RootKeys(text) + "\n" + RootKeys(DefaultText<ZoketRoomStats>()) + "\n" +
                               RootKeys(DefaultText<ZoketRemoteVideoSourceStats>()) + "\n" +
                               "8 tab\\t quote\" \\u20ac \\x01\n";
  EXPECT_EQ(expected, output);
}

}  // namespace
