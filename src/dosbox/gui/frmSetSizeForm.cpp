/*
 * Builds the DOSBox settings dialog in code, fills its lists for the screen it was given, and
 * keeps a scaled preview of the chosen window size. The constructor places every widget at its
 * design position. FormCreate then fills the lists, widens everything to its texts (FitTexts) and
 * fits the preview to the work area's proportion. Prepare reads dosbox.cfg into the controls and
 * remembers those values; each later change repaints the preview and compares the controls with
 * them to show the warning. FResolutions and the size list's items are kept in the same order, so
 * an item's index is its entry's index.
 */
#include "dosbox/gui/frmSetSizeForm.h"

#include "dosbox/IniFile.h"
#include "inhouse/controls/ZCheckBox.h"
#include "inhouse/controls/ZLabel.h"
#include "inhouse/controls/ZSpeedButton.h"
#include "inhouse/controls/ZStdCtrl.h"
#include "platform/gui/msgbox.h"
#include "platform/hostfs.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace hostfs = platform::hostfs;

namespace {

// The outputs that DOSBox offers on Linux; the first one stands in for a value it does not know.
const char *const kVideoModes[] = {"overlay", "surface", "opengl", "openglnb"};
// When the file's value is none of these items, Prepare falls back to the first one, as it does
// for the video modes.
const char *const kCpuCycles[] = {"auto",    "max",     "max 10%", "max 20%", "max 30%", "max 40%",
                                  "max 50%", "max 60%", "max 70%", "max 80%", "max 90%"};

// Every text of the dialog uses this face at 11 pixels, the font the design's positions were laid
// out for; FitTexts widens the layout when the texts come out wider.
QFont Tahoma(bool Bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setBold(Bold);
    return font;
}

QFrame *LoweredPanel(QWidget *Owner, QRect Bounds)
{
    auto *panel = new QFrame(Owner);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(Bounds);
    return panel;
}

// All three lists of the dialog are made here, so they share their drop-down width, twenty visible
// rows and behaviour settings.
TZComboBox *ListCombo(QWidget *Owner, QRect Bounds)
{
    auto *combo = new TZComboBox(Owner);
    combo->setGeometry(Bounds);
    combo->setMaxVisibleItems(20);
    combo->SetDropWidth(197);
    combo->SetHtmlTextDraw(false);
    combo->SetHideSel(false);
    combo->SetAutoSelect(false);
    combo->SetWhenValid(wvOnExit);
    return combo;
}

TZLabel *Caption(QWidget *Owner, const QString &Text, QPoint At)
{
    auto *label = new TZLabel(Owner);
    label->SetCaption(Text);
    label->move(At);
    return label;
}

// A plus or a minus drawn on a button face.
QIcon Glyph(bool Plus)
{
    // An 11 by 11 glyph: a bar 9 pixels long and 3 thick across the middle, crossed by an upright
    // one for the plus.
    QPixmap pixmap(11, 11);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(1, 4, 9, 3, Qt::black);
    if (Plus)
        p.fillRect(4, 1, 3, 9, Qt::black);
    return QIcon(pixmap);
}

TZSpeedButton *RepeatButton(QWidget *Owner, QRect Bounds, bool Plus)
{
    auto *button = new TZSpeedButton(Owner);
    button->setGeometry(Bounds);
    button->setAutoRaise(true);
    button->setIcon(Glyph(Plus));
    button->SetAllowTimer(true);
    return button;
}

// The width a drop-down list needs to show each of these texts whole: the text and the frame and
// arrow that its style puts around the text.
int ListWidth(const TZComboBox *Combo, QStringList Texts)
{
    // Texts is a copy, so adding the items here leaves the caller's list alone; the widest of the
    // given texts and the items decides.
    for (int i = 0; i < Combo->count(); ++i)
        Texts << Combo->itemText(i);
    int text = 0;
    for (const QString &t : Texts)
        text = std::max(text, Combo->fontMetrics().horizontalAdvance(t));
    QStyleOptionComboBox option;
    option.initFrom(Combo);
    // A wide trial rectangle: its width less the edit field's width is what the frame and arrow
    // take, whatever the field's own width.
    option.rect = QRect(0, 0, 1000, Combo->height());
    const QRect field =
        Combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, Combo);
    return text + 2 + (option.rect.width() - field.width()); // the text is drawn a pixel in from each side
}

// A rectangle as a canvas draws one: filled with the brush, its outline in the pen on the
// pixels from Left to Right - 1 and from Top to Bottom - 1.
void Rectangle(QPainter &Painter, int Left, int Top, int Right, int Bottom)
{
    // Nothing is drawn for an empty or inverted span; a 1-pixel pen covers width + 1 pixels, hence
    // the - 1.
    if (Right - Left < 1 || Bottom - Top < 1)
        return;
    Painter.drawRect(Left, Top, Right - Left - 1, Bottom - Top - 1);
}

// Index of the first item whose lower-cased text is Value; -1 when none.
int FindLowerCased(const TZComboBox *Combo, const QString &Value)
{
    for (int i = 0; i < Combo->count(); ++i)
        if (Combo->itemText(i).toLower() == Value)
            return i;
    return -1;
}

} // namespace

TformSizeForm::TformSizeForm(QWidget *AOwner, const TScreenArea &Area) : QDialog(AOwner), FArea(Area)
{
    setFont(Tahoma(false));
    setFixedSize(331, 411);

    lblWarning = new QLabel(this);
    lblWarning->setGeometry(8, 360, 322, 13);
    lblWarning->setAlignment(Qt::AlignCenter);
    lblWarning->setFont(Tahoma(true));
    lblWarning->setStyleSheet(QStringLiteral("color: red"));
    lblWarning->setVisible(false);

    Panel1 = LoweredPanel(this, QRect(8, 8, 315, 234));
    lblAltEscape = Caption(Panel1, QStringLiteral("Rozměr formuláře:"), QPoint(8, 15));
    cbFormResolutions = ListCombo(Panel1, QRect(102, 12, 147, 21));
    btnPlus = RepeatButton(Panel1, QRect(253, 9, 23, 25), true);
    btnMinus = RepeatButton(Panel1, QRect(282, 9, 23, 25), false);
    ScreenImage = new QLabel(Panel1);
    ScreenImage->setGeometry(8, 40, 299, 185);

    Panel2 = LoweredPanel(this, QRect(8, 247, 315, 109));
    chkFullScreenMode = new TZCheckBox(Panel2);
    chkFullScreenMode->setText(QStringLiteral("Spouštět v celoobrazovkovém režimu"));
    chkFullScreenMode->setLayoutDirection(Qt::RightToLeft); // the text left of the box
    chkFullScreenMode->setGeometry(8, 8, 299, 17);
    chkFullScreenMode->SetWhenValid(wvOnExit);
    lblVideoMode = Caption(Panel2, QStringLiteral("Grafický režim:"), QPoint(8, 33));
    cbVideoMode = ListCombo(Panel2, QRect(138, 30, 169, 21));
    lblCpuCycles = Caption(Panel2, QStringLiteral("Vytížení procesoru:"), QPoint(8, 60));
    cbCpuCycles = ListCombo(Panel2, QRect(138, 57, 169, 21));

    btnOK = new TZButton(this);
    btnOK->setText(QStringLiteral("OK"));
    btnOK->setGeometry(167, 379, 75, 25);
    btnOK->SetEnterIsTab(false);
    btnOK->setDefault(true);
    btnCancel = new TZButton(this);
    btnCancel->setText(QStringLiteral("&Storno"));
    btnCancel->setGeometry(248, 379, 75, 25);
    btnCancel->SetEnterIsTab(false);

    connect(btnOK, &QPushButton::clicked, this, &TformSizeForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPlus, &QToolButton::clicked, this, &TformSizeForm::btnPlusClick);
    connect(btnMinus, &QToolButton::clicked, this, &TformSizeForm::btnMinusClick);
    // The video and cycles lists share the size list's handler: each change repaints the preview
    // and renews the warning, though only the size changes the picture.
    cbFormResolutions->OnChange = [this](QObject *) { cbFormResolutionsChange(); };
    cbVideoMode->OnChange = [this](QObject *) { cbFormResolutionsChange(); };
    cbCpuCycles->OnChange = [this](QObject *) { cbFormResolutionsChange(); };
    chkFullScreenMode->OnChange = [this](QObject *) { chkFullScreenModeChange(); };

    // Centred on the primary screen's available area now, and again by FitTexts once the width has
    // changed.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // FormCreate needs every widget above: it fills the lists and sizes the window around them.
    FormCreate();
}

TformSizeForm::~TformSizeForm() = default;

void TformSizeForm::FormCreate()
{
    lblWarning->setText(QStringLiteral("Změny se projeví až při dalším startu Zavexu"));
    setWindowTitle(QStringLiteral("Zavex v režimu DOSBOX - nastavení"));

    // Here the full screen size filters the list: an entry larger either way is left out, while
    // the custom entry is always kept, so FResolutions ends with the custom entry.
    ScreenWidth = FArea.Screen.width();
    ScreenHeight = FArea.Screen.height();
    for (const TResolution &r : FillResolutions())
        if (r.Custom || (r.Width <= ScreenWidth && r.Height <= ScreenHeight)) {
            FResolutions.push_back(r);
            cbFormResolutions->addItem(r.ToString(false));
        }
    for (const char *mode : kVideoModes)
        cbVideoMode->addItem(QString::fromLatin1(mode));
    for (const char *cycles : kCpuCycles)
        cbCpuCycles->addItem(QString::fromLatin1(cycles));
    // FitTexts measures the filled lists and the custom entry, so it must follow both loops.
    FitTexts();

    // From here on ScreenWidth and ScreenHeight hold the work area less the frame's height, the
    // space the preview and the plus button are measured against.
    ScreenWidth = GetWorkAreawidth(FArea);
    ScreenHeight = GetWorkAreaHeight(FArea, true);

    if (ScreenWidth > 0 && ScreenHeight > 0) {
        const int left = ScreenImage->x();
        const int top = ScreenImage->y();
        int width = ScreenImage->width();
        // The preview takes the work area's proportion at the design's width; e.g. 299 wide and a
        // 1920 by 1040 area give round(161.96) = 162 high, which fits.
        int height = RoundHalfEven(double(width) * ScreenHeight / ScreenWidth);
        // Too tall for the panel (a margin equal to left kept below): the height is capped and the
        // width derived. E.g. a 1280 by 1024 area gives 239, and 40 + 239 + 8 > 234, so the height
        // is 186 and the width round(232.5) = 232, the even neighbour.
        if (Panel1->height() < top + height + left) {
            height = Panel1->height() - top - left;
            width = RoundHalfEven(double(height) * ScreenWidth / ScreenHeight);
        }
        ScreenImage->setGeometry((Panel1->width() - width) / 2, top, width, height); // centred in the panel
    }
    // Paints the preview once before Prepare has chosen a size from the file.
    PaintFormSize();
}

// The places and sizes of the design are the least: a font wider than the design's pushes the
// lists right of their captions and makes them, the panels and the window as wide as their texts.
void TformSizeForm::FitTexts()
{
    constexpr int Gap = 6;
    // The custom entry with 8888 each way stands for the longest size text, so a custom size of up
    // to four digits each way fits the measured width.
    TResolution widest = FResolutions.back(); // the custom entry with a size of four digits each way
    widest.Width = widest.Height = 8888;
    // Each list starts Gap right of its caption, or at the design's place if that is further
    // right; the design's widths are minima.
    cbFormResolutions->setGeometry(std::max(102, lblAltEscape->geometry().right() + 1 + Gap), 12,
                                   std::max(147, ListWidth(cbFormResolutions, {widest.ToString(false)})), 21);
    btnPlus->move(cbFormResolutions->geometry().right() + 1 + 4, 9);
    btnMinus->move(btnPlus->geometry().right() + 1 + 6, 9);

    const int listsLeft =
        std::max(138, std::max(lblVideoMode->geometry().right(), lblCpuCycles->geometry().right()) + 1 + Gap);
    const int listsWidth = std::max({169, ListWidth(cbVideoMode, {}), ListWidth(cbCpuCycles, {})});
    // The panels take the widest of: the design, the minus button plus 10, the lists plus 8, the
    // check box with 8 on each side, and the warning text.
    const int panelWidth =
        std::max({315, btnMinus->geometry().right() + 1 + 10, listsLeft + listsWidth + 8,
                  8 + chkFullScreenMode->sizeHint().width() + 8,
                  QFontMetrics(lblWarning->font()).horizontalAdvance(lblWarning->text()) + 8});
    Panel1->resize(panelWidth, Panel1->height());
    Panel2->resize(panelWidth, Panel2->height());
    chkFullScreenMode->resize(panelWidth - 16, chkFullScreenMode->height());
    cbVideoMode->setGeometry(listsLeft, 30, panelWidth - 8 - listsLeft, 21);
    cbCpuCycles->setGeometry(listsLeft, 57, panelWidth - 8 - listsLeft, 21);

    const int formWidth = panelWidth + 16;
    lblWarning->resize(panelWidth + 7,
                       std::max(lblWarning->height(), QFontMetrics(lblWarning->font()).height()));
    // OK and Storno stay right-aligned to the new width, 8 from the edge and 6 apart.
    btnCancel->move(formWidth - 8 - btnCancel->width(), btnCancel->y());
    btnOK->move(btnCancel->x() - 6 - btnOK->width(), btnOK->y());
    // Only the width changes; the design's height stays, and the window is centred again for its
    // new size.
    setFixedSize(formWidth, height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

const TResolution *TformSizeForm::Selected() const
{
    const int i = cbFormResolutions->currentIndex();
    // Index -1 (nothing chosen) or an item beyond the entries gives nullptr; the pointer points
    // into FResolutions, which nothing here resizes after FormCreate.
    return i >= 0 && i < static_cast<int>(FResolutions.size()) ? &FResolutions[static_cast<std::size_t>(i)]
                                                               : nullptr;
}

void TformSizeForm::SetCustom(int Width, int Height)
{
    TResolution &custom = FResolutions.back();
    custom.Width = Width;
    custom.Height = Height;
    // The custom entry is always the last item, at FResolutions.size() - 1.
    cbFormResolutions->setItemText(static_cast<int>(FResolutions.size()) - 1, custom.ToString(false));
}

void TformSizeForm::Prepare(const QString &CfgPath)
{
    IniFileName = CfgPath;
    // A file that cannot be loaded reads as empty, so every control falls back to its default.
    const TIniFile ini = TIniFile::Load(IniFileName).value_or(TIniFile());
    const auto read = [&ini](const char *Section, const char *Key, const QString &Default) {
        return ini.ReadString(QString::fromLatin1(Section), QString::fromLatin1(Key), Default);
    };

    // Only a value that lower-cases to "true" checks the box.
    chkFullScreenMode->setChecked(read("sdl", "fullscreen", QStringLiteral("false")).toLower() ==
                                  QLatin1String("true"));
    OriFullScreenMode = chkFullScreenMode->isChecked();

    // A missing or unparsable size gives width 0 and, like any width below 200, is replaced by the
    // optimal size for the work area.
    TResolution size(read("sdl", "windowresolution", QString()));
    if (size.Width < 200)
        size = GetOptimalFormResolution(FArea);
    cbFormResolutions->SetItemIndex(-1);
    OriFormResolution.reset();
    // The first entry with the same width and height is selected and remembered as the original;
    // the custom entry's current size counts too.
    for (std::size_t i = 0; i < FResolutions.size(); ++i)
        if (FResolutions[i].Equal(&size)) {
            cbFormResolutions->SetItemIndex(static_cast<int>(i));
            OriFormResolution = size;
            break;
        }
    // A size that no entry has becomes the custom entry and is selected; OriFormResolution then
    // stays empty, so AnyChange never counts the size as unchanged.
    if (!OriFormResolution) {
        SetCustom(size.Width, size.Height);
        cbFormResolutions->SetItemIndex(static_cast<int>(FResolutions.size()) - 1);
    }
    // Falls back to the first item if nothing ended up selected.
    if (cbFormResolutions->currentIndex() < 0)
        cbFormResolutions->SetItemIndex(0);

    OriVideoMode = 0;
    // An unknown or missing output leaves the first item; the index chosen is remembered for the
    // warning.
    const int mode = FindLowerCased(cbVideoMode, read("sdl", "output", QString()).toLower());
    if (mode >= 0)
        OriVideoMode = mode;
    cbVideoMode->SetItemIndex(OriVideoMode);

    OriCpuCycles = 0;
    const int cycles = FindLowerCased(cbCpuCycles, read("cpu", "cycles", QString()).toLower());
    if (cycles >= 0)
        OriCpuCycles = cycles;
    cbCpuCycles->SetItemIndex(OriCpuCycles);

    // The values just read are the originals, so no warning shows.
    lblWarning->setVisible(false);
    PaintFormSize();
}

void TformSizeForm::PaintFormSize()
{
    const int imageWidth = ScreenImage->width();
    const int imageHeight = ScreenImage->height();
    if (imageWidth <= 0 || imageHeight <= 0)
        return;
    QPixmap canvas(imageWidth, imageHeight);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.setBrush(Qt::white);
    p.setPen(Qt::black);
    Rectangle(p, 0, 0, imageWidth, imageHeight);
    const TResolution *size = Selected();
    // Without a selection or a known work area only the screen's outline is drawn.
    if (size != nullptr && ScreenWidth > 0 && ScreenHeight > 0) {
        // The selected size is scaled into the image and centred; e.g. a 299 by 162 image of a
        // 1920 by 1040 area shows 1280 by 800 as 199 by 125 at x 50 and y round(18.5) = 18.
        const int w = RoundHalfEven(double(size->Width) * imageWidth / ScreenWidth);
        const int h = RoundHalfEven(double(size->Height) * imageHeight / ScreenHeight);
        const int x = RoundHalfEven((imageWidth - w) / 2.0);
        const int y = RoundHalfEven((imageHeight - h) / 2.0);
        p.setBrush(Qt::blue);
        p.setPen(Qt::red);
        Rectangle(p, x, y, x + w, y + h);
    }
    p.end();
    ScreenImage->setPixmap(canvas);
}

void TformSizeForm::AnyChange()
{
    const TResolution *size = Selected();
    if (size == nullptr)
        return;
    // Unchanged only when all four controls match what Prepare read; with no original size the
    // answer is always a change.
    const bool same =
        chkFullScreenMode->isChecked() == OriFullScreenMode && cbVideoMode->currentIndex() == OriVideoMode &&
        cbCpuCycles->currentIndex() == OriCpuCycles && OriFormResolution && size->Equal(&*OriFormResolution);
    lblWarning->setVisible(!same);
}

void TformSizeForm::ChangeCustomSize(int Step)
{
    const TResolution *selected = Selected();
    if (selected == nullptr)
        return;
    // A copy, because SetCustom below rewrites the entry that selected may point to.
    const TResolution Sel = *selected;
    const int last = static_cast<int>(FResolutions.size()) - 1;
    // A preset is first copied into the custom entry, so the step starts from its width; the
    // selection moves to the custom item only when the step is accepted.
    if (!Sel.Custom)
        SetCustom(Sel.Width, Sel.Height);
    const int NewWidth = Sel.Width + Step;
    const int NewHeight = SixteenTenthsHeight(NewWidth);
    // Minus stops above 200 wide; plus stops once the new size would no longer fit the work area
    // less the frame. A refused step still repaints and renews the warning.
    if ((Step < 0 && NewWidth > 200) || (Step > 0 && NewWidth <= ScreenWidth && NewHeight <= ScreenHeight)) {
        SetCustom(NewWidth, NewHeight);
        cbFormResolutions->setCurrentIndex(last);
    }
    cbFormResolutionsChange();
}

void TformSizeForm::cbFormResolutionsChange()
{
    PaintFormSize();
    AnyChange();
}

void TformSizeForm::btnOKClick()
{
    const TResolution *size = Selected();
    // Only the first word of the output item is written; the cycles item is written whole, e.g.
    // "max 50%".
    const QString output = cbVideoMode->Text().trimmed().section(QLatin1Char(' '), 0, 0);
    const QString cycles = cbCpuCycles->Text().trimmed();
    // With no file there is nothing to update: the dialog closes with OK and nothing is written.
    if (!hostfs::fileExists(IniFileName)) {
        accept();
        return;
    }
    int error = 0;
    std::optional<TIniFile> ini = TIniFile::Load(IniFileName, &error);
    if (ini) {
        // The copy lets an unchanged file be left alone: it is written only when a key changed its
        // content.
        const TIniFile before = *ini;
        ini->WriteString(QStringLiteral("sdl"), QStringLiteral("fullscreen"),
                         chkFullScreenMode->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
        if (size != nullptr)
            ini->WriteString(QStringLiteral("sdl"), QStringLiteral("windowresolution"), size->ToString(true));
        ini->WriteString(QStringLiteral("sdl"), QStringLiteral("output"), output);
        ini->WriteString(QStringLiteral("cpu"), QStringLiteral("cycles"), cycles);
        // When Load gives nothing, error holds what Load reported; otherwise it becomes the
        // write's result, or 0 when nothing changed.
        error = ini->Content() == before.Content() ? 0 : ini->UpdateFile(IniFileName);
    }
    // The message is shown and the dialog stays open, so the user may try again or cancel.
    if (error != 0) {
        platform::msgbox::show(QStringLiteral("Nastavení se nepodařilo uložit do souboru %1: %2")
                                   .arg(IniFileName, hostfs::InputFile::describeError(error)),
                               windowTitle(), platform::msgbox::MB_ICONERROR);
        return;
    }
    accept();
}
