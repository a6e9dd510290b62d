#pragma once
// The certificate chooser: the user's certificate stores by their friendly names, the
// certificates of the selected store (filtered by a private key and by the issuer's common name
// when asked), and the details of the selected one. It closes with OK (the button, also for the
// empty choice "(nezadán)"; an expired certificate only after the user declines to choose
// another) or with Cancel ("Storno", Esc, closing the window).
#include "eet/X509Certificate.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QFrame;
class QLabel;
class QPlainTextEdit;
class TZBitBtn;
class TZCheckBox;
class TZComboBox;

class TCertificat : public QDialog
{
    Q_OBJECT
public:
    explicit TCertificat(QWidget *AOwner = nullptr);
    ~TCertificat() override;

    // The ID string of the selected certificate; empty for none.
    [[nodiscard]] QString CertificatString() const { return GetCertificatString(); }
    // Selects the certificate a store holds under Value (an ID string or a bare name), warning
    // when it is expired or cannot sign, or telling that it was not found.
    void SetCertificatString(const QString &Value);
    // Only the personal store "MY", with the store list disabled.
    void SetOnlyMyStore(bool Value);
    [[nodiscard]] bool OnlyForSign() const { return FOnlyForSign; }
    // Only certificates with a private key; the list is not rebuilt here.
    void SetOnlyForSign(bool Value) { FOnlyForSign = Value; }
    // A non-blank issuer shows the ticked check box that lists only that issuer's certificates.
    void SetOnlyIssuerCommonNameOnly(const QString &Value);

    // Shows the chooser modally; Accepted when it closed with OK.
    int ShowModal() { return exec(); }

protected:
    void resizeEvent(QResizeEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void cbStoresChange();
    void CertificatesToList();
    void cbCertificatesChange();
    void ShowCertificatDetail();
    void EnableButtons();
    void chkIssuerCNOnlyChange();
    void btnOKClick();
    [[nodiscard]] QString GetCertificatString() const;
    // Places the controls for the window's width, and widens it for the issuer filter's caption.
    void FitTexts();
    void PlaceControls();
    void SelectStore(int Index);
    // The first list item whose certificate's ID string is IdString (with case); -1 for none.
    [[nodiscard]] int ItemOf(const QString &IdString) const;
    [[nodiscard]] bool IsMyStore(int Index) const;

    QFrame *Bevel2;
    QLabel *KeyImage;
    QLabel *Image1;
    QLabel *lblStores;
    TZComboBox *cbStores;
    TZCheckBox *chkIssuerCNOnly;
    QLabel *lblCertificates;
    TZComboBox *cbCertificates;
    QLabel *lblCertificat;
    QPlainTextEdit *edtCertificat;
    TZBitBtn *btnOK;
    TZBitBtn *btnCancel;

    QStringList RealStoreNames;
    const TElX509Certificate *_certificat = nullptr; // belongs to WinCertStorage
    TElWinCertStorage WinCertStorage;
    bool FOnlyMyStore = false;
    bool FOnlyForSign = false;
    QString FOnlyIssuerCommonNameOnly;
    bool DisableIssuerCNOnlyChange = false;
    int FIssuerLeft = 130; // the issuer filter's left edge: right of the list's caption
};

// Shows the chooser modally with CertString preselected; true when the user confirmed, and
// CertString then holds the chosen ID string (empty for "(nezadán)"). A non-blank Title
// becomes the caption.
bool CertByIdString(QString &CertString, bool OnlyMyStore, bool OnlyForSign, const QString &Issuer,
                    const QString &Title);
