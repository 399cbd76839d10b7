#pragma once
#include <QCoreApplication>
#include <QFont>
#include <QSize>
#include <QWidget>
#include <gtest/gtest.h>

// Saves a window as the user would see it, in the font that shows Chinese text, beside the build's
// bin folder; an empty size keeps the window's own.
inline void SavePicture(QWidget& w, const QString& file, QSize size = {})
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(12);
    w.setFont(f);
    if (size.isValid()) w.resize(size);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/../") + file));
    w.hide();
}
