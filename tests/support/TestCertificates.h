#pragma once
#include <QString>
#include <QTemporaryDir>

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

// A throw-away server on 127.0.0.1 that takes encrypted lines only, its certificate issued to
// 127.0.0.1 by the root `good`; `wrong` is another root, which issued nothing of it.
struct TlsTestServer {
    QTemporaryDir folder;
    TestCertificates good, wrong;
    QString socket;
    int port = 0;
    // Why no server was started on a machine without the server programs (the tests skip).
    QString missing;
};
// Makes the certificates and starts the server; false, with why, when it does not start (true
// with `missing` said when this machine has no server programs). StopPgServer(socket) stops it.
bool StartTlsTestServer(TlsTestServer& server, QString* why);
