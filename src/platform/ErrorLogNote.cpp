/*
 * Passes notes to one process-wide sink, a static built at first use, or to qWarning while that
 * sink is empty.
 */
#include "platform/ErrorLogNote.h"

#include <QtGlobal>
#include <utility>

namespace {

std::function<void(const QString&)>& Sink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

}  // namespace

void SetErrorLogNoteSink(std::function<void(const QString&)> sink) { Sink() = std::move(sink); }

void NoteForErrorLog(const QString& text)
{
    if (Sink()) Sink()(text);
    else qWarning("%s", qUtf8Printable(text));
}
