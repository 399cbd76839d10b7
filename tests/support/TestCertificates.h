#pragma once
#include <QString>

// A root certificate and a server's certificate signed by it, made afresh by a test (EC P-256 keys,
// valid from a minute ago for a day). PEM files.
struct TestCertificates {
    QString root, server, serverKey;
};

// Writes the three files into the folder, their names starting with prefix, the server's issued to
// the names ("IP:127.0.0.1", "DNS:localhost,IP:127.0.0.1"); false, with why, when they could not
// be made.
bool MakeTestCertificates(const QString& folder, const QString& prefix, const char* names, TestCertificates& out,
                          QString* why);
