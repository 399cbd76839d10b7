#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// Archives that expand to far more than they take, made in a moment from small code: a member is
// a piece of bytes repeated. The piece is deflated once, ending on a full flush so that its
// deflated bytes stand alone, and those bytes are repeated; the CRC of the whole is combined from
// the piece's. A member may declare another expanded size than it holds, as a forged archive
// does. Everything stays below 4 GB: no zip64.
struct RepeatedMember {
    QString name;  // ASCII
    QByteArray piece;
    qint64 repeats = 1;
    std::optional<quint32> declared = std::nullopt;  // the size its headers give; none: the size it holds
};

// Writes the archive; the empty text, else why not.
QString WriteRepeatedArchive(const QString& path, const std::vector<RepeatedMember>& members);
