#pragma once
#include <QString>
#include <stdexcept>

// A run-time error as the program reports it: a number and a description.
// Numbers are the runtime's (table in RuntimeError.cpp); database errors carry the driver's code.
// An error about a file or folder may carry a text for the user that names the path and the cause
// in words; the traps then show that text and keep number and description for the log.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(long number, const QString& description, const QString& userText = QString())
        : std::runtime_error(description.toStdString()), number_(number), description_(description), userText_(userText) {}
    long Number() const { return number_; }
    const QString& Description() const { return description_; }
    const QString& UserText() const { return userText_; }
    // The same error, already told to the clerk by an earlier box of the same action: the traps
    // log it and show no second box.
    RuntimeError AlreadyTold() const
    {
        RuntimeError told(*this);
        told.told_ = true;
        return told;
    }
    bool WasTold() const { return told_; }

private:
    long number_;
    QString description_;
    QString userText_;
    bool told_ = false;
};

enum : long {
    kErrInvalidCall = 5,
    kErrOverflow = 6,
    kErrSubscript = 9,
    kErrDivisionByZero = 11,
    kErrTypeMismatch = 13,
    kErrOutOfStack = 28,
    kErrDiskFull = 61,
    kErrPathAccess = 75,
    kErrNoObject = 91,
    kErrCannotCreateObject = 429,
    kErrWrongArgs = 450,
    kErrUnknownName = 500,
    kErrSyntax = 1002,
    kErrNoCurrentRow = 3021,
    kErrNotUpdatable = 3251,
    kErrItemNotFound = 3265,
    kErrObjectClosed = 3704,
    kErrBadData = -2146893819,
    kErrTransactionOpen = -2147168237,
    kErrNoTransaction = -2147168242,
    kErrUnspecified = -2147467259,
};

// The runtime's own description of an error number, in the standard Chinese wording that users
// know from the runtime's messages ("类型不匹配"); empty for a number that has none.
QString StandardErrorText(long number);

// An error with the runtime's description of its number; detail, when given, says what it
// concerns and follows after "：".
RuntimeError StandardError(long number, const QString& detail = QString(), const QString& userText = QString());
