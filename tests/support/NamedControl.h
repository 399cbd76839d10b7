#pragma once
#include <QObject>
#include <QString>
#include <gtest/gtest.h>
#include <source_location>

// A window's control found by its object name, as the help finds it, so that windows carry no
// getters for tests. One the window lacks, or of another type, fails the test at the caller's
// line, naming it, and gives null.
template <class Control>
Control* Named(const QObject& window, const QString& name, std::source_location where = std::source_location::current())
{
    auto* control = window.findChild<Control*>(name);
    if (!control) ADD_FAILURE_AT(where.file_name(), int(where.line())) << "no control named " << name.toStdString();
    return control;
}

template <class Control>
Control* Named(const QObject& window, const char* name, std::source_location where = std::source_location::current())
{
    return Named<Control>(window, QString::fromUtf8(name), where);
}
