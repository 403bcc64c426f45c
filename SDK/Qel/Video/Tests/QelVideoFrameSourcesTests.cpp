// Frames from a JPEG data URI and from BMP files: the accepted forms, each
// refusal (with nothing left allocated), and the BMP's rows turned top-down.
#include "Os/QelString.h"
#include "Utils/QelBase64.h"
#include "Video/QelVideoFrameConvert.h"
#include "Video/QelVideoFrameSources.h"
#include "Video/Tests/QelJpegTestStreams.h"
#include "Video/Tests/QelVideoTestFrames.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <string>

namespace {

using qel::video::test::Append;
using qel::video::test::Bytes;
using qel::video::test::Header;
using qel::video::test::Picture;

class VideoFrameSources : public qel::video::test::FrameTest {
 protected:
  QelVideoFrame* FromUri(const std::string& prefix, const Bytes& bytes) {
    QelString uri;
    QelStringConstructCStr(&uri, prefix.c_str(), allocator_);
    QelBase64EncodeAppend(bytes.data(), bytes.size(), &uri, false);
    QelVideoFrame frame;
    QelVideoFrame* made = QelVideoFrameConstructFromJpegDataUri(&frame, &uri, allocator_);
    QelStringDestruct(&uri);
    return made == nullptr ? nullptr : Keep(frame);
  }
  QelVideoFrame* FromBmp(const Bytes& file) {
    char path[] = "/tmp/qelbmpXXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(static_cast<ssize_t>(file.size()), write(fd, file.data(), file.size()));
    close(fd);
    QelVideoFrame frame;
    QelVideoFrame* made = QelVideoFrameConstructFromBmpFile(&frame, path, allocator_);
    std::remove(path);
    return made == nullptr ? nullptr : Keep(frame);
  }
};

TEST_F(VideoFrameSources, JpegDataUri) {
  const Bytes jpeg = Picture(Header{}, 1, 4);
  for (const char* prefix : {"data:image/jpeg;base64,", "DATA:IMAGE/JPEG;BASE64,"}) {
    QelVideoFrame* frame = FromUri(prefix, jpeg);
    ASSERT_NE(nullptr, frame) << prefix;
    EXPECT_EQ(QelVideoFourCc("JPEG"), QelVideoFrameGetFormat(frame)->code);
    EXPECT_EQ(16u, QelVideoFrameGetWidth(frame));
    QelVideoFrame out;
    const QelMediaFormat i420 = qel::video::test::Format("I420");
    ASSERT_NE(nullptr, QelVideoFrameConvert(&out, &i420, frame, allocator_));
    EXPECT_EQ(128, QelVideoFrameGetPlaneData(Keep(out), 0)[0]);
  }
  EXPECT_EQ(nullptr, FromUri("data:image/png;base64,", jpeg));
  EXPECT_EQ(nullptr, FromUri("data:image/jpeg;base64,", Bytes{0xFF, 0xD9}));  // not a JPEG header
  EXPECT_EQ(nullptr, FromUri("data:image/jpeg;base64,!", jpeg));              // not base64
  EXPECT_EQ(nullptr, FromUri("data:image/jpeg", Bytes{}));                    // shorter than the prefix
  EXPECT_EQ(4u, frames_.size());  // two frames and their conversions, nothing for the refusals
}

// A BMP header for the given fields, then the pixel bytes.
Bytes Bmp(QelInt width, QelInt height, QelUint bits, QelUint compression, QelUint imageSize, const Bytes& pixels) {
  Bytes file{'B', 'M'};
  const auto le32 = [&](QelUint v) {
    Append(file, {int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)});
  };
  le32(static_cast<QelUint>(54 + pixels.size()));
  le32(0);
  le32(54);
  le32(40);
  le32(static_cast<QelUint>(width));
  le32(static_cast<QelUint>(height));
  Append(file, {1, 0, int(bits & 0xFF), int(bits >> 8)});
  le32(compression);
  le32(imageSize);
  while (file.size() < 54) file.push_back(0);
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

TEST_F(VideoFrameSources, BmpRowsComeTopDown) {
  // 3 x 2: rows of 9 bytes padded to 12; the bottom row first in the file.
  Bytes pixels(24, 0);
  for (int i = 0; i < 9; ++i) {
    pixels[i] = static_cast<QelUint8>(100 + i);       // bottom row
    pixels[12 + i] = static_cast<QelUint8>(200 + i);  // top row
  }
  QelVideoFrame* frame = FromBmp(Bmp(3, 2, 24, 0, 24, pixels));
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(QelVideoFourCc("24BG"), QelVideoFrameGetFormat(frame)->code);
  EXPECT_EQ(12u, QelVideoFrameGetPlane(frame, 0)->pitch);
  EXPECT_EQ(200, QelVideoFrameGetPlaneData(frame, 0)[0]);
  EXPECT_EQ(108, QelVideoFrameGetPlaneData(frame, 0)[12 + 8]);
  EXPECT_NE(nullptr, FromBmp(Bmp(3, 2, 24, 0, 0, pixels)));  // size 0: the rest of the file
}

TEST_F(VideoFrameSources, RefusedBmpFiles) {
  const Bytes pixels(24, 0);
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"32-bit", Bmp(3, 2, 32, 0, 24, pixels)},
      {"run-length coded", Bmp(3, 2, 24, 1, 24, pixels)},
      {"top-down", Bmp(3, -2, 24, 0, 24, pixels)},
      {"negative width", Bmp(-3, 2, 24, 0, 24, pixels)},
      // 0x55555556 x 3 wraps to 2 in 32 bits, and 12 x 2 would match the size.
      {"width whose pitch wraps", Bmp(0x55555556, 2, 24, 0, 24, pixels)},
      {"wider than any picture", Bmp(16385, 1, 24, 0, 49156, Bytes(49156, 0))},
      {"size not rows x pitch", Bmp(3, 2, 24, 0, 20, pixels)},
      {"pixels cut short", Bmp(3, 2, 24, 0, 24, Bytes(20, 0))},
      {"not BM", Bytes{'M', 'B', 0, 0}},
      {"header cut short", Bytes{'B', 'M', 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(nullptr, FromBmp(c.file)) << c.name;
}

}  // namespace
