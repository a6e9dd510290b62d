#include "inhouse/uZTagText.h"

#include "inhouse/uZStrUtils.h"

#include <algorithm>
#include <array>

namespace {

constexpr QChar Blank = QLatin1Char(' ');

class TagWalk
{
public:
    TagWalk(TTagCanvas *Canvas, TTagArea Area, bool CalcOnly, bool WordWrap)
        : canvas_(Canvas), area_(Area), calcOnly_(CalcOnly), wordWrap_(WordWrap), left_(Area.Left),
          top_(Area.Top), widest_(Area.Left)
    {}

    // Draws the pending text and moves it to the plain text.
    void Flush(QString &Pending, QString &Plain)
    {
        Draw(Pending);
        Plain += Pending;
        Pending.clear();
    }

    void NewLine()
    {
        left_ = area_.Left;
        if (canvas_ != nullptr)
            top_ += canvas_->LineHeight();
        endedInBlank_ = false;
    }

    [[nodiscard]] int Width() const { return widest_ - area_.Left; }
    [[nodiscard]] int Bottom() const { return canvas_ != nullptr ? top_ + canvas_->LineHeight() : top_; }

private:
    [[nodiscard]] bool Fits(const QString &Piece) const
    {
        return left_ + canvas_->TextWidth(Piece) <= area_.Right;
    }

    // Splits T where the line must break; returns what goes on the next line.
    QString Break(QString &T) const
    {
        qsizetype best = -1;
        for (qsizetype p = T.indexOf(Blank); p >= 0; p = T.indexOf(Blank, p + 1)) {
            if (!Fits(T.left(p)))
                break;
            best = p;
        }
        if (best < 0 && endedInBlank_) {
            QString rest = T; // the whole piece starts the next line
            T.clear();
            return rest;
        }
        if (best < 0)
            best = T.indexOf(Blank); // the first word overflows
        if (best < 0)
            return {};
        QString rest = T.mid(best + 1);
        T.truncate(best);
        return rest;
    }

    void Draw(QString T)
    {
        if (canvas_ == nullptr)
            return;
        while (!T.isEmpty()) {
            QString rest;
            if (wordWrap_ && area_.Right > 0 && !Fits(T))
                rest = Break(T);
            if (!calcOnly_ && !T.isEmpty())
                canvas_->TextOut(left_, top_, T);
            left_ += canvas_->TextWidth(T);
            widest_ = std::max(widest_, left_);
            endedInBlank_ = T.endsWith(Blank);
            T = SRTrim(rest);
            if (!T.isEmpty())
                NewLine();
        }
    }

    TTagCanvas *canvas_;
    TTagArea area_;
    bool calcOnly_;
    bool wordWrap_;
    int left_;
    int top_;
    int widest_;
    bool endedInBlank_ = false;
};

struct StyleTag
{
    QLatin1StringView name;
    TTagFontStyle style;
    bool on;
};

constexpr std::array<StyleTag, 6> StyleTags{{
    {QLatin1StringView("b>"), TTagFontStyle::Bold, true},
    {QLatin1StringView("/b>"), TTagFontStyle::Bold, false},
    {QLatin1StringView("i>"), TTagFontStyle::Italic, true},
    {QLatin1StringView("/i>"), TTagFontStyle::Italic, false},
    {QLatin1StringView("u>"), TTagFontStyle::Underline, true},
    {QLatin1StringView("/u>"), TTagFontStyle::Underline, false},
}};
constexpr QLatin1StringView ColorEndTag("/c>");
constexpr QLatin1StringView ColorTag("c:");

} // namespace

TTagWalkResult WalkTaggedText(TTagCanvas *Canvas, TTagArea Area, const QString &Text, bool ApplyColors,
                              bool CalcOnly, bool WordWrap)
{
    TagWalk walk(Canvas, Area, CalcOnly, WordWrap);
    TTagWalkResult result;
    QString pending;
    const qsizetype n = Text.size();
    for (qsizetype p = 0; p < n; ++p) {
        const QChar ch = Text[p];
        if (ch == QLatin1Char('<')) {
            const QStringView after = QStringView(Text).mid(p + 1);
            const auto style = std::find_if(StyleTags.begin(), StyleTags.end(), [&](const StyleTag &t) {
                return after.startsWith(t.name, Qt::CaseInsensitive);
            });
            if (style != StyleTags.end()) {
                walk.Flush(pending, result.PlainText);
                if (Canvas != nullptr)
                    Canvas->SetStyle(style->style, style->on);
                p += style->name.size(); // onto the ">"
                continue;
            }
            if (after.startsWith(ColorEndTag, Qt::CaseInsensitive)) {
                walk.Flush(pending, result.PlainText);
                if (Canvas != nullptr)
                    Canvas->RestoreColor();
                p += ColorEndTag.size();
                continue;
            }
            if (after.startsWith(ColorTag, Qt::CaseInsensitive)) {
                walk.Flush(pending, result.PlainText);
                const qsizetype from = p + 1 + ColorTag.size();
                const qsizetype close = Text.indexOf(QLatin1Char('>'), from);
                const QString color = close < 0 ? Text.mid(from) : Text.mid(from, close - from);
                if (Canvas != nullptr && ApplyColors && !color.isEmpty())
                    Canvas->SetColorText(color);
                p = close < 0 ? n : close;
                continue;
            }
        } else if (ch == QLatin1Char('\r') && p + 1 < n && Text[p + 1] == QLatin1Char('\n')) {
            walk.Flush(pending, result.PlainText);
            walk.NewLine();
            ++p; // the LF
            continue;
        }
        pending += ch;
    }
    walk.Flush(pending, result.PlainText);
    result.Width = walk.Width();
    result.Bottom = walk.Bottom();
    return result;
}

QString ItemHtPlain(const QString &Text)
{
    return WalkTaggedText(nullptr, TTagArea{0, 0, -1}, Text, false, false, false).PlainText;
}

bool ContHtmlSyntax(const QString &Text)
{
    const QString upper = Text.toUpper();
    for (const char *opening : {"<B", "<I", "<U", "<C:"}) {
        if (upper.contains(QLatin1StringView(opening)))
            return true;
    }
    return false;
}
