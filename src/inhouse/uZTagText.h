#pragma once
// Tagged texts: captions and list items may carry a few inline tags, "<b>" "</b>" (bold),
// "<i>" "</i>" (italic), "<u>" "</u>" (underline), "<c:colour>" (font colour: "$BBGGRR", "clRed"
// or "red") and "</c>" (back to the colour the text began with). Tag names ignore case; any other
// "<" is ordinary text; tags do not nest and need not be balanced. A CR LF pair starts a new line.
//
// One walk serves every use: it draws on a canvas, or only measures, and always collects the text
// without its tags. The canvas belongs to the controls' layer (inhouse/controls/uZTagPainter.h);
// without one the walk only strips the tags.
#include <QString>

enum class TTagFontStyle { Bold, Italic, Underline };

// What the walk draws on and measures with.
class TTagCanvas
{
public:
    virtual ~TTagCanvas() = default;
    [[nodiscard]] virtual int TextWidth(const QString &Text) = 0;
    // The height of one line: that of "W" in the font current at the moment.
    [[nodiscard]] virtual int LineHeight() = 0;
    // Draws Text with its top-left corner at (X, Y).
    virtual void TextOut(int X, int Y, const QString &Text) = 0;
    virtual void SetStyle(TTagFontStyle Style, bool On) = 0;
    // Sets the font colour from a colour text; a text that names no colour changes nothing.
    virtual void SetColorText(const QString &ColorText) = 0;
    // Returns the font colour to the one the text began with.
    virtual void RestoreColor() = 0;
};

// Where the text goes: drawing starts at (Left, Top); a Right edge above 0 is the wrap limit.
struct TTagArea
{
    int Left = 0;
    int Top = 0;
    int Right = -1;
};

struct TTagWalkResult
{
    QString PlainText; // the text without tags and without the CR LF pairs that broke lines
    int Width = 0;     // the widest right edge reached, less Area.Left
    int Bottom = 0;    // the top of the last line plus one line height (with no canvas: without it)
};

// Walks Text once. ApplyColors off skips the colour tags (a selected list item keeps the
// selection's colour); CalcOnly measures without drawing; WordWrap breaks lines at blanks to
// Area.Right, a word wider than the line is drawn whole.
TTagWalkResult WalkTaggedText(TTagCanvas *Canvas, TTagArea Area, const QString &Text, bool ApplyColors,
                              bool CalcOnly, bool WordWrap);

// Text without its tags.
[[nodiscard]] QString ItemHtPlain(const QString &Text);
// A quick test for tags: the upper-cased text holds "<B", "<I", "<U" or "<C:" ("<Bogus" counts,
// "</b>" alone does not).
[[nodiscard]] bool ContHtmlSyntax(const QString &Text);
