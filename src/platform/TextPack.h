#pragma once
#include <QString>

// Texts that a reader keeps by the hundred thousand (the names and memos of a long sheet's lines):
// each an ordinary QString, written into a large buffer that the texts made before it share, so
// that a text costs no allocation and no small page of its own. A text so made behaves as any
// other: changed, it takes a buffer of its own; a buffer goes with the last text in it. Only for
// a reader that keeps what it reads: one text kept holds its whole buffer.
class TextPack {
public:
    TextPack() = default;
    ~TextPack();
    TextPack(const TextPack&) = delete;
    TextPack& operator=(const TextPack&) = delete;

    // Room for a text of at most `most` characters, valid until the next call; Keep(end) makes the
    // characters written from it up to end one text. An empty text is never null.
    QChar* Room(qsizetype most);
    QString Keep(const QChar* end);

private:
    void NewBlock(qsizetype most);

    QArrayData* block_ = nullptr;  // holds one reference while texts are written into it
    char16_t* next_ = nullptr;
    qsizetype room_ = 0;  // characters left in the block, its last one kept for an ending zero
    qsizetype nextBlock_ = 0;
    QString own_;  // a text too long for the blocks, written on its own
    bool inOwn_ = false;
};
