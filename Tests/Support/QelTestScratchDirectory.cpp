// Every test program writes its scratch files (peer logs, pid files,
// captures, sound files) into a directory of its own, removed when every
// test passed and kept, with its path printed, when one failed.
//
// The directory becomes TMPDIR and TEST_TMPDIR before the first test runs,
// so ::testing::TempDir(), std::filesystem::temp_directory_path() and the
// peer programs the tests start all write there without being told.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class ScratchDirectoryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* parent = getenv("TMPDIR");
    std::string pattern = std::string(parent != nullptr && parent[0] != '\0' ? parent : "/tmp") + "/qel-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;  // tests then write where they always did
    directory_ = pattern;
    setenv("TMPDIR", directory_.c_str(), 1);
    setenv("TEST_TMPDIR", directory_.c_str(), 1);
  }

  void TearDown() override {
    if (directory_.empty()) return;
    if (::testing::UnitTest::GetInstance()->Passed()) {
      std::error_code ignored;
      std::filesystem::remove_all(directory_, ignored);
    } else {
      std::fprintf(stderr, "Scratch files of the failed run kept in %s\n", directory_.c_str());
    }
  }

 private:
  std::string directory_;
};

// gtest owns and deletes the environment.
[[maybe_unused]] ::testing::Environment* const scratchDirectoryEnvironment =
    ::testing::AddGlobalTestEnvironment(new ScratchDirectoryEnvironment);

}  // namespace
