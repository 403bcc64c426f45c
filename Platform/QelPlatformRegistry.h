// The registry, as a small store of files: each root key is a text file in
// the store's folder, and every call reads the file, changes it and writes
// it back whole (under a new name, then renamed), so that what registration
// did can be checked from outside, with any text viewer.
//
// A root's file lists its keys in the order they were created, one line
// "[path]" each (path segments joined by "\"), each followed by the line
// @="text" when the key has a default value; in the text, "\" and '"' are
// written "\\" and "\"", and control characters "\xHH". Names compare
// without regard to the case of ASCII letters and keep the case they were
// created with. The store keeps default values of the text kind only, which
// is what registration writes.
//
// The folder is a setting: QelPlatformRegistrySetFolder, else the
// environment variable QEL_REGISTRY_FOLDER, else
// "$HOME/.local/share/QelRegistry". Calls of one process are serialised;
// processes sharing a folder must not write at the same time.
#pragma once

#include "Platform/QelPlatformComTypes.h"

typedef struct QelPlatformRegistryKey* HKEY;

// The one root the store keeps; its file is "HKEY_CLASSES_ROOT.txt".
extern const HKEY HKEY_CLASSES_ROOT;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;  // no such key
constexpr LONG ERROR_PATH_NOT_FOUND = 3;  // no folder, or it cannot be made
constexpr LONG ERROR_ACCESS_DENIED = 5;   // the key has subkeys
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_WRITE_FAULT = 29;  // a root's file cannot be read or written
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_BADDB = 1009;        // a root's file is not in the store's form
constexpr LONG ERROR_KEY_DELETED = 1018;  // the key went while a handle was open

constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Null: back to the environment's choice.
void QelPlatformRegistrySetFolder(const char* folder);
// The folder in use, with its file name for HKEY_CLASSES_ROOT; false when
// there is none or it does not fit.
bool QelPlatformRegistryGetFile(HKEY root, char* path, std::size_t size);

// Opens the key, creating it and the keys on its way when missing. Sub-key
// paths are relative, segments of 1 to 255 characters without control
// characters; only non-volatile keys are kept (options 0). Access rights
// are not checked. `disposition` may be null.
LONG RegCreateKeyEx(HKEY parent, const char* subKey, DWORD options, DWORD access, HKEY* key, DWORD* disposition);
LONG RegOpenKeyEx(HKEY parent, const char* subKey, DWORD options, DWORD access, HKEY* key);
// Sets the default value (null or empty name) as text: `data` holds `size`
// bytes of UTF-8, a terminating NUL included or not, and no other NUL.
LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const void* data, DWORD size);
// The number of direct subkeys and of values; either may be null.
LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* values);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKey(HKEY parent, const char* subKey);
// Closing a root does nothing.
LONG RegCloseKey(HKEY key);
