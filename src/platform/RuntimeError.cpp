/*
 * Builds a RuntimeError from a bare number: a linear search of one constant table gives the
 * wording, and StandardError adds the caller's detail to it.
 */
#include "platform/RuntimeError.h"

namespace {

struct ErrorText {
    long number;
    const char* text;
};

// The wording of the runtime, its data-access library and the system for the numbers the program raises.
const ErrorText kErrorTexts[] = {
    {kErrInvalidCall, "无效的过程调用或参数"},
    {kErrOverflow, "溢出"},
    {kErrSubscript, "下标越界"},
    {kErrDivisionByZero, "除数为零"},
    {kErrTypeMismatch, "类型不匹配"},
    {kErrDiskFull, "磁盘已满"},
    {kErrPathAccess, "路径/文件访问错误"},
    {kErrNoObject, "对象变量或 With 块变量未设置"},
    {kErrCannotCreateObject, "ActiveX 部件不能创建对象"},
    {kErrWrongArgs, "错误的参数号或无效的属性赋值"},
    {kErrUnknownName, "变量未定义"},
    {kErrSyntax, "语法错误"},
    {kErrNoCurrentRow, "BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，所需的操作要求一个当前的记录。"},
    {kErrNotUpdatable, "当前记录集不支持更新。这可能是提供程序的限制，也可能是选定锁定类型的限制。"},
    {kErrItemNotFound, "在对应所需名称或序数的集合中，未找到项目。"},
    {kErrObjectClosed, "对象关闭时，不允许操作。"},
    {kErrBadData, "不正确的数据。"},
    {kErrTransactionOpen, "此会话中只能有一个活动的事务。"},
    {kErrNoTransaction, "没有活动的事务。"},
};

}  // namespace

QString StandardErrorText(long number)
{
    for (const ErrorText& e : kErrorTexts)
        if (e.number == number) return QString::fromUtf8(e.text);
    // kErrOutOfStack and kErrUnspecified have no row in the table, so they end here too.
    return QString();
}

RuntimeError StandardError(long number, const QString& detail, const QString& userText)
{
    QString text = StandardErrorText(number);
    // The colon is put in only between two texts: number 13 with detail "x" gives "类型不匹配：x", while
    // number 28, which has no wording, gives just "x".
    if (!detail.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("：")) + detail;
    return RuntimeError(number, text, userText);
}
