/*
 * Composes an ODBC connection string from the driver name, looked up in the user's settings, and
 * the login values. The driver name is braced in every case, while the other values are braced
 * only when a pattern finds a character that needs it.
 */
#include "platform/OdbcConnection.h"

#include "platform/UserSettings.h"

#include <QRegularExpression>

namespace {

QString Braced(const QString& v)
{
    QString s = v;
    // A closing brace inside the value is doubled, or it would end the value early: a}b becomes
    // {a}}b}.
    s.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + s + QLatin1Char('}');
}

// Braces keep ';' or '}' from adding attributes and edge blanks from being trimmed away.
QString Value(const QString& v)
{
    static const QRegularExpression needsBraces(QStringLiteral("[;{}]|^\\s|\\s$"));
    // So p;w becomes {p;w} while pw stays as it is.
    return v.contains(needsBraces) ? Braced(v) : v;
}

}  // namespace

QString OdbcDriverName(OdbcServer server)
{
    const bool sqlServer = server == OdbcServer::SqlServer;
    const QString name =
        GetUserSetting(sqlServer ? QStringLiteral("SqlServerDriver") : QStringLiteral("OracleDriver")).toString().trimmed();
    if (!name.isEmpty()) return name;
    return sqlServer ? QStringLiteral("FreeTDS") : QStringLiteral("Oracle");
}

QString OdbcConnectionText(OdbcServer server, const QString& serverName, const QString& database, const QString& user,
                           const QString& password)
{
    const QString driver = QStringLiteral("DRIVER=") + Braced(OdbcDriverName(server));
    const QString login = QStringLiteral(";UID=") + Value(user) + QStringLiteral(";PWD=") + Value(password);
    if (server == OdbcServer::SqlServer)
        return driver + QStringLiteral(";SERVER=") + Value(serverName) + login + QStringLiteral(";DATABASE=") + Value(database) +
               QLatin1Char(';');
    // The service name goes into DBQ; serverName plays no part for Oracle.
    return driver + QStringLiteral(";DBQ=") + Value(database) + login + QLatin1Char(';');
}
