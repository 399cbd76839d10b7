/*
 * Builds paths and the missing-file message for the help folder, and lists a loaded page's
 * headings for the help window's contents.
 */
#include "appui/HelpFiles.h"

#include "platform/ProgramFolder.h"

#include <QDir>
#include <QTextBlock>
#include <QTextDocument>

QString HelpPath(const QString& file) { return ProgramPath(kHelpFolder + QLatin1Char('/') + file); }

QString HelpMissingText(const QString& path)
{
    return QStringLiteral("找不到帮助文件：%1\n请重新安装本系统，或向系统管理员索取该文件。")
        .arg(QDir::toNativeSeparators(path));
}

QList<HelpHeading> HelpContents(const QTextDocument& page)
{
    QList<HelpHeading> headings;
    for (QTextBlock b = page.begin(); b.isValid(); b = b.next()) {
        // Ordinary paragraphs have level 0. Blank headings are left out, as they would give
        // contents entries without text.
        const int level = b.blockFormat().headingLevel();
        if (level >= 1 && level <= 3 && !b.text().trimmed().isEmpty())
            headings.append({level, b.text().trimmed(), b.position()});
    }
    return headings;
}
