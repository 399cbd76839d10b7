#pragma once
// What quorvel-bench-clerks' crowd (ClerksCrowd.cpp) shares with its clerks' rounds (ClerksBench.cpp).
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <vector>

namespace clerks {

inline constexpr int kLines = 20;  // the lines of each clerk's detail sheet

QString ClerkUnit(int i);
// A program folder of its own pointing at the database: main.ini and the sheet templates.
bool MakeClerkFolder(const QString& folder, const QString& socket, const QString& database);
bool MakeDatabase(const QString& socket, const QString& database, const QString& dir, int clerks);
// The value of "key=" in a process's last output line.
QString Reported(const QString& output, const QString& key);
double Percentile(std::vector<double> v, double p);
// Waits until each process has said it is ready; false when one ended before.
bool AllReady(const std::vector<std::unique_ptr<QProcess>>& processes);
// The driver's own session on the database, straight to the server, beside the clerks'.
QSqlDatabase OpenSampler(const QString& socket, const QString& database);
// Closes it and lets its connection name go.
void CloseSampler(QSqlDatabase& sampler);
// `quorvel-bench-clerks crowd [seconds [rounds]]`.
int Crowd(int seconds, int rounds);

}  // namespace clerks
