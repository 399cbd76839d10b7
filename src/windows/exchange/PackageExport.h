#pragma once
#include "exchange/PackageWriter.h"

#include <QString>
#include <functional>
#include <memory>

class CNewUnit;

// The logic of the upload and backup windows, without a screen: the chosen unit, the package
// path with its default name, the kinds and handling types of an upload, and the run that
// checks, writes the package and remembers its folder. Messages go through the message seam;
// what only the screen can do comes in as hooks.
class PackageExport {
public:
    struct Hooks {
        ProgressText step;                   // status panel 1
        ProgressMeter* meter = nullptr;      // the progress bar
        std::function<void()> focusPath;     // focus to the path box
        std::function<void()> focusCancel;   // focus to the cancel button
    };

    // unit: the current unit when the window opened, shared with gCurUnit.
    PackageExport(PackageKind kind, std::shared_ptr<const CNewUnit> unit, Hooks hooks);

    PackageKind Kind() const { return kind_; }
    const CNewUnit& Unit() const { return *unit_; }
    // The text of the unit box.
    const QString& UnitName() const { return unitName_; }
    const QString& FilePath() const { return filePath_; }
    void SetFilePath(const QString& path) { filePath_ = path; }

    // Upload only: the kinds (行政数据, 事业数据) rebuild the default name; the handling types.
    bool XZ() const { return xz_; }
    bool SY() const { return sy_; }
    void SetXZ(bool on);
    void SetSY(bool on);
    bool UnitHandles() const { return unitHandles_; }
    bool DepartmentHandles() const { return departmentHandles_; }
    void SetUnitHandles(bool on) { unitHandles_ = on; }
    void SetDepartmentHandles(bool on) { departmentHandles_ = on; }

    // The browse dialog (浏览): it starts from BrowseFolder, the folder of the path shown (the home
    // folder for a bare name), a path that is not looked at here: the window finds the folder to
    // open off its thread, that one or the nearest above it that is there (BrowseStart). BrowseName,
    // the file name of the path shown, is proposed.
    // TakeBrowsed puts its answer into the path: the extension of its filter is added to a name
    // typed without it, a folder chosen alone keeps the proposed name, and an empty answer (cancelled)
    // leaves the path as it was.
    QString BrowseFolder() const;
    QString BrowseName() const;
    void TakeBrowsed(const QString& chosen);

    // The picker's answer: a non-empty code makes that unit the chosen one with the name shown;
    // in every case the default name is rebuilt.
    void ChooseUnit(const QString& code, const QString& name);

    // The checks before a run, each refusal in an error box; true when the run may go on.
    bool CheckValid();
    // The OK button: checks, the audit gate of an upload, then the package. True when written.
    // A run asked for while one is in progress is refused. A run starts from an empty bar and
    // status, so only a written package leaves "完成"; the bar moves as the units are written
    // (WritePackage), is full while the success box is up and empty again after every run,
    // whatever ended it.
    bool Run();
    bool Running() const { return running_; }
    // The reporting units of the last run.
    const SubUnitArray& SubUnits() const { return subUnits_; }

private:
    bool Upload() const { return kind_ == PackageKind::Upload; }
    QString RptType() const;
    QString DefaultName() const;
    void RebuildName();
    bool ExportData(const MeterSpan& bar);

    PackageKind kind_;
    std::shared_ptr<const CNewUnit> unit_;
    Hooks hooks_;
    QString unitName_, filePath_;
    bool xz_ = true, sy_ = true, unitHandles_ = false, departmentHandles_ = true;
    bool running_ = false;
    SubUnitArray subUnits_;
};
