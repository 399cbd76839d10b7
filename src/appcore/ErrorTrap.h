#pragma once
#include "appcore/Globals.h"
#include "platform/RuntimeError.h"

#include <QString>
#include <exception>
#include <utility>

// The two ways a procedure reacts to a run-time error.
//
// Logged trap: "[tag]:" number "-" description goes to gErrMsg and the error log and, in its
// usual form, into an error box. Installed unless the debug flag is on, or always.
// Notice trap: a box "<name>错误：<description>" (exclamation, title "提示"), no log.

enum class TrapWhen { UnlessDebug, Always };
enum class TrapReport { LogAndShow, LogOnly, ShowOnly };

// What a logged trap does with a caught error: an error that carries a text for the user shows
// that text, and the log keeps the number and description.
void ReportLoggedError(const QString& tag, const RuntimeError& error, TrapReport report);
// What a notice trap does with a caught error.
void ReportNoticeError(const QString& name, const RuntimeError& error);

namespace trap_detail {
template <class F, class OnError>
auto Run(bool install, F&& body, OnError&& onError) -> decltype(body())
{
    if (!install) return body();
    try {
        return body();
    } catch (const RuntimeError& e) {
        onError(e);
    } catch (const std::exception& e) {
        onError(RuntimeError(kErrInvalidCall, QString::fromLocal8Bit(e.what())));
    }
    if constexpr (!std::is_void_v<decltype(body())>) return {};
}
}  // namespace trap_detail

// A step whose run-time error is passed over: the procedure goes on with its next step.
template <class F>
void IgnoreErrors(F&& step)
{
    try {
        step();
    } catch (const std::exception&) {
    }
}

template <class R, class F>
R LoggedTrap(const QString& tag, R failValue, F&& body, TrapWhen when = TrapWhen::UnlessDebug,
             TrapReport report = TrapReport::LogAndShow)
{
    bool failed = false;
    R result = trap_detail::Run(when == TrapWhen::Always || !gDebugFlag, [&]() -> R { return body(); },
                                [&](const RuntimeError& e) {
                                    failed = true;
                                    ReportLoggedError(tag, e, report);
                                });
    return failed ? failValue : result;
}

template <class F>
void LoggedTrapVoid(const QString& tag, F&& body, TrapWhen when = TrapWhen::UnlessDebug,
                    TrapReport report = TrapReport::LogAndShow)
{
    trap_detail::Run(when == TrapWhen::Always || !gDebugFlag, std::forward<F>(body),
                     [&](const RuntimeError& e) { ReportLoggedError(tag, e, report); });
}

template <class R, class F>
R NoticeTrap(const QString& name, R failValue, F&& body)
{
    bool failed = false;
    R result = trap_detail::Run(true, [&]() -> R { return body(); }, [&](const RuntimeError& e) {
        failed = true;
        ReportNoticeError(name, e);
    });
    return failed ? failValue : result;
}

template <class F>
void NoticeTrapVoid(const QString& name, F&& body)
{
    trap_detail::Run(true, std::forward<F>(body), [&](const RuntimeError& e) { ReportNoticeError(name, e); });
}
