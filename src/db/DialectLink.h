#pragma once
#include "db/Dialect.h"

// The gateway's own reading of how it reaches the database (Dialect::link). Only db/ includes
// this: the callers above ask the dialect's members for what they want to know.

DialectLink::Connection ConnectionOf(const DialectLink& link);
std::optional<OdbcServer> OdbcServerOf(const DialectLink& link);
inline Dialect::Connection ConnectionOf(const Dialect& dialect) { return ConnectionOf(dialect.link); }
inline std::optional<OdbcServer> OdbcServerOf(const Dialect& dialect) { return OdbcServerOf(dialect.link); }
