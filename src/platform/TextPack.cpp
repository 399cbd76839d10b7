#include "platform/TextPack.h"

#include <algorithm>
#include <utility>
#include <sys/mman.h>

namespace {

using Block = QTypedArrayData<char16_t>;

// Blocks grow sixteenfold from a small one, so that a short read costs little; from kHuge bytes on,
// a block is written from a huge-page boundary on, over pages the kernel may give as huge ones:
// writing a hundred thousand texts otherwise faults in small pages by the thousand.
constexpr qsizetype kFirstBlock = 8192, kLongest = 2048;
constexpr quintptr kHuge = quintptr(2) << 20;
constexpr qsizetype kHugeBlock = qsizetype(2 * kHuge / sizeof(char16_t));

// Lets the pack's reference to a block go; the last reference frees it.
void Release(QArrayData* block)
{
    if (block && !block->deref()) Block::deallocate(block);
}

}  // namespace

TextPack::~TextPack() { Release(block_); }

void TextPack::NewBlock(qsizetype most)
{
    Release(std::exchange(block_, nullptr));
    const qsizetype size = std::max(nextBlock_ ? nextBlock_ : kFirstBlock, most + 1);
    nextBlock_ = std::min(size * 16, kHugeBlock);
    if (size < kHugeBlock) {
        auto [d, data] = Block::allocate(size);
        Q_CHECK_PTR(d);
        block_ = d;
        next_ = data;
        room_ = size;
        return;
    }
    // Room for a huge-page boundary before the block's own size; what lies before it is never
    // written, so the kernel never gives it a page.
    auto [d, data] = Block::allocate(size + qsizetype(kHuge / sizeof(char16_t)));
    Q_CHECK_PTR(d);
    const quintptr start = (quintptr(data) + kHuge - 1) & ~(kHuge - 1);
    madvise(reinterpret_cast<void*>(start), size_t(size) * sizeof(char16_t), MADV_HUGEPAGE);
    block_ = d;
    next_ = reinterpret_cast<char16_t*>(start);
    room_ = size;
}

QChar* TextPack::Room(qsizetype most)
{
    inOwn_ = most >= kLongest;
    if (inOwn_) {
        own_ = QString(most, Qt::Uninitialized);
        return own_.data();
    }
    if (room_ < most + 1) NewBlock(most);
    return reinterpret_cast<QChar*>(next_);
}

QString TextPack::Keep(const QChar* end)
{
    if (inOwn_) {
        inOwn_ = false;
        own_.truncate(end - own_.constData());
        return std::exchange(own_, QString());
    }
    const qsizetype size = reinterpret_cast<const char16_t*>(end) - next_;
    if (size == 0) return QStringLiteral("");
    // Each text ends in a zero, as the string's readers expect of a buffer of its own.
    next_[size] = 0;
    block_->ref();
    QString text(QStringPrivate(static_cast<Block*>(block_), next_, size));
    next_ += size + 1;
    room_ -= size + 1;
    return text;
}
