#include "Api/ZoketTlsConfig.h"

#include "Api/ZoketClient.h"
#include "Os/QelFile.h"
#include "Os/QelLog.h"

#include <array>
#include <cstddef>
#include <type_traits>

namespace {

// The trusted roots a default configuration starts with: the system's bundle
// of public root certificates, kept up to date by the system rather than
// frozen into the library.
constexpr const char* kTlsConfigSystemAuthorities = "/etc/ssl/certs/ca-certificates.crt";

bool TlsConfigAssignText(QelString* field, const char* text) {
  return QelStringAssignCStr(field, text != nullptr ? text : "") != nullptr;
}

// The six texts in field order, for the operations that treat them alike.
template <class Config, class Text = std::conditional_t<std::is_const_v<Config>, const QelString, QelString>>
std::array<Text*, 6> TlsConfigTexts(Config* config) {
  return {&config->certificate, &config->privateKey,  &config->privateKeyPassword,
          &config->caFile,      &config->caDirectory, &config->caText};
}

bool TlsConfigIsSet(const char* text) { return text != nullptr && text[0] != '\0'; }

// The system's bundle into `text`; an absent or unreadable bundle leaves it
// empty (a connection that must verify its peer then fails for want of an
// authority instead of trusting everyone).
bool TlsConfigLoadSystemAuthorities(QelString* text) {
  QelFile file{nullptr};
  if (QelFileOpen(&file, kTlsConfigSystemAuthorities, QEL_FILEMODE_Read | QEL_FILEMODE_Binary) == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Warning, ZoketClientGetLogCategory(), "No trusted root certificates in %s",
            kTlsConfigSystemAuthorities);
    return true;
  }
  const QelInt64 size = QelFileGetSize(&file);
  bool loaded = size <= 0;
  char* bytes =
      size > 0 ? static_cast<char*>(QelAllocatorAllocate(text->allocator, static_cast<QelSizeT>(size))) : nullptr;
  if (bytes != nullptr) {
    const QelSizeT read = QelFileRead(&file, bytes, static_cast<QelSizeT>(size));
    loaded = QelStringAssignCStrLen(text, bytes, read) != nullptr;
    QelAllocatorDeallocate(text->allocator, bytes, static_cast<QelSizeT>(size));
  }
  QelFileClose(&file);
  QelFileDestruct(&file);
  return loaded;
}

void TlsConfigConstructFields(ZoketTlsConfig* config, QelAllocator* allocator) {
  config->allocator = allocator;
  config->firstFlag = 1;
  config->secondFlag = 1;
  for (QelString* text : TlsConfigTexts(config)) QelStringConstructDefault(text, allocator);
  config->value = 0;
}

}  // namespace

ZoketTlsConfig* ZoketTlsConfigConstructDefault(ZoketTlsConfig* config, QelAllocator* allocator) {
  TlsConfigConstructFields(config, allocator);
  if (!TlsConfigLoadSystemAuthorities(&config->caText)) {
    ZoketTlsConfigDestruct(config);
    return nullptr;
  }
  return config;
}

ZoketTlsConfig* ZoketTlsConfigConstruct(ZoketTlsConfig* config, const char* certificate, const char* privateKey,
                                        const char* privateKeyPassword, const char* caTextChoice,
                                        const char* caFileChoice, const char* caDirectory, const char* caText,
                                        QelAllocator* allocator) {
  TlsConfigConstructFields(config, allocator);
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketClientGetLogCategory(), "ZoketTlsConfigConstruct");
  bool made = TlsConfigAssignText(&config->certificate, certificate) &&
              TlsConfigAssignText(&config->privateKey, privateKey) &&
              TlsConfigAssignText(&config->privateKeyPassword, privateKeyPassword) &&
              TlsConfigAssignText(&config->caDirectory, caDirectory);
  if (made && TlsConfigIsSet(caTextChoice))
    made = TlsConfigAssignText(&config->caText, caTextChoice);
  else if (made) {
    made = TlsConfigAssignText(&config->caText, caText) &&
           (!TlsConfigIsSet(caFileChoice) || TlsConfigAssignText(&config->caFile, caFileChoice));
  }
  if (!made) {
    ZoketTlsConfigDestruct(config);
    return nullptr;
  }
  return config;
}

ZoketTlsConfig* ZoketTlsConfigAssign(ZoketTlsConfig* config, const ZoketTlsConfig* other) {
  if (config == other) return config;
  const auto targets = TlsConfigTexts(config);
  const auto sources = TlsConfigTexts(other);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (QelStringAssign(targets[i], sources[i]) == nullptr) return nullptr;
  }
  return config;
}

void ZoketTlsConfigDestruct(ZoketTlsConfig* config) {
  for (QelString* text : TlsConfigTexts(config)) QelStringDestruct(text);
}

void ZoketTlsConfigSetFirstFlag(ZoketTlsConfig* config, QelUint8 flag) { config->firstFlag = flag; }
QelUint8 ZoketTlsConfigGetFirstFlag(const ZoketTlsConfig* config) { return config->firstFlag; }
void ZoketTlsConfigSetSecondFlag(ZoketTlsConfig* config, QelUint8 flag) { config->secondFlag = flag; }
QelUint8 ZoketTlsConfigGetSecondFlag(const ZoketTlsConfig* config) { return config->secondFlag; }
void ZoketTlsConfigSetValue(ZoketTlsConfig* config, QelUint value) { config->value = value; }
QelUint ZoketTlsConfigGetValue(const ZoketTlsConfig* config) { return config->value; }

QelBool ZoketTlsConfigSetCaText(ZoketTlsConfig* config, const char* text) {
  return TlsConfigAssignText(&config->caText, text);
}
QelBool ZoketTlsConfigSetCaFile(ZoketTlsConfig* config, const char* path) {
  return TlsConfigAssignText(&config->caFile, path);
}
QelBool ZoketTlsConfigSetCaDirectory(ZoketTlsConfig* config, const char* path) {
  return TlsConfigAssignText(&config->caDirectory, path);
}

const QelString* ZoketTlsConfigGetCertificate(const ZoketTlsConfig* config) { return &config->certificate; }
const QelString* ZoketTlsConfigGetPrivateKey(const ZoketTlsConfig* config) { return &config->privateKey; }
const QelString* ZoketTlsConfigGetPrivateKeyPassword(const ZoketTlsConfig* config) {
  return &config->privateKeyPassword;
}
const QelString* ZoketTlsConfigGetCaFile(const ZoketTlsConfig* config) { return &config->caFile; }
const QelString* ZoketTlsConfigGetCaDirectory(const ZoketTlsConfig* config) { return &config->caDirectory; }
const QelString* ZoketTlsConfigGetCaText(const ZoketTlsConfig* config) { return &config->caText; }
const char* ZoketTlsConfigGetCertificateCStr(const ZoketTlsConfig* config) {
  return QelStringCStr(&config->certificate);
}
const char* ZoketTlsConfigGetPrivateKeyCStr(const ZoketTlsConfig* config) { return QelStringCStr(&config->privateKey); }
const char* ZoketTlsConfigGetPrivateKeyPasswordCStr(const ZoketTlsConfig* config) {
  return QelStringCStr(&config->privateKeyPassword);
}
const char* ZoketTlsConfigGetCaFileCStr(const ZoketTlsConfig* config) { return QelStringCStr(&config->caFile); }
const char* ZoketTlsConfigGetCaDirectoryCStr(const ZoketTlsConfig* config) {
  return QelStringCStr(&config->caDirectory);
}
const char* ZoketTlsConfigGetCaTextCStr(const ZoketTlsConfig* config) { return QelStringCStr(&config->caText); }
