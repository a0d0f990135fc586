// Certificates made fresh for a test: a CA, a loopback server certificate it signs, and a second
// server certificate from a CA nobody trusts.
#pragma once

#include <string>

struct TestPki {
    // Writes every PEM file under `dir`.
    explicit TestPki(const std::string& dir);

    std::string caCert;           // the authority the client is told to trust
    std::string serverCert;       // for 127.0.0.1 and localhost, signed by caCert
    std::string serverKey;
    std::string strangerCert;     // for 127.0.0.1 too, but signed by an unknown authority
    std::string strangerKey;
};
