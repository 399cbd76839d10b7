/*
 * Builds one dialog for both package kinds and passes what the user picks on to PackageImport. A
 * folder reported by FolderLists takes two routes: FolderChanged hands it to import_, and Listed
 * fills the file list through ShowPackages. That list mixes package names with words about the
 * folder's state, and the ItemIsSelectable flag is what tells them apart in clicks, in the
 * selection buttons and in OnOk. OnOk runs the import inside run_, and reject asks the same run_
 * whether a close has to wait.
 */
#include "windows/exchange/PackageImportWindow.h"

#include "appui/FormHelpers.h"
#include "appui/SheetWindowSize.h"
#include "platformui/ProgressBarMeter.h"
#include "units/UnitGlobals.h"
#include "windows/common/FormControls.h"
#include "windows/exchange/FolderLists.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QVBoxLayout>

PackageImportWindow::PackageImportWindow(PackageKind kind, QWidget* parent, int noAnswerMs)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), kind_(kind)
{
    SetFormIcon(this);
    // Comes before the helpers below, because meter_ and run_ take the widgets it creates. The
    // FolderChanged connection it makes uses import_, which is still null here, so a folder is set
    // only after import_ exists.
    BuildForm(noAnswerMs);
    meter_ = std::make_unique<ProgressBarMeter>(*progressBar1_);
    run_ = std::make_unique<WindowRun>(*this, std::initializer_list<const QWidget*>{progressBar1_, statusBar1_, statusPanel_});
    // import_ borrows meter_ and writes to statusPanel_. Both outlive it: members are destroyed in
    // reverse order of declaration, import_ before meter_, and the child widgets go last, in the
    // base class destructor.
    import_ = std::make_unique<PackageImport>(
        kind, [this](const QString& text) { statusPanel_->setText(text); }, meter_.get());
    // The pattern is set before the folder, so that the first listing can already go by it.
    folders_->SetFilePattern(import_->Pattern());
    folders_->SetRememberedFolder(RememberedPackageFolder());
}

// Defined here and not in the header, where ProgressBarMeter and WindowRun are only declared:
// unique_ptr needs the complete types to delete them.
PackageImportWindow::~PackageImportWindow() = default;

void PackageImportWindow::BuildForm(int noAnswerMs)
{
    const bool collect = kind_ == PackageKind::Upload;
    setObjectName(collect ? QStringLiteral("Collect_收集") : QStringLiteral("Rpt_恢复"));
    setWindowTitle(collect ? QStringLiteral("收集") : QStringLiteral("恢复"));
    resize(Px(9000), Px(6600));
    auto* layout = new QVBoxLayout(this);

    auto* frame2 = new QGroupBox(this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto* grid = new QGridLayout(frame2);
    folders_ = new FolderLists(frame2, noAnswerMs);
    file1_ = new QListWidget(frame2);
    file1_->setObjectName(QStringLiteral("File1"));
    // MultiSelection lets a plain click toggle one entry and keep the others. SingleSelection
    // holds at most one, so OnOk then passes on one backup or none.
    file1_->setSelectionMode(collect ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    comment_ = new QTextEdit(frame2);
    comment_->setObjectName(QStringLiteral("Comment"));
    comment_->setReadOnly(true);
    grid->addWidget(NewLabel("Label2", QStringLiteral("驱动器"), frame2), 0, 0);
    grid->addWidget(folders_->Drive1(), 1, 0);
    grid->addWidget(NewLabel("Label3", QStringLiteral("文件夹"), frame2), 2, 0);
    grid->addWidget(folders_->Dir1(), 3, 0);
    grid->addWidget(NewLabel("Label4", QStringLiteral("文件"), frame2), 0, 1);
    // Starts in row 1 and spans three rows, beside the drive box, the folder label and the folder
    // list.
    grid->addWidget(file1_, 1, 1, 3, 1);
    grid->addWidget(NewLabel("Label1", QStringLiteral("文件内容"), frame2), 0, 2);
    grid->addWidget(comment_, 1, 2, 3, 1);
    // The file list takes the larger share of the window's width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    layout->addWidget(frame2, 1);

    auto* buttons = new QHBoxLayout;
    if (collect) {
        // These three buttons exist for the upload kind only; for a backup their pointers stay
        // null.
        cmdSelectAll_ = NewButton("cmdSelectAll", QStringLiteral("全选"), this);
        cmdUnselectAll_ = NewButton("cmdUnselectAll", QStringLiteral("全清"), this);
        cmdRevSelect_ = NewButton("cmdRevSelect", QStringLiteral("反选"), this);
        buttons->addWidget(cmdSelectAll_);
        buttons->addWidget(cmdUnselectAll_);
        buttons->addWidget(cmdRevSelect_);
        connect(cmdSelectAll_, &QPushButton::clicked, this, [this] { SelectAll(true); });
        connect(cmdUnselectAll_, &QPushButton::clicked, this, [this] { SelectAll(false); });
        connect(cmdRevSelect_, &QPushButton::clicked, this, &PackageImportWindow::InvertSelection);
    }
    cmdOk_ = NewButton("cmdOk", QStringLiteral("确定(&O)"), this);
    cmdCancle_ = NewButton("CmdCancle", QStringLiteral("取消(&C)"), this);
    buttons->addStretch(1);
    buttons->addWidget(cmdOk_);
    buttons->addWidget(cmdCancle_);
    layout->addLayout(buttons);

    progressBar1_ = new QProgressBar(this);
    progressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar1_->setValue(0);
    layout->addWidget(progressBar1_);
    statusBar1_ = new QStatusBar(this);
    statusBar1_->setObjectName(QStringLiteral("StatusBar1"));
    statusBar1_->setSizeGripEnabled(false);
    statusPanel_ = new QLabel(statusBar1_);
    statusPanel_->setObjectName(QStringLiteral("Panel1"));
    statusBar1_->addWidget(statusPanel_, 1);
    layout->addWidget(statusBar1_);

    // import_ is looked up when the signal arrives, not when the connection is made, which is why
    // connecting while it is still null works.
    connect(folders_, &FolderLists::FolderChanged, this, [this](const QString& folder) { import_->SetFolder(folder); });
    connect(folders_, &FolderLists::Listed, this, &PackageImportWindow::ShowPackages);
    connect(file1_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item->flags() & Qt::ItemIsSelectable) OnFileClicked(item->text());
    });
    connect(cmdOk_, &QPushButton::clicked, this, &PackageImportWindow::OnOk);
    connect(cmdCancle_, &QPushButton::clicked, this, &PackageImportWindow::reject);
}

void PackageImportWindow::SetFolder(const QString& folder) { folders_->SetFolder(folder); }

void PackageImportWindow::ShowPackages(const FolderContent& content)
{
    // Deletes the items, so pointers obtained from Packages() before this call must not be used
    // after it.
    file1_->clear();
    comment_->clear();  // it spoke of a package of the list just cleared
    // Items added as plain text keep the default flags, which include ItemIsSelectable; that alone
    // makes them count as packages.
    file1_->addItems(content.files);
    // Not packages: nothing can be chosen, previewed or collected through them.
    for (const QString& text : FolderLists::Words(content.state))
        (new QListWidgetItem(text, file1_))->setFlags(Qt::NoItemFlags);
    // File and folder names carry the unit, the date, the whole path: the lists widen to show them whole.
    WidenToShowWhole(*this, *file1_, file1_->sizeHintForColumn(0));
    WidenToShowWhole(*this, *folders_->Dir1(), folders_->Dir1()->sizeHintForColumn(0));
}

QList<QListWidgetItem*> PackageImportWindow::Packages() const
{
    // The items stay owned by file1_ and come in list order, which OnOk passes on as the order of
    // import.
    QList<QListWidgetItem*> packages;
    for (int i = 0; i < file1_->count(); ++i)
        if (file1_->item(i)->flags() & Qt::ItemIsSelectable) packages << file1_->item(i);
    return packages;
}

void PackageImportWindow::OnFileClicked(const QString& entry) { comment_->setPlainText(import_->Preview(entry)); }

void PackageImportWindow::SelectAll(bool on)
{
    for (QListWidgetItem* item : Packages()) item->setSelected(on);
}

void PackageImportWindow::InvertSelection()
{
    // With A and C selected out of A, B and C, only B is selected afterwards.
    for (QListWidgetItem* item : Packages()) item->setSelected(!item->isSelected());
}

void PackageImportWindow::OnOk()
{
    // OK pressed again during a run is ignored, so a second import cannot start on top of the
    // first.
    if (import_->Running()) return;
    QStringList chosen;
    for (QListWidgetItem* item : Packages())
        if (item->isSelected()) chosen << item->text();
    // The unit's code is read from gCurUnit when the import starts, so a current unit must be set
    // by then. An empty selection is not stopped here but passed on as an empty list. The function
    // refers to the local list chosen, so it may only be called before Run returns.
    run_->Run([&] { import_->Run(chosen, gCurUnit->UnitID().toString()); });
}

void PackageImportWindow::reject()
{
    // When CloseWaits says yes the dialog stays open for now, because the import is still using
    // its widgets.
    if (!run_->CloseWaits()) QDialog::reject();
}
