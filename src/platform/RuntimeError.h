#pragma once
#include <QString>
#include <stdexcept>

// A run-time error as the program reports it: a number and a description.
// Numbers: 5 invalid call or argument, 6 overflow, 9 index out of range, 13 type mismatch,
// 28 out of stack space (a formula nested too deeply), 91 no object, 3265 item not in a
// collection; database errors carry the driver's code.
// An error about a file or folder may carry a text for the user that names the path and the cause
// in words; the traps then show that text and keep number and description for the log.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(long number, const QString& description, const QString& userText = QString())
        : std::runtime_error(description.toStdString()), number_(number), description_(description), userText_(userText) {}
    long Number() const { return number_; }
    const QString& Description() const { return description_; }
    const QString& UserText() const { return userText_; }

private:
    long number_;
    QString description_;
    QString userText_;
};

enum : long {
    kErrInvalidCall = 5,
    kErrOverflow = 6,
    kErrSubscript = 9,
    kErrTypeMismatch = 13,
    kErrOutOfStack = 28,
    kErrNoObject = 91,
    kErrItemNotFound = 3265,
    kErrUnspecified = -2147467259,
};
