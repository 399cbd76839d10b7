#pragma once
#include "../support/DemoDatabase.h"
#include "appcore/Messages.h"
#include "db/DemoData.h"
#include "db/Entity.h"

#include <QFile>
#include <functional>
#include <optional>

// A program folder whose database holds the tables of the report framework, empty.
class FrameworkTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        CreateDatabase(QStringLiteral("Quorvel"), {}, Kind());
        if (IsSkipped() || HasFatalFailure()) return;
        const QString failure = RunScriptFile(FixtureScriptOfKind(FrameworkTablesScript()));
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    // The database kind the tables are made on: 0 the local file, 3 a database of the test server.
    virtual int Kind() const { return 0; }

    QString ErrLog() const { return ErrorLogText(); }

    // A record read back holds what was written, where an unset number, stored as NULL, reads as 0.
    static void ExpectSameStored(const Entity& read, const Entity& written)
    {
        ASSERT_EQ(&read.Table(), &written.Table());
        for (int i = 0; i < read.PropCount(); ++i) {
            const PropDesc& p = read.Table().props[i];
            if (!p.stored) continue;
            PropValue expected = written.Value(i);
            if (!written.IsSet(i) && p.kind == PropKind::Int32) expected = qint32(0);
            if (!written.IsSet(i) && p.kind == PropKind::Double) expected = 0.0;
            EXPECT_TRUE(read.Value(i) == expected) << p.name.toStdString();
        }
    }
};

// One statement of a worked example: what it is, the text built, and the text expected.
struct TextCase {
    const char* what;
    std::function<std::optional<QString>()> text;
    const char* expected;  // nullptr: nothing is sent
};

inline void ExpectTexts(std::initializer_list<TextCase> cases)
{
    for (const TextCase& c : cases) {
        const std::optional<QString> text = c.text();
        if (!c.expected) {
            EXPECT_FALSE(text.has_value()) << c.what << ": " << text.value_or(QString()).toStdString();
            continue;
        }
        EXPECT_EQ(text.value_or(QStringLiteral("<nothing sent>")), QString::fromUtf8(c.expected)) << c.what;
    }
}
