/*
 * Keeps the top at the end of items_; a refused Push, Peek or Pop returns false and changes
 * nothing.
 */
#include "formula/CStack.h"

bool CStack::Push(const QString& item)
{
    if (Depth() >= capacity_) return false;
    items_.append(item);
    return true;
}

bool CStack::Peek(QString& item) const
{
    if (items_.isEmpty()) return false;
    item = items_.last();
    return true;
}

bool CStack::Pop(QString& item)
{
    if (items_.isEmpty()) return false;
    item = items_.takeLast();
    return true;
}
