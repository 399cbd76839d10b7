#pragma once
#include <QString>

// Takes a per-user setting out, so that a test starts with the user having kept nothing there.
// The program itself only reads and saves settings.
void RemoveUserSetting(const QString& key);
