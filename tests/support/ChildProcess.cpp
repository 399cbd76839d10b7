/*
 * Keeps a registry of named parts and starts the running program again with a part's name in its
 * environment. The child's main looks that name up, and the part's result becomes the exit code.
 * Parts must be registered before main asks for one.
 */
#include "ChildProcess.h"

#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QProcess>
#include <map>
#include <string>

namespace {

const char* const kChildVariable = "QUORVEL_TEST_CHILD";

// The map is built on first use, so a registration from another source file works whatever order
// static objects are initialised in.
std::map<std::string, ChildPart>& Parts()
{
    static std::map<std::string, ChildPart> parts;
    return parts;
}

}  // namespace

ChildPartRegistration::ChildPartRegistration(const char* name, ChildPart part) { Parts()[name] = std::move(part); }

std::unique_ptr<QProcess> StartChildPart(const QString& name, const QStringList& args)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), name);
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::MergedChannels);
    child->start(QCoreApplication::applicationFilePath(), args);
    return child;
}

ChildEnd RunChildPart(const QString& name, const QStringList& args)
{
    const std::unique_ptr<QProcess> child = StartChildPart(name, args);
    ChildEnd end;
    end.started = child->waitForStarted(-1);
    if (!end.started) return end;
    child->waitForFinished(-1);
    end.output = child->readAll();
    // On Unix, QProcess gives a crashed child's signal number as its exit code.
    if (child->exitStatus() == QProcess::CrashExit) end.signal = child->exitCode();
    else end.exitCode = child->exitCode();
    return end;
}

int RunChildPartIfAsked()
{
    const QByteArray name = qgetenv(kChildVariable);
    if (name.isEmpty()) return -1;
    const auto part = Parts().find(name.toStdString());
    // 125 marks an unregistered name, apart from the -1 that lets main run the tests.
    if (part == Parts().end()) return 125;
    RecordingPresenter messages;
    return part->second(QCoreApplication::arguments().mid(1));
}
