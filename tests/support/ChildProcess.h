#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QProcess;

// Parts of tests that run in a process of their own (to be killed, or to measure its memory):
// the test program starts itself again (fork and exec, never a bare fork of a threaded Qt
// process) with QUORVEL_TEST_CHILD naming the part, and its main runs that part instead of the
// tests. The child inherits the environment, so QUORVEL_HOME names the test's program folder.

// What a part does with its arguments; its result is the child's exit code. Message boxes are
// recorded, never shown.
using ChildPart = std::function<int(const QStringList& args)>;

// Registers a part under a name, at static initialisation:
// const ChildPartRegistration kPart("name", [](const QStringList& args) { ... });
struct ChildPartRegistration {
    ChildPartRegistration(const char* name, ChildPart part);
};

// How a child ended.
struct ChildEnd {
    bool started = false;
    int signal = 0;     // the signal that killed it, 0 when it exited
    int exitCode = 0;   // when it exited
    QByteArray output;  // standard output and error
};

// Runs the part in a child process and waits for its end, without a time limit of its own.
ChildEnd RunChildPart(const QString& name, const QStringList& args = {});
// Starts the part in a child process, its output and errors merged, and leaves it running.
std::unique_ptr<QProcess> StartChildPart(const QString& name, const QStringList& args = {});

// For main: when this process was started for a part, runs it and gives its exit code; -1 otherwise.
int RunChildPartIfAsked();
