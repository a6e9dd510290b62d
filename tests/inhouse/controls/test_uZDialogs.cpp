// The message dialog: buttons, titles, results, focus, the clipboard copy.
#include "inhouse/controls/ZCheckBox.h"
#include "inhouse/controls/ZLabel.h"
#include "inhouse/controls/ZStdCtrl.h"
#include "inhouse/controls/uZDialogs.h"
#include "inhouse/controls/uZTagPainter.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/msgbox.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "support/printto.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Lists each button as objectName=text, in order, so one string checks both the ids and the
// captions.
QStringList Captions(const TMessageForm &Form)
{
    QStringList list;
    for (const TZButton *b : Form.Buttons())
        list << b->objectName() + QLatin1Char('=') + b->text();
    return list;
}

// Builds the dialog without showing it. Caption stays empty unless given, and Message defaults to
// a short text.
std::unique_ptr<TMessageForm> Dialog(int Flags, const QString &Caption = QString(),
                                     const QString &Message = QStringLiteral("Zpráva"))
{
    TMessageDlgPar par;
    par.Message = Message;
    par.Caption = Caption;
    par.Params = Flags;
    return CreateMessageDialog(par);
}

// One row: the flags, then the expected title, whether an "Image" label exists, the sound type,
// the buttons as Captions joins them, and DefaultButtonID.
struct FlagCase
{
    int flags;
    const char *title;
    bool icon;
    TWAVType wav;
    const char *buttons;
    int defaultButtonId;
};

TEST(MessageDialog, FlagsChooseButtonsTitleIconAndSound)
{
    // Rows whose flags give no title of their own expect this display name as the title.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tessvar"));
    // Each row is checked on a new dialog. The 0x06 row expects no buttons at all, and 0x4000 adds
    // a Help button after OK.
    const FlagCase cases[] = {
        {0x10, "Chyba", true, wavAsterisk, "OK=OK", 1},
        {0x30, "Varování", true, wavExclamation, "OK=OK", 1},
        {0x40, "Informace", true, wavExclamation, "OK=OK", 1},
        {0x21, "Potvrzení", true, wavQuestion, "OK=OK Cancel=Storno", 1},
        {0x02, "Tessvar", false, wavDefault, "Abort=&Přerušit Retry=&Opakovat Ignore=&Ignorovat", 1},
        {0x83, "Tessvar", false, wavDefault, "Yes=&Ano No=&Ne Cancel=Storno", 1},
        {0x124, "Potvrzení", true, wavQuestion, "Yes=&Ano No=&Ne", 2},
        {0x205, "Tessvar", false, wavDefault, "Cancel=Storno Retry=&Opakovat", 3},
        {0x300, "Tessvar", false, wavDefault, "OK=OK", 4},
        {0x400, "Tessvar", false, wavDefault, "OK=OK", 0},
        {0x06, "Tessvar", false, wavDefault, "", 1},
        {0x4000, "Tessvar", false, wavDefault, "OK=OK Help=Nápověda", 1},
        {0xC000, "Tessvar", false, wavDefault, "OK=OK", 1},
    };
    for (const FlagCase &c : cases) {
        const auto form = Dialog(c.flags);
        EXPECT_EQ(form->windowTitle(), S(c.title)) << c.flags;
        EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("Image")) != nullptr, c.icon) << c.flags;
        EXPECT_EQ(form->WAVType, c.wav) << c.flags;
        EXPECT_EQ(Captions(*form).join(QLatin1Char(' ')), S(c.buttons)) << c.flags;
        EXPECT_EQ(form->DefaultButtonID, c.defaultButtonId) << c.flags;
        EXPECT_EQ(form->MainMsg->objectName(), QStringLiteral("Message"));
    }
    // A Caption passed explicitly wins over the title chosen from the flags, and over the display
    // name when the flags give none.
    EXPECT_EQ(Dialog(0x10, QStringLiteral("Vlastní"))->windowTitle(), QStringLiteral("Vlastní"));
    EXPECT_EQ(Dialog(0x00, QStringLiteral("Vlastní"))->windowTitle(), QStringLiteral("Vlastní"));
}

TEST(MessageDialog, FocusedAndDefaultButtons)
{
    // Ano holds the Default role and has EnterIsTab off, yet focus goes to Ne, the second button,
    // matching the table's DefaultButtonID of 2 for 0x124.
    const auto form = Dialog(0x124);
    ASSERT_EQ(form->Buttons().size(), 2);
    EXPECT_TRUE(form->Buttons()[0]->isDefault()); // Ano has the Default role
    EXPECT_FALSE(form->Buttons()[0]->EnterIsTab());
    form->show();
    QApplication::setActiveWindow(form.get());
    EXPECT_EQ(QApplication::focusWidget(), form->Buttons()[1]); // Ne
}

// Shows the dialog of ZMessageBox and does Act to it once it is up.
int Answer(int Flags, const std::function<void(QWidget *)> &Act)
{
    // singleShot(0) fires only once ZMessageBox has entered its modal loop, so activeModalWidget
    // is the dialog. If Act leaves the dialog open, closing it lets ZMessageBox return.
    QTimer::singleShot(0, [Act] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            ADD_FAILURE() << "no dialog";
            return;
        }
        Act(dialog);
        if (dialog->isVisible()) // the action did not answer: leave by the window's close
            dialog->close();
    });
    return ZMessageBox(QStringLiteral("Otázka?"), QString(), Flags);
}

void Key(QWidget *Dialog, Qt::Key K)
{
    // Sends the key to the focused widget, or to the dialog itself when nothing holds focus.
    QWidget *target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : Dialog;
    QTest::keyClick(target, K);
}

void Press(QWidget *Dialog, const char *Name)
{
    auto *button = Dialog->findChild<QPushButton *>(QString::fromUtf8(Name));
    ASSERT_NE(button, nullptr) << Name;
    QTest::mouseClick(button, Qt::LeftButton);
}

TEST(MessageDialog, ResultsOfButtonsKeysAndClosing)
{
    // Each answer is read from ZMessageBox's return value after a button press or a key in a
    // dialog that is really shown.
    EXPECT_EQ(Answer(0x4, [](QWidget *d) { Press(d, "Yes"); }), 6);
    EXPECT_EQ(Answer(0x4, [](QWidget *d) { Press(d, "No"); }), 7);
    EXPECT_EQ(Answer(0x4, [](QWidget *d) { Key(d, Qt::Key_Escape); }), 7); // Esc: No
    EXPECT_EQ(Answer(0x3, [](QWidget *d) { Key(d, Qt::Key_Escape); }), 2); // Esc: Cancel
    EXPECT_EQ(Answer(0x0, [](QWidget *d) { Key(d, Qt::Key_Escape); }), 1); // Esc: OK
    // Esc goes to Cancel, else No, else OK: a box with none of them stays open (and is closed by
    // its window's close button afterwards)
    for (const int flags : {0x2, 0x6, 0x202}) {
        // For these flags, Esc finds neither Cancel, No nor OK, so the box stays open. It is shut
        // by the close in Answer, which returns 2.
        bool open = false;
        EXPECT_EQ(Answer(flags,
                         [&open](QWidget *d) {
                             Key(d, Qt::Key_Escape);
                             QApplication::processEvents();
                             open = d->isVisible();
                         }),
                  2)
            << flags;
        EXPECT_TRUE(open) << flags;
    }
    EXPECT_EQ(Answer(0x2, [](QWidget *d) { Press(d, "Ignore"); }), 5);
    // Return presses the focused button. For 0x5 that is the first button, for 0x105 the second,
    // and for 0x104 the focused Ne.
    EXPECT_EQ(Answer(0x5, [](QWidget *d) { Key(d, Qt::Key_Return); }), 2);   // the first: Storno
    EXPECT_EQ(Answer(0x105, [](QWidget *d) { Key(d, Qt::Key_Return); }), 4); // the second: Opakovat
    EXPECT_EQ(Answer(0x104, [](QWidget *d) { Key(d, Qt::Key_Return); }), 7); // the focused Ne
    EXPECT_EQ(Answer(0x4001, [](QWidget *d) { Press(d, "Help"); }), 2);      // Help does nothing
}

TEST(MessageDialog, AnswersThroughTheMessageBoxHook)
{
    QList<platform::msgbox::Call> calls;
    // The hook receives every call instead of a shown box, and its return value becomes the
    // answer.
    platform::msgbox::setHook([&](const platform::msgbox::Call &Call) {
        calls << Call;
        return 7;
    });
    EXPECT_EQ(ZMessageBox(QStringLiteral("<b>Smazat?</b>"), QString(), 0x24), 7);
    EXPECT_FALSE(YesNoMsgDlg(QStringLiteral("Pokračovat?"), QStringLiteral("Dotaz")));
    platform::msgbox::setHook({});
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].caption, S("Potvrzení"));
    EXPECT_EQ(calls[0].text, QStringLiteral("<b>Smazat?</b>"));
    // The flags reach the hook unchanged. YesNoMsgDlg passes 0x24 as well and reads the answer 7
    // as false.
    EXPECT_EQ(calls[0].flags, 0x24U);
    EXPECT_EQ(calls[1].caption, QStringLiteral("Dotaz"));
    EXPECT_EQ(calls[1].flags, 0x24U);
}

TEST(MessageDialog, YesNoTitleAndResult)
{
    QStringList captions;
    int answer = 6;
    platform::msgbox::setHook([&](const platform::msgbox::Call &Call) {
        captions << Call.caption;
        return answer;
    });
    EXPECT_TRUE(YesNoMsgDlg(QStringLiteral("Ano?"), QString(), 0));
    {
        QWidget main;
        main.setWindowTitle(QStringLiteral("Hlavní okno"));
        // When 0x100 is passed and a widget carries MainFormProperty, that widget's title becomes
        // the caption, as the second recorded caption shows.
        main.setProperty(MainFormProperty, true);
        EXPECT_TRUE(YesNoMsgDlg(QStringLiteral("Ano?"), QString(), 0x100));
    }
    // Only the answer 6 gives true. Each of 7, 2 and 1 gives false.
    for (int other : {7, 2, 1}) {
        answer = other;
        EXPECT_FALSE(YesNoMsgDlg(QStringLiteral("Ano?"), QString(), 0));
    }
    platform::msgbox::setHook({});
    EXPECT_EQ(captions.mid(0, 3), (QStringList{S("Potvrzení"), S("Hlavní okno"), S("Potvrzení")}));
}

TEST(MessageDialog, CtrlCCopiesTheDialog)
{
    platform::clipboard::setText(QStringLiteral("před"));
    const auto form = Dialog(0x24, QString(), S("Pokra<b>čovat</b>?"));
    form->show();
    QApplication::setActiveWindow(form.get());
    // Ctrl+Shift+C must leave the clipboard alone. Only plain Ctrl+C copies.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(platform::clipboard::text(), S("před"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    // The copy is built from lines of 27 dashes with CRLF: the title, the message without its
    // tags, and the button captions without "&", each followed by three spaces. The dialog stays
    // open afterwards.
    const QString d = QString(27, QLatin1Char('-')) + QStringLiteral("\r\n");
    EXPECT_EQ(platform::clipboard::text(),
              d + S("Potvrzení\r\n") + d + S("Pokračovat?\r\n") + d + S("Ano   Ne   \r\n") + d);
    EXPECT_TRUE(form->isVisible());
}

TEST(MessageDialog, TaggedMessageIsMeasuredByThePainterAndWidenedByTwo)
{
    const QString message = S("Soubor <b>DATA.XML</b> <c:red>chybí</c>");
    const auto form = Dialog(0x30, QString(), message);
    TCanvas canvas(form->font(), form->palette());
    QRect measured;
    // The message is measured with a very large width, so it lays out on one line, the same way
    // the label measures it.
    ItemHtRect(&canvas, QRect(0, 0, 10000, 0), QStyle::State_None, message, false, true, measured);
    EXPECT_EQ(form->MainMsg->width(), measured.width() + 2);
    EXPECT_EQ(form->MainMsg->height(), measured.height());
    EXPECT_EQ(form->MainMsg->Caption(), message);
}

TEST(MessageDialog, LongMessageWrapsWithinSixTenthsOfTheScreen)
{
    QString message;
    for (int i = 0; i < 80; ++i)
        message += QStringLiteral("slovo ");
    // Divides before multiplying, as integers. For a 1920-wide screen the limit is 1920/10*6 =
    // 1152. The label may exceed it by the 2 it is widened by.
    const int limit = QGuiApplication::primaryScreen()->geometry().width() / 10 * 6;
    for (const QString &text : QStringList{message, QStringLiteral("<i>") + message}) {
        const auto form = Dialog(0x40, QString(), text);
        EXPECT_LE(form->MainMsg->width(), limit + 2);
        EXPECT_GT(form->MainMsg->height(), 2 * QFontMetrics(form->font()).height());
        EXPECT_LT(form->width(), QGuiApplication::primaryScreen()->geometry().width());
    }
}

// A text far taller than the screen scrolls in a box of bounded height: the dialog and its
// buttons fit the work area; a short text has no scrolling box.
TEST(MessageDialog, ALongTextScrollsAndTheDialogFitsTheScreen)
{
    // 100000 lines, each ending in CRLF, give 100001 blocks, the last one empty.
    QString message;
    for (int i = 0; i < 100000; ++i)
        message += QStringLiteral("Chybná položka %1\r\n").arg(i);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const auto form = Dialog(0x10, QStringLiteral("ZZIP"), message);
    EXPECT_LE(form->height(), area.height());
    EXPECT_LE(form->width(), area.width());
    const auto *view = form->findChild<QPlainTextEdit *>(QStringLiteral("MessageScroll"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->document()->blockCount(), 100001);
    EXPECT_LE(view->geometry().bottom(), form->Buttons().first()->y());
    EXPECT_TRUE(form->rect().contains(form->Buttons().first()->geometry()));
    form->show();
    QApplication::setActiveWindow(form.get());
    EXPECT_TRUE(form->frameGeometry().height() <= area.height());
    EXPECT_EQ(QApplication::focusWidget(), form->Buttons().first());
    EXPECT_EQ(form->MainMsg->Caption(), message);

    // tags are not painted in the view: it shows the text without them
    const auto tagged = Dialog(0x10, QStringLiteral("ZZIP"), QStringLiteral("<b>Chyby</b>\r\n") + message);
    const auto *taggedView = tagged->findChild<QPlainTextEdit *>(QStringLiteral("MessageScroll"));
    ASSERT_NE(taggedView, nullptr);
    EXPECT_TRUE(taggedView->document()->firstBlock().text() == QStringLiteral("Chyby"));
    // The tagged heading adds one more line, and its tags are not shown in the text.
    EXPECT_EQ(taggedView->document()->blockCount(), 100002);

    // A short text stays in the label placed directly on the form, with no scrolling view.
    const auto shortForm = Dialog(0x10, QStringLiteral("ZZIP"), QStringLiteral("Jedna chyba"));
    EXPECT_EQ(shortForm->findChild<QPlainTextEdit *>(), nullptr);
    EXPECT_EQ(shortForm->MainMsg->parentWidget(), shortForm.get());
}

TEST(MessageDialog, CheckBoxAboveTheButtons)
{
    TMessageDlgPar par;
    par.Message = QStringLiteral("Zpráva");
    par.Params = 0x1;
    par.CheckBox1 = true;
    par.CheckBox1Caption = QStringLiteral("Příště se neptat");
    par.CheckBox1Checked = true;
    const auto form = CreateMessageDialog(par);
    ASSERT_NE(form->CheckBox, nullptr);
    EXPECT_EQ(form->CheckBox->objectName(), QStringLiteral("CheckBox1"));
    EXPECT_EQ(form->CheckBox->text(), S("Příště se neptat"));
    EXPECT_TRUE(form->CheckBox->isChecked());
    const TZButton *ok = form->Buttons().first();
    // The check box sits one button height above the buttons and lines up with the message's left
    // edge.
    EXPECT_EQ(form->CheckBox->y(), ok->y() - ok->height());
    EXPECT_EQ(form->CheckBox->x(), form->MainMsg->x());
    EXPECT_EQ(form->CheckBox->FocusedColor(), form->palette().color(QPalette::Window));
}

TEST(MessageDialog, ButtonsShareOneWidthInOneRow)
{
    const auto form = Dialog(0x3);
    const QList<TZButton *> &b = form->Buttons();
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(b[0]->width(), b[2]->width());
    EXPECT_EQ(b[0]->y(), b[2]->y());
    EXPECT_LT(b[0]->x(), b[1]->x());
    // Centred: the left margin b[0].x equals the right margin, width minus (b[2].x + b[2].width),
    // within 1 for integer rounding.
    EXPECT_LE(std::abs(b[0]->x() + b[2]->x() + b[2]->width() - form->width()), 1); // centred
}

TEST(MessageDialog, AverageCharacterSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    const QSize size = GetAveCharSize(metrics);
    // The average is the advance of all 52 Latin letters divided by 52 as an integer, and the
    // height is the font's own height.
    EXPECT_EQ(size.width(), metrics.horizontalAdvance(
                                QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                                52);
    EXPECT_EQ(size.height(), metrics.height());
}

} // namespace
