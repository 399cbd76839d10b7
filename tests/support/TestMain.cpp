#include "ChildProcess.h"
#include "PgTestServer.h"
#include "appui/FormHelpers.h"
#include "platformui/ScreenMessages.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    // Per-user settings live under the home folder: a home of its own per test process keeps
    // suites that run side by side from reading each other's values.
    QTemporaryDir home;
    if (!home.isValid()) return 2;
    qputenv("HOME", QFile::encodeName(home.path()));
    // As the program does at start.
    UseChineseSystemLocale();
    QApplication app(argc, argv);
    InstallScreenWaitPointer();
    if (const int child = RunChildPartIfAsked(); child >= 0) {
        StopTestPgServer();
        return child;
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    StopTestPgServer();
    return result;
}
