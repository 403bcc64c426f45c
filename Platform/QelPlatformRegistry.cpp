#include "Platform/QelPlatformRegistry.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

struct QelPlatformRegistryKey {
  std::string path;  // relative to the root; empty for the root itself
};

namespace {

constexpr const char* kFolderVariable = "QEL_REGISTRY_FOLDER";
constexpr const char* kHomeFolder = "/.local/share/QelRegistry";
constexpr const char* kClassesRootFile = "HKEY_CLASSES_ROOT.txt";
constexpr std::size_t kMaxSegment = 255;

QelPlatformRegistryKey classesRoot;

std::mutex storeLock;
bool folderSet = false;
std::string folderSetting;

// ------------------------------------------------------------------- names

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SamePath(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The full path of `subKey` below `parent`; false when a segment is empty,
// too long or holds a control character.
bool JoinPath(HKEY parent, const char* subKey, std::string* path) {
  if (subKey == nullptr || subKey[0] == '\0') return false;
  std::size_t segment = 0;
  for (const char* c = subKey; *c != '\0'; ++c) {
    if (IsControl(*c)) return false;
    if (*c == '\\') {
      if (segment == 0) return false;
      segment = 0;
    } else if (++segment > kMaxSegment) {
      return false;
    }
  }
  if (segment == 0) return false;
  *path = parent->path.empty() ? subKey : parent->path + '\\' + subKey;
  return true;
}

bool IsRoot(HKEY key) { return key == HKEY_CLASSES_ROOT; }

// -------------------------------------------------------------- root files

struct Entry {
  std::string path;
  bool hasValue;
  std::string value;
};
using Hive = std::vector<Entry>;

bool FolderOf(std::string* folder) {
  if (folderSet) {
    *folder = folderSetting;
  } else if (const char* variable = std::getenv(kFolderVariable); variable != nullptr && variable[0] != '\0') {
    *folder = variable;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    *folder = std::string(home) + kHomeFolder;
  } else {
    return false;
  }
  return !folder->empty();
}

bool FileOf(std::string* file) {
  if (!FolderOf(file)) return false;
  *file += '/';
  *file += kClassesRootFile;
  return true;
}

// Makes the folder and the folders on its way.
bool MakeFolder(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat status {};
  return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string Escape(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\' || c == '"') {
      escaped += '\\';
      escaped += c;
    } else if (IsControl(c)) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text of a line @="...".
bool Unescape(std::string_view line, std::string* text) {
  if (line.size() < 4 || line.substr(0, 3) != "@=\"" || line.back() != '"') return false;
  const std::string_view quoted = line.substr(3, line.size() - 4);
  text->clear();
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '"') return false;
    if (c != '\\') {
      *text += c;
    } else if (i + 1 < quoted.size() && (quoted[i + 1] == '\\' || quoted[i + 1] == '"')) {
      *text += quoted[++i];
    } else if (i + 3 < quoted.size() && quoted[i + 1] == 'x' && HexDigit(quoted[i + 2]) >= 0 &&
               HexDigit(quoted[i + 3]) >= 0) {
      *text += static_cast<char>(HexDigit(quoted[i + 2]) * 16 + HexDigit(quoted[i + 3]));
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

LONG Parse(const std::string& content, Hive* hive) {
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string_view line(content.data() + start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
      hive->push_back({std::string(line.substr(1, line.size() - 2)), false, {}});
    } else if (!hive->empty() && !hive->back().hasValue && Unescape(line, &hive->back().value)) {
      hive->back().hasValue = true;
    } else {
      return ERROR_BADDB;
    }
  }
  return ERROR_SUCCESS;
}

LONG Load(Hive* hive) {
  std::string file;
  if (!FileOf(&file)) return ERROR_PATH_NOT_FOUND;
  std::FILE* stream = std::fopen(file.c_str(), "re");
  // No file, or no folder yet: an empty root.
  if (stream == nullptr) return errno == ENOENT || errno == ENOTDIR ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
  std::string content;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, stream)) != 0;) content.append(buffer, read);
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  return failed ? ERROR_WRITE_FAULT : Parse(content, hive);
}

LONG Save(const Hive& hive) {
  std::string folder;
  if (!FolderOf(&folder)) return ERROR_PATH_NOT_FOUND;
  if (!MakeFolder(folder)) return ERROR_PATH_NOT_FOUND;
  std::string content;
  for (const Entry& entry : hive) {
    content += '[' + entry.path + "]\n";
    if (entry.hasValue) content += "@=\"" + Escape(entry.value) + "\"\n";
  }
  const std::string file = folder + '/' + kClassesRootFile;
  const std::string written = file + ".new";
  std::FILE* stream = std::fopen(written.c_str(), "we");
  if (stream == nullptr) return ERROR_WRITE_FAULT;
  const bool complete = std::fwrite(content.data(), 1, content.size(), stream) == content.size();
  if (std::fclose(stream) != 0 || !complete || std::rename(written.c_str(), file.c_str()) != 0) {
    std::remove(written.c_str());
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

Hive::iterator Find(Hive& hive, std::string_view path) {
  for (auto entry = hive.begin(); entry != hive.end(); ++entry) {
    if (SamePath(entry->path, path)) return entry;
  }
  return hive.end();
}

bool IsChild(std::string_view parent, std::string_view path) {
  if (parent.empty()) return path.find('\\') == std::string_view::npos;
  return path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
         SamePath(path.substr(0, parent.size()), parent) &&
         path.find('\\', parent.size() + 1) == std::string_view::npos;
}

// A key other than the root must still be in the store.
bool Exists(Hive& hive, HKEY key) { return IsRoot(key) || Find(hive, key->path) != hive.end(); }

LONG NewHandle(std::string path, HKEY* key) {
  *key = new (std::nothrow) QelPlatformRegistryKey{std::move(path)};
  return *key != nullptr ? ERROR_SUCCESS : ERROR_OUTOFMEMORY;
}

}  // namespace

const HKEY HKEY_CLASSES_ROOT = &classesRoot;

void QelPlatformRegistrySetFolder(const char* folder) {
  std::lock_guard<std::mutex> hold(storeLock);
  folderSet = folder != nullptr;
  folderSetting = folder != nullptr ? folder : "";
}

bool QelPlatformRegistryGetFile(HKEY root, char* path, std::size_t size) {
  std::lock_guard<std::mutex> hold(storeLock);
  std::string file;
  if (!IsRoot(root) || !FileOf(&file) || file.size() >= size) return false;
  std::memcpy(path, file.c_str(), file.size() + 1);
  return true;
}

LONG RegCreateKeyEx(HKEY parent, const char* subKey, DWORD options, DWORD, HKEY* key, DWORD* disposition) {
  if (parent == nullptr) return ERROR_INVALID_HANDLE;
  std::string path;
  if (key == nullptr || options != REG_OPTION_NON_VOLATILE || !JoinPath(parent, subKey, &path)) {
    return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> hold(storeLock);
  Hive hive;
  if (const LONG loaded = Load(&hive); loaded != ERROR_SUCCESS) return loaded;
  if (!Exists(hive, parent)) return ERROR_KEY_DELETED;
  bool created = false;
  // Each key on the way, from the first segment below the parent.
  for (std::size_t slash = path.find('\\', parent->path.empty() ? 0 : parent->path.size() + 1);;
       slash = path.find('\\', slash + 1)) {
    const std::string_view prefix(path.data(), slash == std::string::npos ? path.size() : slash);
    created = Find(hive, prefix) == hive.end();
    if (created) hive.push_back({std::string(prefix), false, {}});
    if (slash == std::string::npos) break;
  }
  if (created) {
    if (const LONG saved = Save(hive); saved != ERROR_SUCCESS) return saved;
  }
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return NewHandle(std::move(path), key);
}

LONG RegOpenKeyEx(HKEY parent, const char* subKey, DWORD options, DWORD, HKEY* key) {
  if (parent == nullptr) return ERROR_INVALID_HANDLE;
  std::string path;
  if (key == nullptr || options != 0 || !JoinPath(parent, subKey, &path)) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(storeLock);
  Hive hive;
  if (const LONG loaded = Load(&hive); loaded != ERROR_SUCCESS) return loaded;
  if (Find(hive, path) == hive.end()) return ERROR_FILE_NOT_FOUND;
  return NewHandle(std::move(path), key);
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const void* data, DWORD size) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  const auto* bytes = static_cast<const char*>(data);
  if (IsRoot(key) || (valueName != nullptr && valueName[0] != '\0') || reserved != 0 || type != REG_SZ ||
      (bytes == nullptr && size != 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  std::string_view text(bytes != nullptr ? bytes : "", size);
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  if (text.find('\0') != std::string_view::npos) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(storeLock);
  Hive hive;
  if (const LONG loaded = Load(&hive); loaded != ERROR_SUCCESS) return loaded;
  const auto entry = Find(hive, key->path);
  if (entry == hive.end()) return ERROR_KEY_DELETED;
  entry->hasValue = true;
  entry->value = text;
  return Save(hive);
}

LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* values) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::mutex> hold(storeLock);
  Hive hive;
  if (const LONG loaded = Load(&hive); loaded != ERROR_SUCCESS) return loaded;
  if (!Exists(hive, key)) return ERROR_KEY_DELETED;
  DWORD children = 0;
  for (const Entry& entry : hive) children += IsChild(key->path, entry.path) ? 1 : 0;
  if (subKeys != nullptr) *subKeys = children;
  if (values != nullptr) *values = !IsRoot(key) && Find(hive, key->path)->hasValue ? 1 : 0;
  return ERROR_SUCCESS;
}

LONG RegDeleteKey(HKEY parent, const char* subKey) {
  if (parent == nullptr) return ERROR_INVALID_HANDLE;
  std::string path;
  if (!JoinPath(parent, subKey, &path)) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(storeLock);
  Hive hive;
  if (const LONG loaded = Load(&hive); loaded != ERROR_SUCCESS) return loaded;
  const auto entry = Find(hive, path);
  if (entry == hive.end()) return ERROR_FILE_NOT_FOUND;
  for (const Entry& other : hive) {
    if (IsChild(entry->path, other.path)) return ERROR_ACCESS_DENIED;
  }
  hive.erase(entry);
  return Save(hive);
}

LONG RegCloseKey(HKEY key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (!IsRoot(key)) delete key;
  return ERROR_SUCCESS;
}
