#pragma once
#include <QLabel>
#include <QList>
#include <QRect>
#include <QString>

// The unit captions between the number fields draw each unit in the gap after its field: each
// piece's text and its room, in the caption's coordinates.
struct CaptionPiece {
    QString text;
    QRect room;
};

// The unit captions ("hr  :    min :    sec") rely on runs of blanks to put each unit in the
// gap after its number field, which only works in the face they were laid out with. This label
// draws each piece in its gap instead; the caption's text stays as it is.
class UnitCaption : public QLabel {
public:
    using QLabel::QLabel;

    QList<CaptionPiece> pieces() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The pieces of a unit caption (empty for any other label).
QList<CaptionPiece> unitCaptionPieces(const QLabel* caption);
