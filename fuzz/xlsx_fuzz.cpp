// The workbook import on any worksheet, shared strings and comments: the input holds the three
// parts separated by NUL bytes; they are packed with a fixed workbook into a .xlsx file.
#include "cell/CellBook.h"
#include "cell/io/CellXlsx.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <zip.h>

#include <cstddef>
#include <cstdint>

namespace {

const char kWorkbook[] =
    R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
    R"(<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char kWorkbookRels[] =
    R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
const char kSheetRels[] =
    R"(<Relationships><Relationship Id="rId1" Type="x/comments" Target="../comments1.xml"/></Relationships>)";

// libzip reads the buffer only when the archive is closed: `bytes` must live until then.
bool Add(zip_t* z, const char* name, const QByteArray& bytes)
{
    zip_source_t* src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    if (!src) return false;
    if (zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(src);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.xlsx"));
    QFile::remove(path);
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return 0;
    static const QByteArray workbook(kWorkbook), workbookRels(kWorkbookRels), sheetRels(kSheetRels);
    Add(z, "xl/workbook.xml", workbook);
    Add(z, "xl/_rels/workbook.xml.rels", workbookRels);
    Add(z, "xl/worksheets/_rels/sheet1.xml.rels", sheetRels);
    Add(z, "xl/worksheets/sheet1.xml", parts[0]);
    if (parts.size() > 1) Add(z, "xl/sharedStrings.xml", parts[1]);
    if (parts.size() > 2) Add(z, "xl/comments1.xml", parts[2]);
    zip_close(z);

    CellBook book;
    QString error;
    if (ImportCellXlsx(book, path, &error)) book.GetCellString(1, 1, 0);
    return 0;
}
