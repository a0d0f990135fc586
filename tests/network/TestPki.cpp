/*
 * Builds two small certificate chains in memory with OpenSSL and writes the parts a test needs as
 * PEM files. Each chain is a self-signed authority and one server certificate signed by it. Keys
 * come first, then the authority, then the server certificate, because signing needs the issuer's
 * certificate and key. Failures in key generation, extensions, signing or writing are thrown, so a
 * test does not go on with half a set.
 */
#include "TestPki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key makeKey() {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) throw std::runtime_error("EC key generation failed");
    return key;
}

// The context names both certificates because "hash" is computed from the subject's public key and
// "keyid" is copied from the issuer. The public key must therefore be set before this is called.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("bad certificate extension");
    X509_add_ext(cert, extension, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

// Signs `key`'s certificate with `issuerKey`; a null issuer makes it self-signed.
Cert makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa, long serial) {
    Cert cert(X509_new(), X509_free);
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, which tolerates small clock differences, until a day from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24);
    X509_set_pubkey(cert.get(), key);
    // This points into the certificate, so the entry added next changes the subject in place.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* issuerCert = issuer ? issuer : cert.get();
    if (isCa) {
        addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), issuerCert, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), issuerCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), issuerCert, NID_ext_key_usage, "serverAuth");
        // Copies the key identifier that the CA branch gave the issuer; an issuer without one
        // would make this fail.
        addExtension(cert.get(), issuerCert, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        throw std::runtime_error("certificate signing failed");
    return cert;
}

void writeCert(const std::string& path, X509* cert) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file || PEM_write_X509(file, cert) != 1) throw std::runtime_error("cannot write " + path);
    std::fclose(file);
}

// No cipher or passphrase is given, so the key is written unencrypted and a server can load it
// without a prompt.
void writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file || PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("cannot write " + path);
    std::fclose(file);
}

}  // namespace

// The directory must already exist, since the files are opened directly in it.
TestPki::TestPki(const std::string& dir)
    : caCert(dir + "/ca.pem"), serverCert(dir + "/server.pem"), serverKey(dir + "/server.key"),
      strangerCert(dir + "/stranger.pem"), strangerKey(dir + "/stranger.key") {
    Key caKey = makeKey();
    Cert ca = makeCert(caKey.get(), "Test CA", nullptr, nullptr, true, 1);
    Key key = makeKey();
    Cert server = makeCert(key.get(), "127.0.0.1", ca.get(), caKey.get(), false, 2);

    // The stranger carries the same name and extensions as the real server, so a client that
    // refuses it does so over the issuer and not the host name. Its authority is never written to
    // disk.
    Key otherCaKey = makeKey();
    Cert otherCa = makeCert(otherCaKey.get(), "Unknown CA", nullptr, nullptr, true, 3);
    Key strangerKeyPair = makeKey();
    Cert stranger = makeCert(strangerKeyPair.get(), "127.0.0.1", otherCa.get(), otherCaKey.get(), false, 4);

    writeCert(caCert, ca.get());
    writeCert(serverCert, server.get());
    writeKey(serverKey, key.get());
    writeCert(strangerCert, stranger.get());
    writeKey(strangerKey, strangerKeyPair.get());
}
