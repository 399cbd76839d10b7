#pragma once
#include "DemoDatabase.h"
#include "RepeatedArchive.h"
#include "db/SqlText.h"
#include "exchange/PackageWriter.h"
#include "exchange/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The demo units with declaration and detail rows whose values test the member format: "|",
// line breaks, a quote, NULLs, and characters whose GBK trail byte is "|" (亅 0x81 0x7C,
// 晐 0x95 0x7C).
class ExchangeTest : public DemoDatabaseTest {
protected:
    static inline const QString kTricky = QStringLiteral("亅a|b\nc\rd 晐|");

    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        FillUnitsFromInventory();
        Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=1, SCHECKFLAG=1, UNITFLAG=0"));
        Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('110100',0,'1',100.25,0,NULL,1,2,3,4,5,6)"));
        Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('110100',1,'2',7,8,9,10,11,12,13,14,15)"));
        Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('110110',0,'1',1,1,1,1,1,1,1,1,1)"));
        Detail(1, QStringLiteral("110100"), 0, kTricky, QStringLiteral("NULL"));
        Detail(2, QStringLiteral("110100"), 0, QStringLiteral("O'Brien 的 電腦"), QStringLiteral("0"));
        Detail(3, QStringLiteral("110100"), 1, QStringLiteral("部门"), QStringLiteral("1"));
        Detail(4, QStringLiteral("110110"), 0, QStringLiteral("财政部"), QStringLiteral("2"));
        MakeCurrent(QStringLiteral("1101"));
    }

    static void Detail(int id, const QString& unit, int kind, const QString& name, const QString& dplType)
    {
        Exec(QStringLiteral("INSERT INTO TBLDETAIL VALUES (%1,'%2',%3,%4,1234.5,'0','01',%5,NULL,'  2 ',NULL,%6)")
                 .arg(id)
                 .arg(unit)
                 .arg(kind)
                 .arg(SqlQuote(name), SqlQuote(QStringLiteral("O'Brien ") + name), dplType));
    }

    // Adds lines detail lines of the unit, numbered on from 1000, made by the database itself.
    static void ManyDetails(const QString& unit, int lines)
    {
        Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO TBLDETAIL SELECT 1000 + i, '%2', i % 2, '资产项目' || i, 1234.5, '0', '01', "
                            "'P-' || i, NULL, '  2 ', NULL, 1 FROM n")
                 .arg(lines)
                 .arg(unit));
    }

    static PackageSpec Spec(PackageKind kind, const QString& code)
    {
        PackageSpec spec;
        spec.kind = kind;
        spec.unit = GetUnitInfoFromDB(code, false);
        EXPECT_TRUE(spec.unit);
        EXPECT_TRUE(GetSubUnit(spec.units, code, 99, QStringLiteral("0")));
        return spec;
    }

    static QStringList Declarations() { return Rows(QStringLiteral("SELECT * FROM TBLASDE ORDER BY UNITID,RPTTYPE,PJPOS")); }
    static QStringList Details() { return Rows(QStringLiteral("SELECT * FROM TBLDETAIL ORDER BY UNITID,RPTTYPE,PJID")); }

    // The rows of a declaration member; the test fails when it cannot be read.
    static std::vector<QVariantList> MemberRows(const QString& file)
    {
        std::vector<QVariantList> rows;
        EXPECT_EQ(ForEachMemberRow(file, [&](int, const QVariantList& row) {
                      rows.push_back(row);
                      return QString();
                  }),
                  QString());
        return rows;
    }

    // Unpacks every member of a package into a folder under the program folder.
    QString Unpack(const QString& package, const QString& folder = QStringLiteral("log/Tmp"))
    {
        const QString dir = PathIn(folder);
        QDir().mkpath(dir);
        EXPECT_EQ(UnzipFile(package, dir, QString()), QString());
        return dir;
    }

    // A copy of a package (outName under the program folder) whose members are replaced by the
    // bytes given.
    QString Tampered(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members,
                     const QString& outName = QStringLiteral("bad.KX"))
    {
        const QString dir = Unpack(path, QStringLiteral("tamper"));
        for (const auto& [member, bytes] : members) WriteFile(QStringLiteral("tamper/") + member, bytes);
        QStringList files;
        for (const QString& m : PackageMembers()) files << dir + QLatin1Char('/') + m;
        const QString out = PathIn(outName);
        EXPECT_EQ(ArchiveFiles(files, out, true), QString());
        return out;
    }

    // A copy of a package (out, a path) whose member of the name is the repeated one given.
    QString WithRepeatedMember(const QString& path, const RepeatedMember& member, const QString& out)
    {
        Unpack(path, QStringLiteral("tamper"));
        std::vector<RepeatedMember> members;
        for (const QString& m : PackageMembers())
            members.push_back(m == member.name ? member : RepeatedMember{m, ReadFile(QStringLiteral("tamper/") + m)});
        EXPECT_EQ(WriteRepeatedArchive(out, members), QString());
        return out;
    }
};
