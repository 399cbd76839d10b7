#pragma once
#include <QString>
#include <QStringList>
#include <cstddef>
#include <limits>

// The text stack an expression is evaluated on: the top is the last item pushed. Without a
// capacity it takes as many items as memory allows.
class CStack {
public:
    explicit CStack(std::size_t capacity = std::numeric_limits<std::size_t>::max()) : capacity_(capacity) {}

    // False, and nothing pushed, when the stack already holds its capacity.
    bool Push(const QString& item);
    // False, and `item` untouched, when the stack is empty.
    bool Peek(QString& item) const;
    bool Pop(QString& item);
    std::size_t Depth() const { return static_cast<std::size_t>(items_.size()); }

private:
    std::size_t capacity_;
    QStringList items_;
};
