// Message boxes with the Windows flags and results: the real dialog, the hook, the log of the
// built program.
#include "platform/gui/msgbox.h"
#include "support/testdir.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

namespace mb = platform::msgbox;

// What the box showed, noted from inside its modal loop before a button is pressed.
struct Seen
{
    QStringList buttons;
    QString defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString caption;
};

// Shows a real box and, once it is up, notes what it offers and presses the button with this
// caption (or closes it with Esc when the caption is empty).
int ShowAndPress(const QString &text, unsigned flags, const QString &press, Seen *seen)
{
    // The zero-delay timer fires only once `mb::show` has entered the box's modal loop, and `show`
    // does not return until the box closes, so capturing by reference stays valid.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton *b : box->buttons())
            seen->buttons << b->text();
        seen->defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen->icon = box->icon();
        seen->text = box->text();
        seen->caption = box->windowTitle();
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == press) {
                b->click();
                return;
            }
        }
        // When no button has the wanted caption (an empty `press`), the box is rejected as Esc
        // would.
        box->reject();
    });
    return mb::show(text, QStringLiteral("TESSVAR"), flags);
}

TEST(MsgBox, RealBoxesOfferTheButtonsOfTheirFlags)
{
    const struct
    {
        unsigned flags;
        const char *buttons;
        const char *defaultButton;
        const char *press;
        int result;
        QMessageBox::Icon icon;
    } cases[] = {
        {mb::MB_OK, "OK", "OK", "OK", mb::IDOK, QMessageBox::NoIcon},
        {mb::MB_OK | mb::MB_ICONERROR, "OK", "OK", "", mb::IDOK, QMessageBox::Critical},
        {mb::MB_OKCANCEL | mb::MB_ICONWARNING, "OK Storno", "OK", "Storno", mb::IDCANCEL,
         QMessageBox::Warning},
        {mb::MB_YESNO | mb::MB_ICONERROR | mb::MB_DEFBUTTON2, "Ano Ne", "Ne", "Ano", mb::IDYES,
         QMessageBox::Critical},
        {mb::MB_YESNO | mb::MB_ICONQUESTION, "Ano Ne", "Ano", "Ne", mb::IDNO, QMessageBox::Question},
        {mb::MB_YESNOCANCEL | mb::MB_DEFBUTTON3, "Ano Ne Storno", "Storno", "", mb::IDCANCEL,
         QMessageBox::NoIcon},
        {mb::MB_RETRYCANCEL | mb::MB_ICONINFORMATION, "Opakovat Storno", "Opakovat", "Opakovat", mb::IDRETRY,
         QMessageBox::Information},
        {mb::MB_ABORTRETRYIGNORE, "Přerušit Opakovat Ignorovat", "Přerušit", "Ignorovat", mb::IDIGNORE,
         QMessageBox::NoIcon},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        Seen seen;
        const int result =
            ShowAndPress(QStringLiteral("řádek 1\r\nřádek 2"), c.flags, QString::fromUtf8(c.press), &seen);
        EXPECT_EQ(result, c.result);
        QStringList shown = seen.buttons;
        QStringList wanted = QString::fromUtf8(c.buttons).split(QLatin1Char(' '));
        shown.sort();
        wanted.sort();
        EXPECT_EQ(shown, wanted);
        EXPECT_EQ(seen.defaultButton, QString::fromUtf8(c.defaultButton));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.caption, QStringLiteral("TESSVAR"));
        EXPECT_TRUE(seen.text.contains(QString::fromUtf8("řádek 2")));
    }
}

// A text far taller than the screen scrolls in a view of bounded height: the box and its
// button fit the work area, and the box still tells its whole text. A short text is a label.
TEST(MsgBox, ALongTextScrollsAndTheBoxFitsTheScreen)
{
    QString text = QStringLiteral("Rozbalení souboru ARCHIV.ZIP\r\n");
    // The long text is a header line plus 100000 item lines, each ending in CRLF.
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("Chybná položka %1\r\n").arg(i);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const bool long_ : {true, false}) {
        SCOPED_TRACE(long_);
        const QString shown = long_ ? text : QStringLiteral("Jedna chyba");
        QRect box;
        QRect button;
        bool scrolls = false;
        QString told;
        QTimer::singleShot(0, [&] {
            auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(b, nullptr);
            box = b->frameGeometry();
            const QAbstractButton *ok = b->buttons().first();
            button = QRect(ok->mapTo(b, QPoint(0, 0)), ok->size());
            const auto *view = b->findChild<QPlainTextEdit *>(QStringLiteral("ScrolledText"));
            // The long text has 100001 CRLFs, so the view must hold 100002 blocks, the last one
            // empty. The short text has none and must show no view at all.
            scrolls = view != nullptr && view->isVisible() &&
                      view->document()->blockCount() == shown.count(QStringLiteral("\r\n")) + 1;
            told = b->text();
            b->buttons().first()->click();
        });
        EXPECT_EQ(mb::show(shown, QStringLiteral("ZZIP"), mb::MB_ICONERROR), mb::IDOK);
        EXPECT_LE(box.height(), area.height());
        EXPECT_LE(box.width(), area.width());
        // The button's rectangle, mapped into the box, must lie within the box's size, so it is
        // never pushed off the box.
        EXPECT_TRUE(QRect(QPoint(0, 0), box.size()).contains(button));
        EXPECT_EQ(scrolls, long_);
        // `text()` still returns the whole text, even when it is shown in the scrolled view.
        EXPECT_EQ(told, shown);
    }
}

TEST(MsgBox, AHookAnswersInsteadOfTheBox)
{
    QList<mb::Call> calls;
    // The hook receives the call's text, caption and flags, and its return value becomes the
    // result of `show`, so no dialog appears.
    mb::setHook([&calls](const mb::Call &call) {
        calls << call;
        return mb::IDNO;
    });
    EXPECT_EQ(mb::show(QStringLiteral("Opravdu?"), QStringLiteral("TESSVR64"), mb::MB_YESNO), mb::IDNO);
    // Clearing the hook makes later calls show real boxes again.
    mb::setHook({});
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].text, QStringLiteral("Opravdu?"));
    EXPECT_EQ(calls[0].caption, QStringLiteral("TESSVR64"));
    EXPECT_EQ(calls[0].flags, unsigned(mb::MB_YESNO));
}

} // namespace
