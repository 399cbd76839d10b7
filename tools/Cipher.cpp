// quorvel-cipher: reads a database password from standard input and prints the form to store as
// [db] Pwd in main.ini together with CryptoFlag=true (enciphered with this user's key).
#include "appcore/Settings.h"
#include "platform/Cipher.h"
#include "platform/CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ParseCommandLine(app, QStringLiteral("Reads a database password on standard input and prints the form to store as "
                                         "[db] Pwd in main.ini with CryptoFlag=true."));
    QTextStream in(stdin);
    const QString password = in.readLine();
    std::printf("%s\n", qPrintable(EncryptText(CryptoKey(), password)));
    return 0;
}
