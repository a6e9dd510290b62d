#include "support/textfit.h"

#include "support/testdir.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

QString NameOf(const QWidget *W)
{
    return W->objectName().isEmpty() ? QString::fromLatin1(W->metaObject()->className()) : W->objectName();
}

QString Cut(const QWidget *W, const QString &Text, int Need, int Room, const char *What = "px")
{
    return QStringLiteral("%1: \"%2\" needs %3 %4, has %5")
        .arg(NameOf(W), Text)
        .arg(Need)
        .arg(QLatin1String(What))
        .arg(Room);
}

// A panel or bevel: a frame that holds or underlies other controls, with no text of its own.
bool IsPlainFrame(const QWidget *W)
{
    return W->metaObject() == &QFrame::staticMetaObject;
}

// Where the text of a label is drawn, in its parent's coordinates; empty for a label with no
// plain line of text.
QRect LabelInk(const QLabel *Label)
{
    if (Label->text().isEmpty() || Label->textFormat() == Qt::RichText)
        return {};
    const QRect room =
        Label->contentsRect().adjusted(Label->margin(), Label->margin(), -Label->margin(), -Label->margin());
    const QSize need =
        Label->wordWrap() ? Label->fontMetrics()
                                .boundingRect(room, int(Label->alignment()) | Qt::TextWordWrap, Label->text())
                                .size()
                          : Label->fontMetrics().size(Qt::TextShowMnemonic, Label->text());
    return QStyle::alignedRect(Label->layoutDirection(), Label->alignment(), need, room)
        .translated(Label->pos());
}

void CheckLabel(const QLabel *Label, QStringList &Out)
{
    const QRect ink = LabelInk(Label);
    if (ink.isEmpty())
        return;
    const QRect room = Label->geometry();
    if (ink.left() < room.left() || ink.right() > room.right())
        Out << Cut(Label, Label->text(), ink.width(), Label->contentsRect().width());
    if (ink.height() > room.height())
        Out << Cut(Label, Label->text(), ink.height(), room.height(), "px high");
}

void CheckCheckBox(const QCheckBox *Box, QStringList &Out)
{
    QStyleOptionButton option;
    option.initFrom(Box);
    option.text = Box->text();
    const QRect room = Box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, Box);
    const QSize need = Box->fontMetrics().size(Qt::TextShowMnemonic, Box->text());
    if (need.width() > room.width())
        Out << Cut(Box, Box->text(), need.width(), room.width());
    if (need.height() > Box->height())
        Out << Cut(Box, Box->text(), need.height(), Box->height(), "px high");
}

void CheckPushButton(const QPushButton *Button, QStringList &Out)
{
    if (Button->text().isEmpty())
        return;
    const int margin = Button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, Button);
    const int frame = Button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, Button);
    const QSize text = Button->fontMetrics().size(Qt::TextShowMnemonic, Button->text());
    const int icon = Button->icon().isNull() ? 0 : Button->iconSize().width() + 4;
    const int need = text.width() + icon + 2 * margin;
    if (need > Button->width())
        Out << Cut(Button, Button->text(), need, Button->width());
    if (text.height() + 2 * frame > Button->height())
        Out << Cut(Button, Button->text(), text.height() + 2 * frame, Button->height(), "px high");
}

void CheckComboBox(const QComboBox *Combo, QStringList &Out)
{
    QStyleOptionComboBox option;
    option.initFrom(Combo);
    option.editable = Combo->isEditable();
    option.frame = Combo->hasFrame();
    const QRect field =
        Combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, Combo);
    const int room = field.width() - 2; // the label is drawn one pixel in from each side
    for (int i = 0; i < Combo->count(); ++i) {
        const QString text = Combo->itemText(i);
        const int need = Combo->fontMetrics().horizontalAdvance(text);
        if (need > room)
            Out << Cut(Combo, text, need, room);
    }
    if (Combo->fontMetrics().height() > field.height())
        Out << Cut(Combo, Combo->currentText(), Combo->fontMetrics().height(), field.height(), "px high");
}

// The part of a control that must not be covered: a label's text, else the whole control.
QRect Ink(const QWidget *W)
{
    if (const auto *label = qobject_cast<const QLabel *>(W); label && !label->text().isEmpty())
        return LabelInk(label);
    return W->geometry();
}

void CheckSiblings(const QWidget *Parent, QStringList &Out)
{
    QList<const QWidget *> shown;
    for (const QObject *child : Parent->children())
        if (const auto *w = qobject_cast<const QWidget *>(child);
            w && !w->isWindow() && w->isVisible() && Parent->rect().intersects(w->geometry()))
            shown << w; // a control wholly outside its parent (a part the window's size hides) is not shown
    for (const QWidget *w : shown) {
        if (!Parent->rect().contains(w->geometry()))
            Out << QStringLiteral("%1 stands out of %2").arg(NameOf(w), NameOf(Parent));
        if (IsPlainFrame(w))
            continue;
        for (const QWidget *other : shown) {
            if (other == w || IsPlainFrame(other))
                continue;
            if (w < other && Ink(w).intersects(Ink(other)))
                Out << QStringLiteral("%1 and %2 cover each other").arg(NameOf(w), NameOf(other));
        }
    }
}

double Luminance(const QColor &C)
{
    const auto channel = [](double V) {
        return V <= 0.03928 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(C.redF()) + 0.7152 * channel(C.greenF()) + 0.0722 * channel(C.blueF());
}

QByteArray FontConfig(const QString &Family)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                      "<fontconfig>\n<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n";
    for (const char *asked : {"Tahoma", "MS Sans Serif", "Sans Serif", "sans-serif"})
        text += QByteArray("<match target=\"pattern\"><test qual=\"any\" name=\"family\"><string>") + asked +
                "</string></test><edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>" +
                Family.toUtf8() + "</string></edit></match>\n";
    return text + "</fontconfig>\n";
}

} // namespace

QStringList CutTexts(const QWidget *Window)
{
    QStringList out;
    QList<const QWidget *> all{Window};
    for (const QWidget *w : Window->findChildren<QWidget *>())
        if (!w->isWindow() && w->isVisibleTo(Window))
            all << w;
    for (const QWidget *w : all) {
        if (const auto *label = qobject_cast<const QLabel *>(w))
            CheckLabel(label, out);
        else if (const auto *box = qobject_cast<const QCheckBox *>(w))
            CheckCheckBox(box, out);
        else if (const auto *button = qobject_cast<const QPushButton *>(w))
            CheckPushButton(button, out);
        else if (const auto *combo = qobject_cast<const QComboBox *>(w))
            CheckComboBox(combo, out);
        CheckSiblings(w, out);
    }
    return out;
}

QStringList RunInFontSetups(const QString &Name)
{
    QStringList failures;
    const TestDir dir;
    for (const FontSetup &setup : kFontSetups) {
        const QString family = QString::fromLatin1(setup.family);
        const QString config = dir.write(family + QStringLiteral(".conf"), FontConfig(family));
        const QString where = QStringLiteral("%1 at %2 dpi").arg(family).arg(setup.dpi);
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), config);
        env.insert(QStringLiteral("QT_FONT_DPI"), QString::number(setup.dpi));
        env.insert(QStringLiteral("TESSVAR_TEST_FONT_FAMILY"), family);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + Name});
        const bool ended = run.waitForFinished(120000);
        const QString output = QString::fromUtf8(run.readAll());
        if (!ended || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0 ||
            !output.contains(QStringLiteral("[  PASSED  ] 1 test")))
            failures << where + QStringLiteral(":\n") + output;
    }
    return failures;
}

QString FontSetupFamily()
{
    return qEnvironmentVariable("TESSVAR_TEST_FONT_FAMILY");
}

QImage LogicalShot(QWidget *W)
{
    return W->grab().toImage().scaled(W->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

double ContrastRatio(const QColor &A, const QColor &B)
{
    const double a = Luminance(A);
    const double b = Luminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

double InkContrast(const QImage &Image, const QRect &Area)
{
    QHash<QRgb, int> counts;
    const QRect area = Area.intersected(Image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[Image.pixel(x, y)];
    if (counts.isEmpty())
        return 1.0;
    const QRgb background =
        std::max_element(counts.keyValueBegin(), counts.keyValueEnd(), [](const auto &A, const auto &B) {
            return A.second < B.second;
        })->first;
    double best = 1.0;
    for (auto it = counts.keyBegin(); it != counts.keyEnd(); ++it)
        best = std::max(best, ContrastRatio(QColor(background), QColor(*it)));
    return best;
}
