#include "eet/gui/frmCertificat.h"

#include "eet/EETUtils.h"
#include "inhouse/controls/ZCheckBox.h"
#include "inhouse/controls/ZStdCtrl.h"
#include "inhouse/controls/uZDialogs.h"
#include "inhouse/uZStrUtils.h"
#include "platform/certstore.h"
#include "platform/gui/msgbox.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

const QString CRLF = QStringLiteral("\r\n");
// The size the controls are placed for; a larger window moves and stretches them by their anchors.
constexpr int DesignWidth = 491;
constexpr int DesignHeight = 295;
constexpr int NoCertificate = -1; // item data of "(nezadán)"
constexpr int IssuerLeft = 130;   // the issuer filter's left edge and width in the design
constexpr int IssuerWidth = 342;

QString IssuerCaption(const QString &Issuer)
{
    return QStringLiteral("Zobrazit pouze certifikáty vystavitele ") + Issuer;
}

// A list that is disabled only to show the one store it is held to keeps its text readable: the
// text colour goes just part of the way towards the face.
void KeepReadableWhenDisabled(QWidget *Control)
{
    QPalette palette = Control->palette();
    const QColor text = palette.color(QPalette::Active, QPalette::ButtonText);
    const QColor face = palette.color(QPalette::Disabled, QPalette::Button);
    constexpr double Strength = 0.75;
    const auto part = [](double Text, double Face) { return float(Text * Strength + Face * (1 - Strength)); };
    const QColor readable = QColor::fromRgbF(
        part(text.redF(), face.redF()), part(text.greenF(), face.greenF()), part(text.blueF(), face.blueF()));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, readable);
    palette.setColor(QPalette::Disabled, QPalette::Text, readable);
    Control->setPalette(palette);
}

QLabel *picture(QWidget *Parent, const QString &ThemeName, QStyle::StandardPixmap Fallback, int Top)
{
    auto *label = new QLabel(Parent);
    const QIcon icon = QIcon::fromTheme(ThemeName, Parent->style()->standardIcon(Fallback));
    label->setPixmap(icon.pixmap(32, 32));
    label->setGeometry(13, Top, 32, 32);
    return label;
}

QLabel *caption(QWidget *Parent, const char *Name, const QString &Text, int Left, int Top)
{
    auto *label = new QLabel(Text, Parent);
    label->setObjectName(QLatin1String(Name));
    label->move(Left, Top);
    label->adjustSize();
    return label;
}

TZComboBox *dropDownList(QWidget *Parent, const char *Name, int Top, int DropWidth)
{
    auto *box = new TZComboBox(Parent);
    box->setObjectName(QLatin1String(Name));
    box->setGeometry(56, Top, 420, 21);
    box->SetDropWidth(DropWidth);
    box->SetHideSel(false);
    box->SetHtmlTextDraw(false);
    box->SetAutoSelect(false);
    box->SetWhenValid(wvOnExit);
    return box;
}

TZBitBtn *button(QWidget *Parent, const char *Name, const QString &Text, QStyle::StandardPixmap Glyph,
                 int Left)
{
    auto *b = new TZBitBtn(Parent);
    b->setObjectName(QLatin1String(Name));
    b->setText(Text);
    b->setIcon(Parent->style()->standardIcon(Glyph));
    b->setGeometry(Left, 261, 82, 25);
    return b;
}

} // namespace

TCertificat::TCertificat(QWidget *AOwner)
    : QDialog(AOwner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Certificat"));
    setWindowTitle(QStringLiteral("Certifikát"));
    setMinimumSize(DesignWidth, DesignHeight);
    resize(DesignWidth, DesignHeight);

    Bevel2 = new QFrame(this);
    Bevel2->setFrameShape(QFrame::Box);
    Bevel2->setFrameShadow(QFrame::Sunken);
    KeyImage = picture(this, QStringLiteral("dialog-password"), QStyle::SP_MessageBoxInformation, 16);
    Image1 = picture(this, QStringLiteral("application-certificate"), QStyle::SP_FileDialogContentsView, 56);
    lblStores = caption(this, "lblStores", QStringLiteral("Úložiště:"), 56, 13);
    cbStores = dropDownList(this, "cbStores", 27, 467);
    KeepReadableWhenDisabled(cbStores);
    chkIssuerCNOnly = new TZCheckBox(this);
    chkIssuerCNOnly->setObjectName(QStringLiteral("chkIssuerCNOnly"));
    chkIssuerCNOnly->setGeometry(IssuerLeft, 54, IssuerWidth, 17);
    chkIssuerCNOnly->setVisible(false);
    chkIssuerCNOnly->SetWhenValid(wvOnExit);
    lblCertificates = caption(this, "lblCertificates", QStringLiteral("Certifikát:"), 56, 68);
    cbCertificates = dropDownList(this, "cbCertificates", 81, 500);
    cbCertificates->setMaxVisibleItems(25);
    lblCertificat = caption(this, "lblCertificat", QStringLiteral("Podrobnosti o certifikátu:"), 56, 108);
    edtCertificat = new QPlainTextEdit(this);
    edtCertificat->setObjectName(QStringLiteral("edtCertificat"));
    edtCertificat->setReadOnly(true);
    edtCertificat->setFocusPolicy(Qt::ClickFocus);
    edtCertificat->setLineWrapMode(QPlainTextEdit::NoWrap);
    edtCertificat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnOK = button(this, "btnOK", QStringLiteral("OK"), QStyle::SP_DialogOkButton, 310);
    btnOK->setDefault(true);
    btnCancel = button(this, "btnCancel", QStringLiteral("Storno"), QStyle::SP_DialogCancelButton, 401);
    setTabOrder(cbStores, chkIssuerCNOnly);
    setTabOrder(chkIssuerCNOnly, cbCertificates);
    setTabOrder(cbCertificates, btnOK);
    setTabOrder(btnOK, btnCancel);

    cbStores->OnChange = [this](QObject *) { cbStoresChange(); };
    chkIssuerCNOnly->OnChange = [this](QObject *) { chkIssuerCNOnlyChange(); };
    cbCertificates->OnChange = [this](QObject *) { cbCertificatesChange(); };
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    for (const platform::certstore::StoreName &store : platform::certstore::systemStores()) {
        RealStoreNames.append(store.name);
        cbStores->addItem(store.friendlyName);
    }
    SelectStore(0);
    cbStoresChange();
    FitTexts();
}

TCertificat::~TCertificat()
{
    _certificat = nullptr;
    cbCertificates->clear();
}

// The design's size is the least: the issuer filter stands right of the caption of the list and
// the window grows, within the screen, until the filter's caption shows whole. A caption longer
// than the screen is shortened with an ellipsis and shows whole as its tool tip.
void TCertificat::FitTexts()
{
    constexpr int Gap = 6;
    // Each caption stands right above its list, higher than the design when its font is taller.
    for (const auto &[label, list] :
         {std::pair{lblStores, cbStores}, std::pair{lblCertificates, cbCertificates}})
        label->move(label->x(), std::min(label->y(), list->y() - label->height()));
    FIssuerLeft = std::max(IssuerLeft, lblCertificates->geometry().right() + 1 + Gap);
    const int rightMargin = DesignWidth - (IssuerLeft + IssuerWidth);
    int fit = DesignWidth;
    const QString caption = IssuerCaption(FOnlyIssuerCommonNameOnly);
    if (!SEmpty(FOnlyIssuerCommonNameOnly)) {
        chkIssuerCNOnly->setText(caption);
        chkIssuerCNOnly->setToolTip(QString());
        fit = std::max(fit, FIssuerLeft + chkIssuerCNOnly->sizeHint().width() + rightMargin);
    }
    const QScreen *screen = this->screen();
    const int most = screen ? screen->availableGeometry().width() - 2 * Gap : fit;
    if (fit > most) {
        const int textRoom = chkIssuerCNOnly->fontMetrics().horizontalAdvance(caption) - (fit - most);
        chkIssuerCNOnly->setText(
            chkIssuerCNOnly->fontMetrics().elidedText(caption, Qt::ElideRight, textRoom));
        chkIssuerCNOnly->setToolTip(caption);
        fit = most;
    }
    setMinimumWidth(fit);
    resize(std::max(width(), fit), height());
    PlaceControls();
}

void TCertificat::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    PlaceControls();
}

void TCertificat::PlaceControls()
{
    const int dw = width() - DesignWidth;
    const int dh = height() - DesignHeight;
    Bevel2->setGeometry(7, 6, 476 + dw, 249 + dh);
    cbStores->resize(420 + dw, cbStores->height());
    chkIssuerCNOnly->setGeometry(FIssuerLeft, 54, IssuerLeft + IssuerWidth + dw - FIssuerLeft,
                                 chkIssuerCNOnly->height());
    cbCertificates->resize(420 + dw, cbCertificates->height());
    edtCertificat->setGeometry(56, 128, 420 + dw, 121 + dh);
    btnOK->move(310 + dw, 261 + dh);
    btnCancel->move(401 + dw, 261 + dh);
}

void TCertificat::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    activateWindow();
}

void TCertificat::SelectStore(int Index)
{
    cbStores->SetItemIndex(Index < cbStores->count() ? Index : -1);
}

bool TCertificat::IsMyStore(int Index) const
{
    return SUpper(RealStoreNames.value(Index)) == QLatin1String("MY");
}

int TCertificat::ItemOf(const QString &IdString) const
{
    for (int i = 0; i < cbCertificates->count(); ++i) {
        const int index = cbCertificates->itemData(i).toInt();
        if (index != NoCertificate && GetCertificateIDString(WinCertStorage.Certificates(index)) == IdString)
            return i;
    }
    return -1;
}

QString TCertificat::GetCertificatString() const
{
    return GetCertificateIDString(_certificat);
}

// Also run after any change of the store or of the filters: the list is built anew and the
// certificate selected so far stays selected when the list still holds it.
void TCertificat::cbStoresChange()
{
    const QString remembered = CertificatString();
    _certificat = nullptr;
    WinCertStorage.SystemStores = QStringList{RealStoreNames.value(cbStores->ItemIndex())};
    WinCertStorage.Open();
    CertificatesToList();
    if (!remembered.isEmpty()) {
        if (const int item = ItemOf(remembered); item >= 0)
            cbCertificates->SetItemIndex(item);
    }
    cbCertificatesChange();
    EnableButtons();
}

void TCertificat::CertificatesToList()
{
    cbCertificates->clear();
    cbCertificates->addItem(QStringLiteral("(nezadán)"), NoCertificate);
    const bool byIssuer = !SEmpty(FOnlyIssuerCommonNameOnly) && chkIssuerCNOnly->isChecked();
    for (int i = 0; i < WinCertStorage.Count(); ++i) {
        const TElX509Certificate *certificate = WinCertStorage.Certificates(i);
        if (FOnlyForSign && !certificate->PrivateKeyExists())
            continue;
        if (byIssuer && certificate->IssuerCommonName().toLower() != FOnlyIssuerCommonNameOnly.toLower())
            continue;
        cbCertificates->addItem(CertificateToListBoxString(certificate), i);
    }
    cbCertificates->SetItemIndex(0);
}

void TCertificat::cbCertificatesChange()
{
    const int item = cbCertificates->ItemIndex();
    const int index = item < 0 ? NoCertificate : cbCertificates->itemData(item).toInt();
    _certificat = index == NoCertificate ? nullptr : WinCertStorage.Certificates(index);
    ShowCertificatDetail();
    EnableButtons();
}

void TCertificat::ShowCertificatDetail()
{
    edtCertificat->setPlainText(CertificateToDetailString(_certificat));
}

void TCertificat::EnableButtons()
{
    cbStores->setEnabled(!FOnlyMyStore);
    btnOK->setEnabled(cbCertificates->count() > 0 && cbCertificates->ItemIndex() >= 0);
}

void TCertificat::chkIssuerCNOnlyChange()
{
    if (!DisableIssuerCNOnlyChange)
        cbStoresChange();
}

void TCertificat::SetOnlyMyStore(bool Value)
{
    FOnlyMyStore = Value;
    if (Value) {
        for (int i = 0; i < RealStoreNames.size(); ++i) {
            if (IsMyStore(i)) {
                SelectStore(i);
                break;
            }
        }
        cbStoresChange();
    }
    EnableButtons();
}

void TCertificat::SetOnlyIssuerCommonNameOnly(const QString &Value)
{
    FOnlyIssuerCommonNameOnly = Value;
    chkIssuerCNOnly->setVisible(!SEmpty(Value));
    if (!SEmpty(Value)) {
        // Ticked without its own rebuild; the one below covers it.
        const QScopedValueRollback<bool> quiet(DisableIssuerCNOnlyChange, true);
        chkIssuerCNOnly->setChecked(true);
    }
    FitTexts();
    chkIssuerCNOnlyChange();
}

void TCertificat::SetCertificatString(const QString &Value)
{
    if (SEmpty(Value))
        return;
    const int storeBefore = cbStores->ItemIndex();
    bool selected = false;
    for (int i = 0; i < RealStoreNames.size(); ++i) {
        if (FOnlyMyStore && !IsMyStore(i))
            continue;
        // Searched in a store object of its own, so that the list's certificates stay valid.
        TElWinCertStorage storage;
        storage.SystemStores = QStringList{RealStoreNames[i]};
        storage.Open();
        bool onlyInvalid = false;
        const QString &issuer = FOnlyIssuerCommonNameOnly;
        const TElX509Certificate *found =
            FindCertificate(Value, storage, true, FOnlyForSign, issuer, onlyInvalid);
        if (found == nullptr)
            found = FindCertificate(Value, storage, false, FOnlyForSign, issuer, onlyInvalid);
        if (found == nullptr && !SEmpty(issuer)) {
            found = FindCertificate(Value, storage, false, FOnlyForSign, QString(), onlyInvalid);
            if (found != nullptr) {
                const QScopedValueRollback<bool> quiet(DisableIssuerCNOnlyChange, true);
                chkIssuerCNOnly->setChecked(false);
            }
        }
        if (found == nullptr)
            continue;
        const QString id = GetCertificateIDString(found);
        SelectStore(i);
        cbStoresChange();
        if (const int item = ItemOf(id); item >= 0) {
            cbCertificates->SetItemIndex(item);
            cbCertificatesChange();
            selected = true;
        }
        break;
    }
    if (selected) {
        QString warning;
        if (FOnlyForSign && !_certificat->CanSign())
            warning +=
                QStringLiteral("Certifikát ") + Value + QStringLiteral(" není určen k podpisu!") + CRLF;
        if (!CertificateIsNowValid(_certificat))
            warning += QStringLiteral("Certifikát ") + Value + QStringLiteral(" je prošlý!") + CRLF;
        if (!warning.isEmpty())
            platform::msgbox::show(warning, QString(),
                                   platform::msgbox::MB_OK | platform::msgbox::MB_ICONWARNING);
        return;
    }
    platform::msgbox::show(QStringLiteral("Certifikát ") + Value + QStringLiteral(" nebyl nalezen!"),
                           QString(), platform::msgbox::MB_OK | platform::msgbox::MB_ICONWARNING);
    SelectStore(storeBefore);
    cbStoresChange();
}

void TCertificat::btnOKClick()
{
    if (cbCertificates->ItemIndex() < 0)
        _certificat = nullptr;
    if (_certificat != nullptr && !CertificateIsNowValid(_certificat)) {
        const QString question = QStringLiteral("Certifikát") + CRLF + cbCertificates->currentText() + CRLF +
                                 QStringLiteral("je prošlý!") + CRLF + CRLF +
                                 QStringLiteral("Chcete vybrat jiný certifikát?");
        if (YesNoMsgDlg(question, windowTitle()))
            return; // the chooser stays open for another choice
    }
    accept();
}

bool CertByIdString(QString &CertString, bool OnlyMyStore, bool OnlyForSign, const QString &Issuer,
                    const QString &Title)
{
    TCertificat form;
    if (!SEmpty(Title))
        form.setWindowTitle(Title);
    form.SetOnlyMyStore(OnlyMyStore);
    form.SetOnlyForSign(OnlyForSign);
    form.SetOnlyIssuerCommonNameOnly(Issuer);
    form.SetCertificatString(CertString);
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    CertString = form.CertificatString();
    return true;
}
