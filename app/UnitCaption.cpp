#include "app/UnitCaption.h"

#include <QPainter>

#include <QStringList>

namespace {

// The text cut at each run of three or more blanks (a loop, not a pattern: a compiled pattern
// would keep the expression engine in memory for one fixed cut).
QStringList splitAtGaps(const QString& text) {
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != u' ') {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end] == u' ')
            ++end;
        if (end - i >= 3) {
            pieces.append(text.mid(start, i - start));
            start = end;
        }
        i = end;
    }
    pieces.append(text.mid(start));
    return pieces;
}

} // namespace

QList<CaptionPiece> UnitCaption::pieces() const {
    // Each gap starts 4 pixels after a number field and ends where the next field starts
    // (the fields are 80 apart and 49 wide; the last gap runs to the caption's end).
    constexpr int gapLeft[] = {0, 80, 160};
    constexpr int gapRight[] = {27, 107, -1};
    QList<CaptionPiece> out;
    const QStringList texts = splitAtGaps(text());
    for (int i = 0; i < texts.size() && i < 3; ++i) {
        const int right = gapRight[i] < 0 ? width() : gapRight[i];
        out.append({texts[i], QRect(gapLeft[i], 0, right - gapLeft[i], height())});
    }
    return out;
}

void UnitCaption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    for (const CaptionPiece& piece : pieces())
        p.drawText(piece.room, Qt::AlignLeft | Qt::AlignTop, piece.text);
}

QList<CaptionPiece> unitCaptionPieces(const QLabel* caption) {
    if (const auto* c = dynamic_cast<const UnitCaption*>(caption))
        return c->pieces();
    return {};
}
