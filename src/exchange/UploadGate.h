#pragma once
#include <QString>

// Whether a unit's declaration may be uploaded: its audit flag of every chosen kind (rptType ""
// both, "0" administrative, "1" institution) is set and not 0. Only the unit's own flags count,
// not those of the units below it. False when the flags could not be read (the gateway has
// reported a failed query) or the unit is not in TBLUNIT; readable then says so.
bool UploadAllowed(const QString& unitId, const QString& rptType, bool& readable);
