#include "Net/Tests/QelCsTlsTestPki.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#ifndef QEL_CSTLS_TEST_DIR
#error "QEL_CSTLS_TEST_DIR names the build-tree folder for test certificates"
#endif

namespace qel::test {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  Check(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "extension");
  X509_EXTENSION_free(extension);
}

std::string ToPem(X509* certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(bio);
  return pem;
}

}  // namespace

TestPki::TestPki() {
  std::filesystem::create_directories(QEL_CSTLS_TEST_DIR);
  std::string pattern = std::string(QEL_CSTLS_TEST_DIR) + "/pki-XXXXXX";
  Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  directory_ = pattern;
}

TestPki::~TestPki() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

TestCredential TestPki::MakeAuthority(const std::string& name, const TestCredential* issuer) {
  return Make(name, issuer, true, {});
}

TestCredential TestPki::MakeLeaf(const std::string& name, const TestCredential& issuer,
                                 const TestCertificateOptions& options) {
  return Make(name, &issuer, false, options);
}

TestCredential TestPki::Make(const std::string& name, const TestCredential* issuer, bool authority,
                             const TestCertificateOptions& options) {
  TestCredential credential;
  credential.name = name;
  credential.key.reset(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Check(credential.key != nullptr, "key");
  credential.certificate.reset(X509_new(), X509_free);
  X509* certificate = credential.certificate.get();
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial_++);
  const long day = 24 * 60 * 60;
  X509_gmtime_adj(X509_getm_notBefore(certificate), options.expired ? -10 * day : -day);
  X509_gmtime_adj(X509_getm_notAfter(certificate), options.expired ? -5 * day : 30 * day);
  X509_NAME* subject = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Qel Test"), -1, -1, 0);
  const std::vector<std::string> commonNames =
      options.commonNames.empty() ? std::vector<std::string>{name} : options.commonNames;
  for (const std::string& commonName : commonNames) {
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
  }
  X509* issuerCertificate = issuer != nullptr ? issuer->certificate.get() : certificate;
  EVP_PKEY* issuerKey = issuer != nullptr ? issuer->key.get() : credential.key.get();
  X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
  X509_set_pubkey(certificate, credential.key.get());
  if (authority) {
    AddExtension(certificate, issuerCertificate, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate, issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(certificate, issuerCertificate, NID_basic_constraints, "CA:FALSE");
    std::string altNames;
    for (const std::string& altName : options.subjectAltNames) altNames += (altNames.empty() ? "" : ",") + altName;
    if (!altNames.empty()) AddExtension(certificate, issuerCertificate, NID_subject_alt_name, altNames);
  }
  Check(X509_sign(certificate, issuerKey, EVP_sha256()) > 0, "sign");
  credential.pem = ToPem(certificate);
  credential.certificatePath = WriteText(name + ".crt", credential.pem);
  credential.keyPath = directory_ + "/" + name + ".key";
  FILE* keyFile = std::fopen(credential.keyPath.c_str(), "w");
  Check(keyFile != nullptr &&
            PEM_write_PrivateKey(keyFile, credential.key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "key file");
  std::fclose(keyFile);
  return credential;
}

std::string TestPki::WriteBundle(const std::string& fileName, const std::vector<const TestCredential*>& certificates) {
  std::string text;
  for (const TestCredential* credential : certificates) text += credential->pem;
  return WriteText(fileName, text);
}

std::string TestPki::WriteEncryptedKey(const TestCredential& credential, const std::string& password) {
  const std::string path = directory_ + "/" + credential.name + "-encrypted.key";
  FILE* file = std::fopen(path.c_str(), "w");
  Check(file != nullptr, "key file");
  const int written = PEM_write_PrivateKey(file, credential.key.get(), EVP_aes_256_cbc(),
                                           reinterpret_cast<const unsigned char*>(password.data()),
                                           static_cast<int>(password.size()), nullptr, nullptr);
  std::fclose(file);
  Check(written == 1, "encrypted key");
  return path;
}

std::string TestPki::WriteText(const std::string& fileName, const std::string& text) {
  const std::string path = directory_ + "/" + fileName;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace qel::test
