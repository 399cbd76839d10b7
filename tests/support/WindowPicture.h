#pragma once
#include <QCoreApplication>
#include <QFont>
#include <QSize>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

// Saves a window as the user would see it, in the font that shows Chinese text, beside the build's
// bin folder; an empty size keeps the window's own. shown, when given, runs on the shown window
// before the picture is taken: what the picture is to show, and checks of it.
inline void SavePicture(QWidget& w, const QString& file, QSize size = {}, const std::function<void()>& shown = {})
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(12);
    w.setFont(f);
    if (size.isValid()) w.resize(size);
    w.show();
    if (shown) shown();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/../") + file));
    w.hide();
}
