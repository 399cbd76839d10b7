#include "platform/ProgressText.h"

#include <QCoreApplication>

void ShowProgress(const ProgressText& progress, const QString& text)
{
    if (!progress) return;
    progress(text);
    QCoreApplication::processEvents();
}
