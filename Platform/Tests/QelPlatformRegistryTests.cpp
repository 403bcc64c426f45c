// The registry stand-in, checked through its file as an outside reader sees
// it.
#include "Platform/QelPlatformRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class QelPlatformRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("QelRegistry-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    QelPlatformRegistrySetFolder((folder_ / "store").c_str());
  }
  void TearDown() override {
    QelPlatformRegistrySetFolder(nullptr);
    fs::remove_all(folder_);
  }

  // The root's file as text; "(none)" when it does not exist.
  std::string File() {
    std::ifstream stream(folder_ / "store" / "HKEY_CLASSES_ROOT.txt");
    if (!stream) return "(none)";
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
  }
  void WriteFile(const std::string& content) {
    fs::create_directories(folder_ / "store");
    std::ofstream(folder_ / "store" / "HKEY_CLASSES_ROOT.txt") << content;
  }

  static LONG Create(const char* path, const char* value = nullptr, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyEx(HKEY_CLASSES_ROOT, path, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key, disposition);
    if (result != ERROR_SUCCESS) return result;
    if (value != nullptr) result = RegSetValueEx(key, nullptr, 0, REG_SZ, value, static_cast<DWORD>(strlen(value)));
    RegCloseKey(key);
    return result;
  }

  fs::path folder_;
};

TEST_F(QelPlatformRegistryTest, KeysAreListedInCreationOrderWithTheirValues) {
  EXPECT_EQ(File(), "(none)");
  DWORD disposition = 0;
  EXPECT_EQ(Create("Zoket.Thing\\CLSID", "{1}", &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(Create("Zoket.Thing", "A \"quoted\" C:\\path\nnext\x7f"), ERROR_SUCCESS);
  EXPECT_EQ(Create("zoket.thing\\clsid", nullptr, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(Create("Other", ""), ERROR_SUCCESS);
  const std::string expected =
      "[Zoket.Thing]\n"
      "@=\"A \\\"quoted\\\" C:\\\\path\\x0Anext\\x7F\"\n"
      "[Zoket.Thing\\CLSID]\n"
      "@=\"{1}\"\n"
      "[Other]\n"
      "@=\"\"\n";
  EXPECT_EQ(File(), expected);

  // The file reads back as written: another change leaves the rest alone.
  EXPECT_EQ(Create("Other\\Sub"), ERROR_SUCCESS);
  EXPECT_EQ(File(), expected + "[Other\\Sub]\n");
}

TEST_F(QelPlatformRegistryTest, KeysWithSubkeysStayUntilTheSubkeysGo) {
  ASSERT_EQ(Create("clsid\\{C}\\InprocServer32", "/lib/module.so"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "CLSID\\{C}"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "CLSID\\{c}\\INPROCSERVER32"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "CLSID\\{C}\\InprocServer32"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "CLSID\\{C}"), ERROR_SUCCESS);
  EXPECT_EQ(File(), "[clsid]\n");

  // A key deleted while a handle to it is open.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "clsid"), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, "x", 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryInfoKey(key, nullptr, nullptr), ERROR_KEY_DELETED);
  HKEY below = nullptr;
  EXPECT_EQ(RegCreateKeyEx(key, "Sub", 0, KEY_ALL_ACCESS, &below, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(File(), "");
}

TEST_F(QelPlatformRegistryTest, InformationCountsDirectSubkeysAndTheValue) {
  ASSERT_EQ(Create("A\\B\\C"), ERROR_SUCCESS);
  ASSERT_EQ(Create("A\\D", "value"), ERROR_SUCCESS);
  ASSERT_EQ(Create("AB"), ERROR_SUCCESS);
  struct Case {
    const char* path;  // null: the root
    DWORD subKeys;
    DWORD values;
  };
  for (const Case& c : {Case{nullptr, 2, 0}, Case{"a", 2, 0}, Case{"A\\B", 1, 0}, Case{"A\\D", 0, 1}}) {
    HKEY key = HKEY_CLASSES_ROOT;
    if (c.path != nullptr) {
      ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, c.path, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    }
    DWORD subKeys = 99;
    DWORD values = 99;
    EXPECT_EQ(RegQueryInfoKey(key, &subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, c.subKeys) << (c.path != nullptr ? c.path : "root");
    EXPECT_EQ(values, c.values) << (c.path != nullptr ? c.path : "root");
    RegCloseKey(key);
  }
  HKEY missing = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "A\\E", 0, KEY_ALL_ACCESS, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
}

TEST_F(QelPlatformRegistryTest, RequestsOutsideTheStoresFormAreRefused) {
  const std::string longSegment(256, 's');
  for (const char* path : {"", "\\A", "A\\", "A\\\\B", "A\nB", longSegment.c_str()}) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, path, 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_INVALID_PARAMETER)
        << path;
  }
  EXPECT_EQ(Create(std::string(255, 's').c_str()), ERROR_SUCCESS);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "A", 1 /* volatile */, KEY_ALL_ACCESS, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyEx(nullptr, "A", 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_INVALID_HANDLE);
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "A", 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, "named", 0, REG_SZ, "x", 1), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(key, nullptr, 0, 4 /* a number */, "x", 1), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, "a\0b", 3), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, nullptr, 1), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(HKEY_CLASSES_ROOT, nullptr, 0, REG_SZ, "x", 1), ERROR_INVALID_PARAMETER);
  // A terminator given with the text is not part of it.
  EXPECT_EQ(RegSetValueEx(key, "", 0, REG_SZ, "text", 5), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(File(), "[" + std::string(255, 's') + "]\n[A]\n@=\"text\"\n");
}

TEST_F(QelPlatformRegistryTest, AFileNotInTheStoresFormIsLeftAlone) {
  for (const std::string content : {"junk\n", "@=\"value before any key\"\n", "[A]\n@=\"unterminated\n",
                                    "[A]\n@=\"one\"\n@=\"two\"\n", "[A]\n@=\"bad \\q escape\"\n"}) {
    WriteFile(content);
    EXPECT_EQ(Create("B"), ERROR_BADDB) << content;
    EXPECT_EQ(File(), content);
  }
  WriteFile("[A]\n\n@=\"blank lines are skipped\"\n");
  EXPECT_EQ(Create("B"), ERROR_SUCCESS);
  EXPECT_EQ(File(), "[A]\n@=\"blank lines are skipped\"\n[B]\n");
}

TEST_F(QelPlatformRegistryTest, TheFolderIsASetting) {
  char path[4096];
  ASSERT_TRUE(QelPlatformRegistryGetFile(HKEY_CLASSES_ROOT, path, sizeof path));
  EXPECT_EQ(fs::path(path), folder_ / "store" / "HKEY_CLASSES_ROOT.txt");
  EXPECT_FALSE(QelPlatformRegistryGetFile(HKEY_CLASSES_ROOT, path, 4));

  // A folder that cannot be made: nothing is written, and reads find nothing.
  fs::create_directories(folder_);
  std::ofstream(folder_ / "file") << "not a folder";
  QelPlatformRegistrySetFolder((folder_ / "file" / "store").c_str());
  EXPECT_EQ(Create("A"), ERROR_PATH_NOT_FOUND);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "A", 0, KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND);

  // Without a setting the environment decides.
  QelPlatformRegistrySetFolder(nullptr);
  const char* saved = std::getenv("QEL_REGISTRY_FOLDER");
  const std::string previous = saved != nullptr ? saved : "";
  setenv("QEL_REGISTRY_FOLDER", (folder_ / "from-environment").c_str(), 1);
  EXPECT_EQ(Create("A"), ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(folder_ / "from-environment" / "HKEY_CLASSES_ROOT.txt"));
  if (saved != nullptr) {
    setenv("QEL_REGISTRY_FOLDER", previous.c_str(), 1);
  } else {
    unsetenv("QEL_REGISTRY_FOLDER");
  }
}

}  // namespace
