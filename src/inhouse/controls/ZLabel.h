#pragma once
// A label whose caption may carry the tags of the tag painter (inhouse/uZTagText.h). A tagged
// caption is painted and measured by the painter from the top-left corner of the label (its
// alignment does not apply); any other caption is shown as by a plain label, never as rich text.
// With AutoSize (on from the start) the label takes the size of its caption; a right-aligned
// label keeps its right edge.
#include <QLabel>

class TZLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TZLabel(QWidget *AOwner = nullptr);

    [[nodiscard]] QString Caption() const { return text(); }
    void SetCaption(const QString &Value);
    // Takes the place of QLabel::setText, so that the label resizes with its caption.
    void setText(const QString &Value) { SetCaption(Value); }
    [[nodiscard]] bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    virtual void AdjustBounds();

private:
    [[nodiscard]] bool Tagged() const;
    // The size a tagged caption covers: its measured right and bottom edges.
    [[nodiscard]] QSize TaggedSize() const;

    bool FAutoSize = true;
};
