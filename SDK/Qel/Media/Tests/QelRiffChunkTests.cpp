// The RIFF chunk tree: hand-built files for the layout rules, and WAV files
// that ffmpeg writes with LIST/INFO metadata and an odd-sized data chunk.
#include "Media/QelRiffChunk.h"
#include "Rtp/Tests/QelGstPeer.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

void AppendSize(Bytes& bytes, std::uint32_t size) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(size >> shift));
}

// A chunk with `data` bytes of payload (and its pad byte when odd).
Bytes Chunk(const std::string& id, const Bytes& data) {
  Bytes bytes;
  Append(bytes, id);
  AppendSize(bytes, std::uint32_t(data.size()));
  bytes.insert(bytes.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) bytes.push_back(0);
  return bytes;
}

Bytes List(const std::string& id, const std::string& type, const std::vector<Bytes>& children) {
  Bytes body;
  Append(body, type);
  for (const Bytes& child : children) body.insert(body.end(), child.begin(), child.end());
  Bytes bytes;
  Append(bytes, id);
  AppendSize(bytes, std::uint32_t(body.size()));
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

class RiffChunkTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path Write(const Bytes& bytes) {
    const std::filesystem::path path = folder_ / ("riff" + std::to_string(files_++));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }

  // Reads the tree of a file; the file position after it goes to *end.
  bool Read(const std::filesystem::path& path, QelRiffChunk* chunk, QelInt64* end = nullptr) {
    QelFile file;
    if (QelFileOpen(&file, path.c_str(), QEL_FILEMODE_Read | QEL_FILEMODE_Binary) == nullptr) return false;
    const bool ok = QelRiffChunkConstructFromFile(chunk, &file, allocator_) != nullptr;
    if (end != nullptr) *end = QelFileGetPosition(&file);
    QelFileDestruct(&file);
    return ok;
  }

  const QelRiffChunk* ChildAt(const QelRiffChunk* chunk, QelSizeT index) {
    return static_cast<const QelRiffChunk*>(chunk->children.begin[index]);
  }

  CountingAllocator allocator_;
  std::filesystem::path folder_ = std::filesystem::absolute(mkdtemp(std::string("riff-XXXXXX").data()));
  int files_ = 0;
};

TEST_F(RiffChunkTest, FormTypeAloneHasNoChildren) {
  QelRiffChunk riff;
  ASSERT_TRUE(Read(Write(List("RIFF", "WAVE", {})), &riff));
  EXPECT_STREQ("RIFF", riff.id);
  EXPECT_STREQ("WAVE", riff.listType);
  EXPECT_EQ(4u, riff.size);
  EXPECT_EQ(8u, riff.dataPosition);
  EXPECT_EQ(0u, QelVector_QelVoidPtrSize(&riff.children));
  EXPECT_EQ(0x46464952u, QelRiffChunkGetId(&riff));
  QelRiffChunkDestruct(&riff);
}

TEST_F(RiffChunkTest, SiblingsFollowTheirPredecessorsData) {
  const Bytes file = List("RIFF", "WAVE", {Chunk("fmt ", Bytes(16, 1)), Chunk("data", Bytes(6, 2))});
  QelRiffChunk riff;
  QelInt64 end = 0;
  ASSERT_TRUE(Read(Write(file), &riff, &end));
  ASSERT_EQ(2u, QelVector_QelVoidPtrSize(&riff.children));
  const QelRiffChunk* fmt = QelRiffChunkFind(&riff, "fmt ");
  ASSERT_EQ(ChildAt(&riff, 0), fmt);
  EXPECT_EQ(20u, fmt->dataPosition);
  EXPECT_EQ(16u, fmt->size);
  EXPECT_STREQ("", fmt->listType);
  const QelRiffChunk* data = QelRiffChunkFind(&riff, "data");
  ASSERT_EQ(ChildAt(&riff, 1), data);
  EXPECT_EQ(44u, data->dataPosition);  // header at 36
  EXPECT_EQ(QelInt64(file.size()), end);
  EXPECT_EQ(nullptr, QelRiffChunkFind(&riff, "FMT "));  // ids are compared byte for byte
  EXPECT_EQ(nullptr, QelRiffChunkFind(&riff, "fmt"));
  QelRiffChunkDestruct(&riff);
}

TEST_F(RiffChunkTest, OddChunkSkipsItsPadByte) {
  Bytes file(92, 0);  // the chunk's data starts at 100
  const Bytes odd = Chunk("odd ", Bytes(5, 7));
  file.insert(file.end(), odd.begin(), odd.end());
  const std::filesystem::path path = Write(file);
  QelFile handle;
  ASSERT_NE(nullptr, QelFileOpen(&handle, path.c_str(), QEL_FILEMODE_Read | QEL_FILEMODE_Binary));
  ASSERT_TRUE(QelFileSetPosition(&handle, 92));
  QelRiffChunk chunk;
  ASSERT_NE(nullptr, QelRiffChunkConstructFromFile(&chunk, &handle, allocator_));
  EXPECT_EQ(100u, chunk.dataPosition);
  EXPECT_EQ(5u, chunk.size);
  EXPECT_EQ(106, QelFileGetPosition(&handle));
  QelRiffChunkDestruct(&chunk);
  QelFileDestruct(&handle);
}

TEST_F(RiffChunkTest, NestedListsAreDescendedAndFoundByType) {
  const Bytes file = List("RIFF", "WAVE",
                          {List("LIST", "adtl", {Chunk("labl", Bytes(4, 3))}),
                           List("LIST", "INFO", {Chunk("INAM", Bytes(3, 'a'))}), Chunk("data", Bytes(2, 0))});
  QelRiffChunk riff;
  ASSERT_TRUE(Read(Write(file), &riff));
  const QelRiffChunk* info = QelRiffChunkFindList(&riff, "INFO");
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(ChildAt(&riff, 1), info);
  ASSERT_EQ(1u, QelVector_QelVoidPtrSize(&info->children));
  EXPECT_EQ(3u, QelRiffChunkFind(info, "INAM")->size);
  EXPECT_EQ(ChildAt(&riff, 0), QelRiffChunkFind(&riff, "LIST"));  // the first list, whatever its type
  EXPECT_EQ(nullptr, QelRiffChunkFindList(&riff, "info"));
  QelRiffChunkDestruct(&riff);
}

TEST_F(RiffChunkTest, TruncatedTreesFailWithoutLeaks) {
  const Bytes file = List("RIFF", "WAVE", {List("LIST", "INFO", {Chunk("INAM", Bytes(3, 'a'))}), Chunk("data", {})});
  for (std::size_t length :
       {std::size_t(0), std::size_t(7), std::size_t(10), std::size_t(20), file.size() - 8, file.size() - 1}) {
    QelRiffChunk riff;
    EXPECT_FALSE(Read(Write(Bytes(file.begin(), file.begin() + length)), &riff)) << length;
  }
  allocator_.ExpectNoLeaks();
}

TEST_F(RiffChunkTest, DeepNestingIsRefused) {
  Bytes nested = Chunk("data", {});
  for (QelUint depth = 0; depth < QEL_RIFF_MAX_DEPTH; ++depth) nested = List("LIST", "deep", {nested});
  QelRiffChunk riff;
  EXPECT_TRUE(Read(Write(nested), &riff));
  QelRiffChunkDestruct(&riff);
  EXPECT_FALSE(Read(Write(List("RIFF", "WAVE", {nested})), &riff));
  allocator_.ExpectNoLeaks();
}

TEST_F(RiffChunkTest, RefusedMemoryFailsTheRead) {
  const std::filesystem::path path =
      Write(List("RIFF", "WAVE", {Chunk("fmt ", Bytes(16, 1)), List("LIST", "INFO", {Chunk("INAM", {1})})}));
  qel::test::ForEachRefusal([&](qel::test::RefusingAllocator& allocator) {
    QelFile file;
    ASSERT_NE(nullptr, QelFileOpen(&file, path.c_str(), QEL_FILEMODE_Read | QEL_FILEMODE_Binary));
    QelRiffChunk riff;
    if (QelRiffChunkConstructFromFile(&riff, &file, allocator) != nullptr) QelRiffChunkDestruct(&riff);
    QelFileDestruct(&file);
  });
}

// A WAV file that ffmpeg writes: 8-bit mono samples, title and artist as
// LIST/INFO, an odd number of samples.
TEST_F(RiffChunkTest, ReadsWavFilesThatFfmpegWrites) {
  const std::filesystem::path wav = folder_ / "tone.wav";
  if (qel::test::RunQuietly({"ffmpeg",
                             "-hide_banner",
                             "-loglevel",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             "sine=frequency=440:sample_rate=8000",
                             "-af",
                             "atrim=end_sample=101",
                             "-ac",
                             "1",
                             "-c:a",
                             "pcm_u8",
                             "-metadata",
                             "title=abc",
                             "-metadata",
                             "artist=Someone",
                             wav.string()}) != 0) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "ffmpeg missing";
    GTEST_SKIP() << "ffmpeg missing";
  }
  // A chunk after the odd data chunk, counted in the RIFF size.
  std::ifstream in(wav, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  ASSERT_EQ(0u, bytes.size() % 2);  // ffmpeg writes the odd data chunk's pad byte
  const Bytes trailer = Chunk("junk", {1, 2, 3});
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  const std::uint32_t riffSize = std::uint32_t(bytes.size() - 8);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = std::uint8_t(riffSize >> (8 * i));

  QelRiffChunk riff;
  ASSERT_TRUE(Read(Write(bytes), &riff));
  EXPECT_STREQ("WAVE", riff.listType);
  const QelRiffChunk* fmt = QelRiffChunkFind(&riff, "fmt ");
  ASSERT_NE(nullptr, fmt);
  EXPECT_EQ(20u, fmt->dataPosition);
  const std::uint8_t* format = bytes.data() + fmt->dataPosition;
  EXPECT_EQ(1, format[0] | format[1] << 8);  // PCM
  EXPECT_EQ(1, format[2] | format[3] << 8);  // mono
  EXPECT_EQ(8000, format[4] | format[5] << 8 | format[6] << 16);
  const QelRiffChunk* info = QelRiffChunkFindList(&riff, "INFO");
  ASSERT_NE(nullptr, info);
  const QelRiffChunk* title = QelRiffChunkFind(info, "INAM");
  ASSERT_NE(nullptr, title);
  EXPECT_EQ(0, std::memcmp(bytes.data() + title->dataPosition, "abc", 3));
  const QelRiffChunk* artist = QelRiffChunkFind(info, "IART");
  ASSERT_NE(nullptr, artist);
  EXPECT_EQ(0, std::memcmp(bytes.data() + artist->dataPosition, "Someone", 7));
  const QelRiffChunk* data = QelRiffChunkFind(&riff, "data");
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(101u, data->size);
  const QelRiffChunk* junk = QelRiffChunkFind(&riff, "junk");
  ASSERT_NE(nullptr, junk);
  EXPECT_EQ(data->dataPosition + 102 + 8, junk->dataPosition);
  EXPECT_EQ(3u, junk->size);
  QelRiffChunkDestruct(&riff);
}

}  // namespace
