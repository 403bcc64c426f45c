// The built plug-in module as browsers and installers see it: what it
// exports, and what its registration leaves in the registry's files.
#include "Platform/QelPlatformRegistry.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXIdentifiers.h"
#include "ZoketClientPlugIn/Tests/QelNpapiTestBrowser.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern "C" {
HRESULT DllRegisterServer(void);
HRESULT DllUnregisterServer(void);
}

namespace {

namespace fs = std::filesystem;

typedef HRESULT (*RegistrationExport)(void);

// A registry folder of the test's own, for this process and the module.
class QelBrowserPlugInModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("QelPlugInRegistry-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    ASSERT_EQ(::setenv("QEL_REGISTRY_FOLDER", folder_.c_str(), 1), 0);
  }
  void TearDown() override {
    ::unsetenv("QEL_REGISTRY_FOLDER");
    fs::remove_all(folder_);
  }

  std::string RegistryFile() {
    std::ifstream stream(folder_ / "HKEY_CLASSES_ROOT.txt");
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
  }

  fs::path folder_;
};

TEST_F(QelBrowserPlugInModuleTest, ExportsOnlyTheEntryPointsAndRegistersItself) {
  void* module = ::dlopen(QEL_TEST_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto describe = reinterpret_cast<const char* (*)(void)>(::dlsym(module, "NP_GetMIMEDescription"));
  ASSERT_NE(describe, nullptr);
  EXPECT_STREQ(describe(), "application/x-ZoketClientPlugIn-4.1.12.8::Zoket Client Web-Browser Plugin");
  for (const char* entry : {"NP_GetEntryPoints", "NP_Initialize", "NP_Shutdown", "NP_GetValue", "DllGetClassObject",
                            "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"}) {
    EXPECT_NE(::dlsym(module, entry), nullptr) << entry;
  }
  for (const char* internal : {"ZoketModuleObjectCount", "ZoketClientPlugInRegistryInitialize", "RegCreateKeyEx",
                               "QelBrowserPlugInInstanceConstruct"}) {
    EXPECT_EQ(::dlsym(module, internal), nullptr) << internal;
  }

  auto doRegister = reinterpret_cast<RegistrationExport>(::dlsym(module, "DllRegisterServer"));
  auto doUnregister = reinterpret_cast<RegistrationExport>(::dlsym(module, "DllUnregisterServer"));
  ASSERT_EQ(doRegister(), S_OK);
  char classId[QEL_PLATFORM_GUID_TEXT_SIZE];
  QelPlatformGuidToText(CLSID_QelBrowserPlugInObject, classId);
  const std::string clsid = std::string("clsid\\") + classId;
  const std::string mime = "MIME\\Database\\Content Type\\application/x-ZoketClientPlugIn-4.1.12.8";
  const std::string modulePath = fs::canonical(QEL_TEST_PLUGIN_MODULE).string();
  EXPECT_EQ(RegistryFile(),
            "[clsid]\n"
            "[" +
                clsid +
                "]\n@=\"Zoket Browser PlugIn\"\n"
                "[" +
                clsid +
                "\\Control]\n@=\"\"\n"
                "[" +
                clsid + "\\InprocServer32]\n@=\"" + modulePath +
                "\"\n"
                "[" +
                clsid +
                "\\ProgId]\n@=\"Zoket.QelBrowserPlugIn\"\n"
                "[Zoket.QelBrowserPlugIn]\n@=\"Zoket Browser PlugIn\"\n"
                "[Zoket.QelBrowserPlugIn\\CLSID]\n@=\"" +
                classId +
                "\"\n"
                "[MIME]\n[MIME\\Database]\n[MIME\\Database\\Content Type]\n"
                "[" +
                mime +
                "]\n"
                "[" +
                mime + "\\clsid]\n@=\"" + classId + "\"\n");

  // Registering again changes nothing; unregistering leaves only the keys
  // the module shares with others.
  ASSERT_EQ(doRegister(), S_OK);
  ASSERT_EQ(doUnregister(), S_OK);
  EXPECT_EQ(RegistryFile(), "[clsid]\n[MIME]\n[MIME\\Database]\n[MIME\\Database\\Content Type]\n[" + mime + "]\n");
  EXPECT_EQ(doUnregister(), S_OK);  // nothing left to delete
  ::dlclose(module);
}

// The module as browsers load it: on Linux NP_Initialize fills the plug-in's
// table on its own; elsewhere NP_GetEntryPoints fills it and NP_Initialize
// gets none. Either way an element answers script.
struct NpapiConvention {
  const char* name;
  bool twoTables;  // NP_Initialize fills the plug-in table
};

class QelBrowserPlugInModuleLoadTest : public ::testing::TestWithParam<NpapiConvention> {};

TEST_P(QelBrowserPlugInModuleLoadTest, AnElementAnswersScript) {
  using Browser = qel::test::NpapiTestBrowser;
  void* module = ::dlopen(QEL_TEST_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto getValue = reinterpret_cast<NP_GetValueFunc>(::dlsym(module, "NP_GetValue"));
  auto initialize = reinterpret_cast<NP_InitializeFunc>(::dlsym(module, "NP_Initialize"));
  auto getEntryPoints = reinterpret_cast<NP_GetEntryPointsFunc>(::dlsym(module, "NP_GetEntryPoints"));
  auto shutdown = reinterpret_cast<NP_ShutdownFunc>(::dlsym(module, "NP_Shutdown"));
  ASSERT_TRUE(getValue != nullptr && initialize != nullptr && getEntryPoints != nullptr && shutdown != nullptr);

  const char* text = nullptr;
  ASSERT_EQ(getValue(nullptr, NPPVpluginNameString, &text), NPERR_NO_ERROR);
  EXPECT_STREQ(text, "Zoket Client Plug-in");
  ASSERT_EQ(getValue(nullptr, NPPVpluginDescriptionString, &text), NPERR_NO_ERROR);
  EXPECT_STREQ(text, "Zoket Client Web-Browser Plugin");

  NPNetscapeFuncs browser = Browser::Table();
  NPPluginFuncs plugin{};
  plugin.size = sizeof plugin;
  if (GetParam().twoTables) {
    ASSERT_EQ(initialize(&browser, &plugin), NPERR_NO_ERROR);
  } else {
    ASSERT_EQ(getEntryPoints(&plugin), NPERR_NO_ERROR);
    ASSERT_EQ(initialize(&browser, nullptr), NPERR_NO_ERROR);
  }
  ASSERT_NE(plugin.newp, nullptr);

  NPP_t element{};
  char idName[] = "zoketclientplugin_id";
  char idValue[] = "page";
  char* names[] = {idName};
  char* values[] = {idValue};
  ASSERT_EQ(plugin.newp(nullptr, &element, 1, 1, names, values, nullptr), NPERR_NO_ERROR);
  NPBool needsXEmbed = false;
  EXPECT_EQ(plugin.getvalue(&element, NPPVpluginNeedsXEmbed, &needsXEmbed), NPERR_NO_ERROR);
  EXPECT_TRUE(needsXEmbed);
  NPObject* scriptable = nullptr;
  ASSERT_EQ(plugin.getvalue(&element, NPPVpluginScriptableNPObject, &scriptable), NPERR_NO_ERROR);
  EXPECT_EQ(Browser::Get(scriptable, "api/GetVersion"), R"({"result":"ok","data":{"version":"4.1.12.8"}})");
  Browser::Release(scriptable);
  EXPECT_EQ(plugin.destroy(&element, nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(shutdown(), NPERR_NO_ERROR);
  EXPECT_TRUE(Browser::blocks.empty());
  ::dlclose(module);
}

INSTANTIATE_TEST_SUITE_P(BothConventions, QelBrowserPlugInModuleLoadTest,
                         ::testing::Values(NpapiConvention{"Linux", true}, NpapiConvention{"EntryPoints", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QelBrowserPlugInModuleTest, RegistrationReportsKeysItCouldNotChange) {
  // A key that another program put below the class keeps the class key.
  ASSERT_EQ(DllRegisterServer(), S_OK);
  char classId[QEL_PLATFORM_GUID_TEXT_SIZE];
  QelPlatformGuidToText(CLSID_QelBrowserPlugInObject, classId);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, (std::string("clsid\\") + classId + "\\Other").c_str(),
                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(DllUnregisterServer(), SELFREG_E_CLASS);
  const std::string classKey = std::string("clsid\\") + classId;
  EXPECT_EQ(RegistryFile(), "[clsid]\n[" + classKey +
                                "]\n@=\"Zoket Browser PlugIn\"\n"
                                "[MIME]\n[MIME\\Database]\n[MIME\\Database\\Content Type]\n"
                                "[MIME\\Database\\Content Type\\application/x-ZoketClientPlugIn-4.1.12.8]\n"
                                "[" +
                                classKey + "\\Other]\n");

  // The folder cannot be made below a file: nothing can be written.
  fs::remove_all(folder_);
  std::ofstream(folder_.string()) << "a file";
  ASSERT_EQ(::setenv("QEL_REGISTRY_FOLDER", (folder_ / "store").c_str(), 1), 0);
  EXPECT_EQ(DllRegisterServer(), SELFREG_E_CLASS);
}

}  // namespace
