#include "shell/app/CloudKeys.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

constexpr long kDay = 24L * 60 * 60;
constexpr long kCaDays = 3650;
constexpr long kServerDays = 825;

Key readKey(const std::string& path) {
    Bio in(BIO_new_file(path.c_str(), "r"), &BIO_free);
    if (!in) return Key(nullptr, &EVP_PKEY_free);
    return Key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, const_cast<char*>("")), &EVP_PKEY_free);
}

Cert readCert(const std::string& path) {
    Bio in(BIO_new_file(path.c_str(), "r"), &BIO_free);
    if (!in) return Cert(nullptr, &X509_free);
    return Cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr), &X509_free);
}

Key newRsaKey() { return Key(EVP_RSA_gen(2048), &EVP_PKEY_free); }

// Writes through a file made 0600 before anything is in it, replacing the old one only when
// the whole new one is written.
bool writePrivately(const std::string& path, const std::function<bool(BIO*)>& write) {
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    FILE* file = ::fdopen(fd, "w");
    if (!file) {
        ::close(fd);
        return false;
    }
    Bio out(BIO_new_fp(file, BIO_CLOSE), &BIO_free);
    if (!out) {
        std::fclose(file);
        ::unlink(temporary.c_str());
        return false;
    }
    const bool written = write(out.get()) && BIO_flush(out.get()) == 1;
    out.reset();
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool writeKey(const std::string& path, EVP_PKEY* key) {
    return writePrivately(path, [key](BIO* out) {
        return PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
}

// The CDN's signing key in the RSA form ("BEGIN RSA PRIVATE KEY") the game keeps it in.
bool writeRsaKey(const std::string& path, EVP_PKEY* key) {
    return writePrivately(path, [key](BIO* out) {
        return PEM_write_bio_PrivateKey_traditional(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
}

bool writePublicKey(const std::string& path, EVP_PKEY* key) {
    return writePrivately(path, [key](BIO* out) { return PEM_write_bio_PUBKEY(out, key) == 1; });
}

bool writeCert(const std::string& path, X509* cert) {
    return writePrivately(path, [cert](BIO* out) { return PEM_write_bio_X509(out, cert) == 1; });
}

bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

bool randomSerial(X509* cert) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    bytes[0] &= 0x7f;  // a positive number
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (!number) return false;
    const bool set = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr;
    BN_free(number);
    return set;
}

// A certificate of `subjectKey` named `commonName`, signed by `issuerKey` as `issuer` (itself
// when null).
Cert makeCert(EVP_PKEY* subjectKey, const char* commonName, long days, X509* issuer, EVP_PKEY* issuerKey,
              bool authority) {
    Cert cert(X509_new(), &X509_free);
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !randomSerial(cert.get())) return Cert(nullptr, &X509_free);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kDay);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kDay);
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert.get();
    const bool extended =
        authority ? addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash")
                  : addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE") &&
                        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
                        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
                        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
                        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (!extended || X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) return Cert(nullptr, &X509_free);
    return cert;
}

bool validForADay(X509* cert) {
    time_t inADay = std::time(nullptr) + kDay;
    return X509_cmp_time(X509_get0_notAfter(cert), &inADay) > 0;
}

bool keyMatches(X509* cert, EVP_PKEY* key) { return cert && key && X509_check_private_key(cert, key) == 1; }

bool publicKeyMatches(const std::string& publicFile, EVP_PKEY* privateKey) {
    Bio in(BIO_new_file(publicFile.c_str(), "r"), &BIO_free);
    if (!in) return false;
    Key publicKey(PEM_read_bio_PUBKEY(in.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    return publicKey && EVP_PKEY_eq(publicKey.get(), privateKey) == 1;
}

}  // namespace

CloudKeys CloudKeys::at(const std::string& dir) {
    const fs::path base(dir);
    CloudKeys keys;
    keys.caFile = (base / "ca.pem").string();
    keys.caKeyFile = (base / "ca-key.pem").string();
    keys.serverCertFile = (base / "server.pem").string();
    keys.serverKeyFile = (base / "server-key.pem").string();
    keys.cdnPrivateKeyFile = (base / "cdn-private.pem").string();
    keys.cdnPublicKeyFile = (base / "cdn-public.pem").string();
    return keys;
}

bool CloudKeys::serverCertificateGood(const std::string& caFile, const std::string& certFile) {
    Cert ca = readCert(caFile);
    Cert cert = readCert(certFile);
    if (!ca || !cert || !validForADay(cert.get())) return false;
    Key caKey(X509_get_pubkey(ca.get()), &EVP_PKEY_free);
    if (!caKey || X509_verify(cert.get(), caKey.get()) != 1) return false;
    return X509_check_ip_asc(cert.get(), "127.0.0.1", 0) == 1;
}

bool CloudKeys::ensure(const std::string& dir, CloudKeys* out, std::string* error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || ::chmod(dir.c_str(), 0700) != 0) {
        *error = "cannot make the folder of the cloud's keys " + dir;
        return false;
    }
    CloudKeys keys = at(dir);
    auto failed = [&](const std::string& what) {
        *error = "cannot write " + what + " in " + dir;
        return false;
    };

    // The authority: made again (and all it signed with it) when it is missing, runs out or lost its key.
    Key caKey = readKey(keys.caKeyFile);
    Cert ca = readCert(keys.caFile);
    bool newAuthority = false;
    if (!keyMatches(ca.get(), caKey.get()) || !validForADay(ca.get())) {
        caKey = newRsaKey();
        if (!caKey) return failed("the authority's key");
        ca = makeCert(caKey.get(), "Zindle player's own CA", kCaDays, nullptr, caKey.get(), true);
        if (!ca || !writeKey(keys.caKeyFile, caKey.get()) || !writeCert(keys.caFile, ca.get()))
            return failed("the certificate authority");
        newAuthority = true;
    }

    Key serverKey = readKey(keys.serverKeyFile);
    Cert server = readCert(keys.serverCertFile);
    if (newAuthority || !keyMatches(server.get(), serverKey.get()) ||
        !serverCertificateGood(keys.caFile, keys.serverCertFile)) {
        serverKey = newRsaKey();
        if (!serverKey) return failed("the cloud's key");
        server = makeCert(serverKey.get(), "127.0.0.1", kServerDays, ca.get(), caKey.get(), false);
        if (!server || !writeKey(keys.serverKeyFile, serverKey.get()) || !writeCert(keys.serverCertFile, server.get()))
            return failed("the cloud's certificate");
    }

    Key cdnKey = readKey(keys.cdnPrivateKeyFile);
    if (!cdnKey || EVP_PKEY_get_base_id(cdnKey.get()) != EVP_PKEY_RSA) {
        cdnKey = newRsaKey();
        if (!cdnKey || !writeRsaKey(keys.cdnPrivateKeyFile, cdnKey.get())) return failed("the CDN's signing key");
    }
    if (!publicKeyMatches(keys.cdnPublicKeyFile, cdnKey.get()) && !writePublicKey(keys.cdnPublicKeyFile, cdnKey.get()))
        return failed("the CDN's public key");

    // Files kept from before keep their rights too: none is for anyone else's eyes.
    for (const std::string* file : {&keys.caFile, &keys.caKeyFile, &keys.serverCertFile, &keys.serverKeyFile,
                                    &keys.cdnPrivateKeyFile, &keys.cdnPublicKeyFile}) {
        if (::chmod(file->c_str(), 0600) != 0) return failed(*file);
    }
    *out = keys;
    return true;
}
