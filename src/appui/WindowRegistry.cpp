/*
 * Keeps window factories by name in one function-local table, built on first use, so registering
 * during static initialisation finds it ready.
 */
#include "appui/WindowRegistry.h"

#include <QDialog>
#include <QHash>

namespace {
QHash<QString, WindowFactory>& Registry()
{
    static QHash<QString, WindowFactory> r;
    return r;
}
}  // namespace

void RegisterWindow(const QString& name, WindowFactory factory)
{
    if (factory)
        Registry().insert(name, std::move(factory));
    else
        Registry().remove(name);
}

WindowFactory RegisteredWindow(const QString& name) { return Registry().value(name); }
