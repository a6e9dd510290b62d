#pragma once
// Message boxes built from the in-house controls: Czech buttons and titles, messages that may
// carry the tags of the tag painter, Ctrl+C copies the whole dialog as text. ZMessageBox takes
// the flags of a Windows message box (platform/gui/msgbox.h) and returns the same result values;
// while the message-box hook is installed (tests) it answers instead of the user, and the dialog
// is not shown. A message taller than two thirds of the work area scrolls in a view of that
// height (without its tags), so that the dialog and its buttons stay on screen.
#include <QDialog>
#include <QFontMetrics>
#include <QList>
#include <QString>

#include <memory>

class TZButton;
class TZCheckBox;
class TZLabel;

struct TMessageDlgPar
{
    QString Message; // may carry tags
    QString Caption; // empty: the title of the dialog type
    int Params = 0;  // message-box flags: buttons, icon, default button, help
    int HelpContext = 0;
    bool CheckBox1 = false; // a check box above the buttons
    QString CheckBox1Caption;
    bool CheckBox1Checked = false;
};

enum TWAVType { wavNone, wavFile, wavAsterisk, wavExclamation, wavQuestion, wavDefault, wavResource };

class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMessageForm(QWidget *AOwner = nullptr);
    ~TMessageForm() override;

    TZCheckBox *CheckBox = nullptr;
    TZLabel *MainMsg = nullptr;
    int DefaultButtonID = 0; // 1-based, in button order; 0 for none
    TWAVType WAVType = wavNone;

    // The buttons in creation order.
    [[nodiscard]] const QList<TZButton *> &Buttons() const { return buttons_; }
    // What Ctrl+C puts on the clipboard: title, message without tags and the buttons' captions,
    // between dividers.
    [[nodiscard]] QString ClipboardText() const;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

public slots:
    // Closing the window answers Cancel.
    void reject() override;

private:
    friend std::unique_ptr<TMessageForm> CreateMessageDialog(const TMessageDlgPar &Par);
    // Ctrl+C (no Shift, no Alt): true when Event was it.
    bool CopyKey(const QKeyEvent *Event);

    QList<TZButton *> buttons_;
    TZButton *cancelButton_ = nullptr; // the button Esc presses
};

// The dialog for Par, built and not shown; the caller shows it and frees it.
[[nodiscard]] std::unique_ptr<TMessageForm> CreateMessageDialog(const TMessageDlgPar &Par);
// Shows a modal message dialog on top of other windows; the result of the button pressed
// (IDOK 1 .. IDNO 7, 12 All, 13 NoToAll, 14 YesToAll), 2 when the window is closed.
int ZMessageBox(const QString &Text, const QString &Caption, int Flags);
// A question with Ano and Ne; true for Ano. An empty Caption becomes the main form's caption
// when there is a main form. Extra is added to the flags (a default-button bit, say).
bool YesNoMsgDlg(const QString &Text, const QString &Caption, int Extra = 0);
// The mean width of the letters A-Z and a-z, and the line height.
[[nodiscard]] QSize GetAveCharSize(const QFontMetrics &Metrics);

// The property that marks the program's main form (a top-level widget), whose caption titles
// YesNoMsgDlg.
inline constexpr char MainFormProperty[] = "ZMainForm";
[[nodiscard]] QWidget *ApplicationMainForm();
