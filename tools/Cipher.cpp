// quorvel-cipher: reads a database password from standard input and prints the form to store as
// [db] Pwd in main.ini together with CryptoFlag=true (enciphered with this user's key).
#include "appcore/Settings.h"
#include "platform/Cipher.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    const QString password = in.readLine();
    std::printf("%s\n", qPrintable(EncryptText(CryptoKey(), password)));
    return 0;
}
