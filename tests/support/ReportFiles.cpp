/*
 * Reads exported PDF and workbook files back into plain text and cell values that tests can
 * compare. PDFs go through the command-line tools, whose standard output is captured; workbooks
 * are unzipped member by member and their XML parsed. Failures on the way are recorded as
 * non-fatal test failures, so a caller still gets a value, possibly an empty one.
 */
#include "ReportFiles.h"

#include "exchange/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// Waits up to 60 seconds. EXPECT is used because ASSERT cannot leave a function that returns a
// value.
QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// UnzipFile reports success as an empty text, hence the comparison with an empty QString.
QByteArray Member(const QString& xlsx, const QString& folder, const QString& name)
{
    EXPECT_EQ(UnzipFile(xlsx, folder, name), QString()) << name.toStdString();
    QFile f(folder + QLatin1Char('/') + QFileInfo(name).fileName());  // extracted by its bare name
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

}  // namespace

// The final "-" sends the text to standard output, where Run collects it.
QString PdfText(const QString& pdf) { return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}); }

QString PdfPageSize(const QString& pdf)
{
    // Takes the word in brackets: "Page size: 595 x 842 pts (A4)" gives "A4", and a line without
    // brackets gives "unnamed".
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:.*\\((\\w+)\\)")).match(Run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1) : QStringLiteral("unnamed");
}

WorkbookChart ReadWorkbookChart(const QString& xlsx, const QString& folder)
{
    QDir().mkpath(folder);
    WorkbookChart chart;
    chart.xml = QString::fromUtf8(Member(xlsx, folder, QStringLiteral("xl/charts/chart1.xml")));
    for (auto m = QRegularExpression(QStringLiteral("<c:f>([^<]*)</c:f>")).globalMatch(chart.xml); m.hasNext();)
        chart.ranges << m.next().captured(1);
    // Cells refer to shared texts by position, so this list must be filled in file order before
    // the sheet is read. Each t element takes one position.
    QStringList shared;
    QXmlStreamReader strings(Member(xlsx, folder, QStringLiteral("xl/sharedStrings.xml")));
    while (!strings.atEnd())
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == QLatin1String("t"))
            shared << strings.readElementText();
    QXmlStreamReader sheet(Member(xlsx, folder, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString ref, type;
    while (!sheet.atEnd()) {
        if (sheet.readNext() != QXmlStreamReader::StartElement) continue;
        if (sheet.name() == QLatin1String("c")) {
            ref = sheet.attributes().value(QStringLiteral("r")).toString();
            type = sheet.attributes().value(QStringLiteral("t")).toString();
        } else if (sheet.name() == QLatin1String("v")) {
            const QString v = sheet.readElementText();
            // A cell of type "s" holds an index: v of 3 gives the fourth shared text. Other types
            // keep v as written. ref and type come from the c element read just before.
            chart.cells.insert(ref, type == QLatin1String("s") ? shared.value(v.toInt()) : v);
        }
    }
    return chart;
}
