/*
 * Makes short-lived X.509 certificates with OpenSSL and writes them as PEM files. make_test_ca
 * builds a self-signed CA, then a server certificate signed with the CA's key, each with a new
 * P-256 key pair; a failing step throws through check. The CA's private key is not written out, so
 * nothing more can be signed with it after the function returns. test_ca and untrusted_ca each
 * keep one result for the whole process, along with the folder that holds its files.
 */
#include "support/test_ca.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/temp_dir.hpp"

namespace cxa::test {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

// OpenSSL calls report success in different ways (1, a positive size, a non-null pointer), so the
// caller makes the comparison and passes the outcome.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what + " failed");
}

KeyPtr new_key() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "EVP_EC_gen");
  return key;
}

void set_name(X509_NAME* name, const std::string& common_name) {
  check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("cxa tests"), -1, -1,
                                   0) == 1,
        "subject O");
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                                   -1, 0) == 1,
        "subject CN");
}

// value uses OpenSSL's configuration syntax. The context supplies the certificates that some
// values are computed from: "hash" digests the public key in cert, and "keyid:always" copies the
// subject key identifier of issuer. The key must therefore be set, and the issuer's identifier
// added, before those calls.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
  check(ext != nullptr, "extension");
  check(X509_add_ext(cert, ext, -1) == 1, "X509_add_ext");
  // X509_add_ext stores a copy, so this one still has to be freed.
  X509_EXTENSION_free(ext);
}

CertPtr new_cert(EVP_PKEY* key, long serial, const std::string& common_name) {
  CertPtr cert(X509_new());
  check(cert != nullptr, "X509_new");
  // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
  check(X509_set_version(cert.get(), 2) == 1, "version");
  check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial) == 1, "serial");
  // Back-dated a little so clock skew between steps never matters.
  check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "notBefore");
  // Both offsets are seconds from now, so the validity spans 25 hours in all.
  check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600) != nullptr, "notAfter");
  check(X509_set_pubkey(cert.get(), key) == 1, "pubkey");
  set_name(X509_get_subject_name(cert.get()), common_name);
  return cert;
}

void write_pem(const std::filesystem::path& file, X509* cert, EVP_PKEY* key) {
  FILE* out = std::fopen(file.c_str(), "wb");
  check(out != nullptr, "open PEM file");
  bool ok = true;
  if (cert != nullptr) ok = PEM_write_X509(out, cert) == 1;
  if (key != nullptr) {
    ok = ok && PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  }
  // fclose stands first so that the file is closed even after a failed write; its result counts
  // because buffered data may only be written here.
  ok = (std::fclose(out) == 0) && ok;
  check(ok, "write PEM");
}

}  // namespace

TestCa make_test_ca(const std::filesystem::path& dir, const std::string& common_name) {
  std::filesystem::create_directories(dir);

  KeyPtr ca_key = new_key();
  CertPtr ca = new_cert(ca_key.get(), 1, common_name);
  // An issuer equal to the subject marks the CA as self-signed; the leaf names the same subject as
  // its issuer, which lets clients chain the two.
  check(X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) == 1, "CA issuer");
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the names, dates, key and extensions.
  // X509_sign returns the signature's size, hence the test for above zero.
  check(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "sign CA");

  KeyPtr leaf_key = new_key();
  CertPtr leaf = new_cert(leaf_key.get(), 2, "127.0.0.1");
  check(X509_set_issuer_name(leaf.get(), X509_get_subject_name(ca.get())) == 1, "leaf issuer");
  add_extension(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(leaf.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  add_extension(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  // Clients compare the host they dialled with these entries. The address needs the IP form, since
  // a DNS entry with the same digits does not match an IP address.
  add_extension(leaf.get(), ca.get(), NID_subject_alt_name,
                ("IP:127.0.0.1,DNS:localhost,DNS:" + std::string(kProxyOnlyHost)).c_str());
  add_extension(leaf.get(), ca.get(), NID_subject_key_identifier, "hash");
  add_extension(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  check(X509_sign(leaf.get(), ca_key.get(), EVP_sha256()) > 0, "sign leaf");

  TestCa result{dir, dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  write_pem(result.ca_pem, ca.get(), nullptr);
  write_pem(result.server_cert, leaf.get(), nullptr);
  write_pem(result.server_key, nullptr, leaf_key.get());
  return result;
}

const TestCa& test_ca() {
  // Static so that the folder outlives this call; a plain local would delete the files on return
  // while ca still names them.
  static const TempDir dir("cxa-test-ca");
  static const TestCa ca = make_test_ca(dir.path(), "cxa test root");
  return ca;
}

const TestCa& untrusted_ca() {
  static const TempDir dir("cxa-untrusted-ca");
  static const TestCa ca = make_test_ca(dir.path(), "cxa untrusted root");
  return ca;
}

}  // namespace cxa::test
