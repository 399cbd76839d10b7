#pragma once

// One key of main.ini: its section, its name, and the text the program takes when the key yields
// nothing (nullptr: the key is required and its absence is an error).
struct IniKey {
    const char* section;
    const char* key;
    const char* fallback;
};

// Every key of main.ini the program reads or writes. Section and key names match without regard
// to case; a flag is on when its text is "true" in any case.
inline constexpr IniKey kIniDBType{"db", "DBType", ""};
inline constexpr IniKey kIniDBName{"db", "DBName", ""};
inline constexpr IniKey kIniCryptoFlag{"db", "CryptoFlag", "false"};
inline constexpr IniKey kIniUser{"db", "User", ""};
inline constexpr IniKey kIniPwd{"db", "Pwd", ""};
inline constexpr IniKey kIniServerName{"db", "servername", ""};
inline constexpr IniKey kIniConnectionTimeout{"db", "ConnectionTimeout", "0"};
inline constexpr IniKey kIniCommandTimeout{"db", "CommandTimeout", "0"};
// The TLS of a PostgreSQL server's line: libpq's sslmode and sslrootcert (empty: libpq's defaults).
inline constexpr IniKey kIniSSLMode{"db", "SSLMode", ""};
inline constexpr IniKey kIniSSLRootCert{"db", "SSLRootCert", ""};

inline constexpr IniKey kIniDebugFlag{"debug", "DebugFlag", "false"};
inline constexpr IniKey kIniSQLLogFlag{"debug", "SQLLogFlag", "true"};
inline constexpr IniKey kIniErrLogFlag{"debug", "ErrLogFlag", "true"};

// Written back whenever a unit is made current.
inline constexpr IniKey kIniCurrUnit{"SysState", "CurrUnit", ""};
inline constexpr IniKey kIniCurrOperator{"SysState", "CurrOperator", ""};
inline constexpr IniKey kIniCurrRSID{"SysState", "CurrRSID", ""};

// Colours "r,g,b"; all fourteen are required.
inline constexpr IniKey kIniCellBorderColor{"WindowInfo", "CellBorderColor", nullptr};
inline constexpr IniKey kIniCellErrBorderColor{"WindowInfo", "CellErrBorderColor", nullptr};
inline constexpr IniKey kIniCellForeColor{"WindowInfo", "CellForeColor", nullptr};
inline constexpr IniKey kIniCellReadOnlyColor{"WindowInfo", "CellReadOnlyColor", nullptr};
inline constexpr IniKey kIniCellWndBkColor{"WindowInfo", "CellWndBkColor", nullptr};
inline constexpr IniKey kIniCellFixedColor{"WindowInfo", "CellFixedColor", nullptr};
inline constexpr IniKey kIniCellGridLineColor{"WindowInfo", "CellGridLineColor", nullptr};
inline constexpr IniKey kIniFgColor{"WindowInfo", "FgColor", nullptr};
inline constexpr IniKey kIniCellCollectFontColor{"WindowInfo", "CellCollectFontColor", nullptr};
inline constexpr IniKey kIniCellDefaultFontColor{"WindowInfo", "CellDefaultFontColor", nullptr};
inline constexpr IniKey kIniCellBKColor1{"WindowInfo", "CellBKColor1", nullptr};
inline constexpr IniKey kIniCellBKColor2{"WindowInfo", "CellBKColor2", nullptr};
inline constexpr IniKey kIniCellBKColor4{"WindowInfo", "CellBKColor4", nullptr};
inline constexpr IniKey kIniCellBKColor8{"WindowInfo", "CellBKColor8", nullptr};

// The About box's texts; the fallbacks are the neutral texts the program ships with.
inline constexpr IniKey kIniAboutBody{"About", "Body", "行政事业单位资产核实工作"};
inline constexpr IniKey kIniAboutDeveloper{"About", "Developer", "Lumbrix"};
inline constexpr IniKey kIniAboutBusinessPhone{"About", "BusinessPhone", "请向主管部门咨询"};
inline constexpr IniKey kIniAboutSupportPhone{"About", "SupportPhone", "请向系统管理员咨询"};
inline constexpr IniKey kIniAboutSupportMail{"About", "SupportMail", "请向系统管理员咨询"};
inline constexpr IniKey kIniAboutSupportFax{"About", "SupportFax", "请向系统管理员咨询"};
