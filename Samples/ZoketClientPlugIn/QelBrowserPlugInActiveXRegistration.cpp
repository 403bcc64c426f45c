// The control's registry keys under HKEY_CLASSES_ROOT: the class with its
// control mark, module and ProgID, the ProgID naming the class back, and the
// content type that pages embed, naming the class too.
#include "Os/QelCStr.h"
#include "Platform/QelPlatformModule.h"
#include "Platform/QelPlatformRegistry.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveX.h"
#include "ZoketClientPlugIn/QelBrowserPlugInActiveXIdentifiers.h"

#include <climits>
#include <cstring>

namespace {

// A key's path is a prefix, one argument (the class id in braces, the
// ProgID or the content type) and a suffix.
enum class Argument { kClassId, kProgId, kMimeType };

// The default value of a key.
enum class Value { kClassName, kEmpty, kModulePath, kProgId, kClassId };

struct Key {
  const char* prefix;
  Argument argument;
  const char* suffix;
  Value value;
};

// In the order they are written; deleted in the reverse order, subkeys first.
constexpr Key kKeys[] = {
    {"clsid\\", Argument::kClassId, "", Value::kClassName},
    {"clsid\\", Argument::kClassId, "\\Control", Value::kEmpty},
    {"clsid\\", Argument::kClassId, "\\InprocServer32", Value::kModulePath},
    {"clsid\\", Argument::kClassId, "\\ProgId", Value::kProgId},
    {"", Argument::kProgId, "", Value::kClassName},
    {"", Argument::kProgId, "\\CLSID", Value::kClassId},
    {"MIME\\Database\\Content Type\\", Argument::kMimeType, "\\clsid", Value::kClassId},
};

constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr std::size_t kPathSize = PATH_MAX;

// What the keys are made of, gathered once.
struct Texts {
  char classId[QEL_PLATFORM_GUID_TEXT_SIZE];
  char modulePath[kPathSize];
  bool hasModulePath;
};

void GatherTexts(Texts* texts) {
  QelPlatformGuidToText(CLSID_QelBrowserPlugInObject, texts->classId);
  texts->hasModulePath = QelPlatformModuleGetPath(reinterpret_cast<const void*>(&DllRegisterServer), texts->modulePath,
                                                  sizeof texts->modulePath);
}

const char* ArgumentText(const Texts& texts, Argument argument) {
  switch (argument) {
    case Argument::kClassId: return texts.classId;
    case Argument::kProgId: return QEL_BROWSERPLUGIN_PROGID;
    case Argument::kMimeType: return QEL_BROWSERPLUGIN_MIME_TYPE;
  }
  return "";
}

// Null when the value cannot be known (the module's own path).
const char* ValueText(const Texts& texts, Value value) {
  switch (value) {
    case Value::kClassName: return QEL_BROWSERPLUGIN_CLASS_NAME;
    case Value::kEmpty: return "";
    case Value::kModulePath: return texts.hasModulePath ? texts.modulePath : nullptr;
    case Value::kProgId: return QEL_BROWSERPLUGIN_PROGID;
    case Value::kClassId: return texts.classId;
  }
  return nullptr;
}

bool FormatPath(const Texts& texts, const Key& key, char (&path)[kPathSize]) {
  const int length =
      QelSnprintf(path, sizeof path, "%s%s%s", key.prefix, ArgumentText(texts, key.argument), key.suffix);
  return length > 0 && static_cast<std::size_t>(length) < sizeof path;
}

// The default value is stored without its terminator.
bool WriteKey(const char* path, const char* value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const bool written = value != nullptr && RegSetValueEx(key, nullptr, 0, REG_SZ, value,
                                                         static_cast<DWORD>(std::strlen(value))) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

}  // namespace

// A key that fails does not stop the others.
HRESULT DllRegisterServer(void) {
  Texts texts;
  GatherTexts(&texts);
  bool complete = true;
  for (const Key& key : kKeys) {
    char path[kPathSize];
    complete = FormatPath(texts, key, path) && WriteKey(path, ValueText(texts, key.value)) && complete;
  }
  return complete ? S_OK : SELFREG_E_CLASS;
}

// A key that is already gone is no failure.
HRESULT DllUnregisterServer(void) {
  Texts texts;
  GatherTexts(&texts);
  bool complete = true;
  for (std::size_t i = kKeyCount; i-- > 0;) {
    char path[kPathSize];
    if (!FormatPath(texts, kKeys[i], path)) {
      complete = false;
      continue;
    }
    const LONG deleted = RegDeleteKey(HKEY_CLASSES_ROOT, path);
    complete = complete && (deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND);
  }
  return complete ? S_OK : SELFREG_E_CLASS;
}
