/*
 * Makes short-lived EC keys and X.509 certificates with OpenSSL and starts a TLS-only PostgreSQL
 * server on them. MakeTestCertificates creates two keys, has Issue sign a root with its own key
 * and a server certificate with the root's, and writes PEM files. StartTlsTestServer does this
 * twice in one folder, then hands the first pair to the server; the second root serves as the one
 * that does not match.
 */
#include "TestCertificates.h"

#include "ThrowAwayPgServer.h"

#include <QFile>
#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// One deleter for the four OpenSSL types, so a handle is released on each return path, early
// failures included.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Certificate = std::unique_ptr<X509, Free>;

bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    // X509_add_ext puts a copy into the certificate, so this one is still ours to free.
    const std::unique_ptr<X509_EXTENSION, Free> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

// A certificate of the key under the common name, signed by the issuer; without an issuer, a root
// signed by itself; else one issued to the names.
Certificate Issue(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                  const char* names)
{
    const bool authority = issuer == nullptr;
    Certificate certificate(X509_new());
    X509* c = certificate.get();
    X509_NAME* name = X509_get_subject_name(c);
    // The chain stops at the first failure. Version 2 is how X.509 v3 is encoded, which extensions
    // need; signing comes last because the signature covers the fields set before it.
    const bool made =
        X509_set_version(c, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(c), serial) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(c), -60) && X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600) &&
        X509_set_pubkey(c, key) == 1 &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1,
                                   -1, 0) == 1 &&
        X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name) == 1 &&
        AddExtension(c, issuer ? issuer : c, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE") &&
        AddExtension(c, issuer ? issuer : c, NID_key_usage,
                     authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment") &&
        (authority || AddExtension(c, issuer, NID_subject_alt_name, names)) &&
        X509_sign(c, issuerKey ? issuerKey : key, EVP_sha256()) > 0;
    return made ? std::move(certificate) : nullptr;
}

bool WritePem(const QString& path, const std::function<int(BIO*)>& write)
{
    const std::unique_ptr<BIO, Free> out(BIO_new_file(QFile::encodeName(path).constData(), "w"));
    return out && write(out.get()) == 1;
}

}  // namespace

bool MakeTestCertificates(const QString& folder, const QString& prefix, const char* names, TestCertificates& out,
                          QString* why)
{
    const Key rootKey(EVP_EC_gen("P-256")), serverKey(EVP_EC_gen("P-256"));
    if (!rootKey || !serverKey) {
        if (why) *why = QStringLiteral("no EC key from libcrypto");
        return false;
    }
    // Roots of different names: a client that trusts one finds no issuer in the other.
    const QByteArray rootName = "Quorvel test root " + prefix.toUtf8();
    // Without an issuer, Issue signs with rootKey itself and marks the certificate CA:TRUE; the
    // names are not read then, so null will do.
    const Certificate root = Issue(rootKey.get(), rootName.constData(), 1, nullptr, nullptr, nullptr);
    const Certificate server =
        root ? Issue(serverKey.get(), "Quorvel test server", 2, root.get(), rootKey.get(), names) : nullptr;
    // With prefix good- the root goes to folder/good-root.crt. The paths are set even when making
    // the certificates failed, so only the result tells whether the files were written.
    out = {folder + QLatin1Char('/') + prefix + QStringLiteral("root.crt"),
           folder + QLatin1Char('/') + prefix + QStringLiteral("server.crt"),
           folder + QLatin1Char('/') + prefix + QStringLiteral("server.key")};
    const bool written = server && WritePem(out.root, [&](BIO* b) { return PEM_write_bio_X509(b, root.get()); }) &&
                         WritePem(out.server, [&](BIO* b) { return PEM_write_bio_X509(b, server.get()); }) &&
                         WritePem(out.serverKey, [&](BIO* b) {
                             // No cipher and no passphrase: the key is written in the clear, so
                             // the server can load it without asking.
                             return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
                         });
    if (!written && why) *why = QStringLiteral("the certificates could not be made in ") + folder;
    return written;
}

bool StartTlsTestServer(TlsTestServer& server, QString* why)
{
    const QString programs = PgServerPrograms();
    if (programs.isEmpty()) {
        server.missing = QStringLiteral("no PostgreSQL server programs on this machine");
        // Still true: a caller has to look at missing before it uses socket or port, which are
        // left unset.
        return true;
    }
    // The prefixes keep the two sets apart in the one folder.
    if (!MakeTestCertificates(server.folder.path(), QStringLiteral("good-"), "IP:127.0.0.1", server.good, why) ||
        !MakeTestCertificates(server.folder.path(), QStringLiteral("wrong-"), "IP:127.0.0.1", server.wrong, why))
        return false;
    PgServerOptions options;
    options.tcpPort = server.port = FreeTcpPort();
    options.certificate = server.good.server;
    options.key = server.good.serverKey;
    options.encryptedOnly = true;
    server.socket = StartPgServer(programs, options, why);
    // An empty socket path is how a failed start shows.
    return !server.socket.isEmpty();
}
