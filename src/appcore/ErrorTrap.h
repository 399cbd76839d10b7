#pragma once
#include "appcore/Globals.h"
#include "platform/RuntimeError.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <utility>

// The two ways a procedure reacts to a run-time error.
//
// Logged trap: "[tag]:" number "-" description goes to gErrMsg and the error log. It shows no box
// unless it says so: a trap at a window's edge shows it (LogAndShow); a trap in model code logs,
// gives its failure value and, where the clerk is to hear of it, hands the words to its caller
// (ModelTrap), up to the window that started the action, which tells them (TellFailure).
// Installed unless the debug flag is on, or always.
// Notice trap: a box "<name>错误：<description>" (exclamation, title "提示"), no log.

enum class TrapWhen { UnlessDebug, Always };
enum class TrapReport { LogOnly, LogAndShow, ShowOnly };

// What a logged trap does with a caught error: an error that carries a text for the user shows
// that text, and the log keeps the number and description.
void ReportLoggedError(const QString& tag, const RuntimeError& error, TrapReport report);
// What a notice trap does with a caught error.
void ReportNoticeError(const QString& name, const RuntimeError& error);
// The words the error box of a logged trap shows for the error: its text for the user, else the
// tag, number, "-" and description; empty for an error an earlier box of the action has told.
QString TrapWords(const QString& tag, const RuntimeError& error);
// At the window's edge: the error box (gMsgStyleError, title gErrTitle) with the words a model
// routine handed back for a failure; nothing when they are empty (no failure, or told already).
void TellFailure(const QString& words);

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
             TrapReport report = TrapReport::LogOnly)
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
                    TrapReport report = TrapReport::LogOnly)
{
    trap_detail::Run(when == TrapWhen::Always || !gDebugFlag, std::forward<F>(body),
                     [&](const RuntimeError& e) { ReportLoggedError(tag, e, report); });
}

// The logged trap of a model routine whose failure the clerk hears of: logged, no box, and the
// words for the box in why (TrapWords; cleared at entry) for the window to tell. Without why the
// box shows as a logged trap's would.
template <class R, class F>
R ModelTrap(const QString& tag, R failValue, QString* why, F&& body, TrapWhen when = TrapWhen::UnlessDebug)
{
    if (why) why->clear();
    bool failed = false;
    R result = trap_detail::Run(when == TrapWhen::Always || !gDebugFlag, [&]() -> R { return body(); },
                                [&](const RuntimeError& e) {
                                    failed = true;
                                    ReportLoggedError(tag, e, why ? TrapReport::LogOnly : TrapReport::LogAndShow);
                                    if (why) *why = TrapWords(tag, e);
                                });
    return failed ? failValue : result;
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

// The failures a run of model code caught (a batch of formulas, a walk over units), gathered for
// the window that started the run to tell after it: each failure's words once, in the order they
// first came, so that an error met on every row or unit is one box, not one a row.
class CaughtFailures {
public:
    // Empty words (no failure, or one told already) add nothing.
    void Add(const QString& words)
    {
        if (!words.isEmpty() && !words_.contains(words)) words_ << words;
    }
    void Add(const QStringList& words)
    {
        for (const QString& w : words) Add(w);
    }
    const QStringList& Words() const { return words_; }
    // The words gathered so far; the list starts again empty.
    QStringList Take() { return std::exchange(words_, {}); }

    // A step that leaves the words of its failure in a why of its own (a routine trapped by
    // ModelTrap): its result, the words kept here.
    template <class F>
    auto Keep(F&& step) -> decltype(step(static_cast<QString*>(nullptr)))
    {
        QString why;
        if constexpr (std::is_void_v<decltype(step(&why))>) {
            step(&why);
            Add(why);
        } else {
            auto result = step(&why);
            Add(why);
            return result;
        }
    }
    // A step's trap: ModelTrap, its words kept here.
    template <class R, class F>
    R Trap(const QString& tag, R failValue, F&& body, TrapWhen when = TrapWhen::UnlessDebug)
    {
        QString why;
        R result = ModelTrap(tag, std::move(failValue), &why, std::forward<F>(body), when);
        Add(why);
        return result;
    }
    template <class F>
    void TrapVoid(const QString& tag, F&& body, TrapWhen when = TrapWhen::UnlessDebug)
    {
        Trap(tag, false, [&] {
            body();
            return true;
        }, when);
    }

private:
    QStringList words_;
};
