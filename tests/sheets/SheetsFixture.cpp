/*
 * Surrounds each sheet test with a reset of the unit globals, loads templates from the source tree
 * and renders books to image files.
 */
#include "SheetsFixture.h"

#include "cell/io/CellTemplate.h"
#include "cellui/CellView.h"
#include "units/UnitGlobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

void SheetsTest::SetUp()
{
    DemoDatabaseTest::SetUp();
    ResetUnitGlobals();
    FillUnitsFromInventory();
    messages.Clear();
}

void SheetsTest::TearDown()
{
    ResetUnitGlobals();
    DemoDatabaseTest::TearDown();
}

void SheetsTest::OpenTemplate(CellBook& book, const QString& relative)
{
    // A failed load ends only this helper; the calling test runs on unless it checks for the
    // failure.
    ASSERT_TRUE(LoadCellTemplate(book, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + relative)) << relative.toStdString();
}

void SheetsTest::SavePng(CellBook& book, int col, int row, const QString& name, QSize size)
{
    CellView view(&book);
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    // Pixels, unlike points, do not vary with the screen's DPI.
    f.setPixelSize(12);
    view.setFont(f);
    view.resize(size);
    book.SetRowHidden(0, 0);
    book.SetColHidden(0, 0);
    book.MoveToCell(col, row);
    view.show();
    QCoreApplication::processEvents();
    const QImage image = view.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Resolved from the executable's folder, not the working directory: from build/tests, a.png
    // lands in build.
    EXPECT_TRUE(image.save(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../") + name)));
}
