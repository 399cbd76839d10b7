#include "SheetsFixture.h"

#include "db/DemoData.h"
#include "platform/CellTemplate.h"

#include <QFile>

void SheetsTest::SetUp()
{
    ProgramFolderTest::SetUp();
    QFile script(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableLocalQV.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    WriteFile(QStringLiteral("Script/Rpt/CreateTableLocalQV.sql"), script.readAll());
    CreateDatabase();
    ASSERT_EQ(LoadDemoData(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/inventory_demo.sql")), QString());
    const char* units[][5] = {
        {"1101", "江北省教育厅汇总", "1", "0", ""},
        {"110100", "江北省教育厅机关", "0", "1", "1101"},
        {"110110", "江北省人民政府教育督导室", "0", "1", "1101"},
        {"110120", "江北省教育考试院", "0", "1", "1101"},
        {"110130", "江北省电化教育馆", "0", "1", "1101"},
        {"110141", "江北省教育厅直属学校汇总", "1", "1", "1101"},
        {"11014110", "江北省实验中学", "0", "2", "110141"},
        {"11014120", "江北省特殊教育学校", "0", "2", "110141"},
    };
    for (const auto& u : units)
        Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('%1','%2','%3',%4,'%5')")
                 .arg(QString::fromUtf8(u[0]), QString::fromUtf8(u[1]), QString::fromUtf8(u[2]), QString::fromUtf8(u[3]),
                      QString::fromUtf8(u[4])));
    messages.Clear();
}

QStringList SheetsTest::Rows(const QString& sql)
{
    RecordsetPtr rs;
    QStringList rows;
    if (!gDBTable.ExecQuery(sql, rs)) return {QStringLiteral("<query failed>")};
    for (; !rs->Eof(); rs->MoveNext()) {
        QStringList cols;
        for (int i = 0; i < rs->FieldCount(); ++i)
            cols << (rs->Fields(i).IsNull() ? QStringLiteral("<null>") : rs->Fields(i).Text());
        rows << cols.join(QLatin1Char('|'));
    }
    return rows;
}

void SheetsTest::OpenTemplate(CellBook& book, const QString& relative)
{
    ASSERT_TRUE(LoadCellTemplate(book, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + relative)) << relative.toStdString();
}
