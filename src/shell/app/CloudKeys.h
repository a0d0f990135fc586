// CloudKeys: the certificates and keys of a player's own zindle-cloud, made on the first start in
// a folder only the player can read: a certificate authority of this player alone, the cloud's
// HTTPS certificate for the loopback address signed by it, and the RSA key pair that signs and
// checks the CDN's URLs. Files that are there and still good are kept.
//
//   CloudKeys keys;
//   std::string error;
//   if (!CloudKeys::ensure(dataDir + "/cloud/keys", &keys, &error)) report(error);
//   keys.caFile, keys.cdnPrivateKeyFile
#pragma once

#include <string>

struct CloudKeys {
    std::string caFile;             // ca.pem: what the game trusts
    std::string caKeyFile;          // ca-key.pem: signs a new server certificate when the old one runs out
    std::string serverCertFile;     // server.pem: the cloud's certificate for 127.0.0.1 and localhost
    std::string serverKeyFile;      // server-key.pem
    std::string cdnPrivateKeyFile;  // cdn-private.pem: signs the CDN's URLs (the game)
    std::string cdnPublicKeyFile;   // cdn-public.pem: checks them (the cloud)

    // Makes the folder (0700) and whatever of the six files is missing, out of date or does not
    // belong with the rest; every file is 0600. False with `error` when one cannot be made.
    static bool ensure(const std::string& dir, CloudKeys* out, std::string* error);
    // The file names inside `dir`, made or not.
    static CloudKeys at(const std::string& dir);
    // Whether `certFile` is signed by `caFile`, names 127.0.0.1 and stays valid for a day more.
    static bool serverCertificateGood(const std::string& caFile, const std::string& certFile);
};
