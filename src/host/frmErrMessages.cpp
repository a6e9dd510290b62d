#include "host/frmErrMessages.h"

#include "inhouse/controls/ZStdCtrl.h"
#include "inhouse/uZUtils.h"
#include "platform/clock.h"
#include "platform/localeformats.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// What a cell shows of a row's text: its first lines, each cut to a width that a screen holds.
// A row keeps its whole text, however long (a command may report megabytes), but the view
// measures and paints only this much of it.
constexpr int ShownLines = 4;
constexpr qsizetype ShownLineLength = 400;

class ShortCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant &Value, const QLocale &Locale) const override
    {
        if (Value.typeId() != QMetaType::QString)
            return QStyledItemDelegate::displayText(Value, Locale);
        const QString text = Value.toString();
        QString shown;
        qsizetype start = 0;
        for (int line = 0; line < ShownLines && start < text.size(); ++line) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), start);
            if (end < 0)
                end = text.size();
            QStringView part = QStringView(text).mid(start, end - start);
            if (part.endsWith(QLatin1Char('\r')))
                part.chop(1);
            if (line > 0)
                shown += QChar::LineSeparator;
            shown += part.left(ShownLineLength);
            if (part.size() > ShownLineLength)
                shown += QChar(0x2026); // …
            start = end + 1;
        }
        if (start < text.size())
            shown += QChar::LineSeparator + QString(QChar(0x2026));
        return shown;
    }
};

TZBitBtn *ActionButton(QWidget *Panel, QAction *Action, const QString &Caption,
                       QStyle::StandardPixmap Picture, int Left)
{
    auto *button = new TZBitBtn(Panel);
    button->setGeometry(Left, 6, 120, 25);
    button->setText(Caption);
    button->setIcon(Panel->style()->standardIcon(Picture));
    QObject::connect(button, &QPushButton::clicked, Action, &QAction::trigger);
    return button;
}

TfrmErrors::RowHook &CurrentRowHook()
{
    static TfrmErrors::RowHook hook;
    return hook;
}

void LogRow(const QString &Text, const QString &Detail)
{
    if (CurrentRowHook())
        CurrentRowHook()(Text, Detail);
}

} // namespace

void TfrmErrors::SetRowHook(RowHook Hook)
{
    CurrentRowHook() = std::move(Hook);
}

TfrmErrors::TfrmErrors(QWidget *AOwner) : TBaseDialog(AOwner)
{
    resize(733, 344);
    move(168, 303);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    actClose = new QAction(QStringLiteral("Zavřít"), this);
    connect(actClose, &QAction::triggered, this, &TfrmErrors::actCloseExecute);
    actClearMessages = new QAction(QStringLiteral("Vymazat zprávy"), this);
    connect(actClearMessages, &QAction::triggered, this, &TfrmErrors::actClearMessagesExecute);

    lstErrors = new QTreeWidget(this);
    lstErrors->setColumnCount(3);
    lstErrors->setHeaderHidden(true);
    lstErrors->setRootIsDecorated(false);
    lstErrors->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstErrors->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstErrors->setColumnWidth(0, 100);
    lstErrors->setColumnWidth(1, 400);
    lstErrors->setColumnWidth(2, 400);
    lstErrors->setItemDelegate(new ShortCellDelegate(lstErrors));

    auto *Panel1 = new QWidget(this);
    Panel1->setFixedHeight(35);
    btnCancel = ActionButton(Panel1, actClose, QStringLiteral("&Zavřít"), QStyle::SP_DialogCloseButton, 291);
    btnDeleteMessages =
        ActionButton(Panel1, actClearMessages, QStringLiteral("&Vymazat zprávy"), QStyle::SP_TrashIcon, 420);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lstErrors);
    layout->addWidget(Panel1);
    FormCreate();
}

void TfrmErrors::FormCreate()
{
    setWindowTitle(QStringLiteral("Chyby v aplikaci ") +
                   ExtractFileName(QCoreApplication::applicationFilePath()));
    EnableFormTopShowing = false;
}

void TfrmErrors::AddError(const QString &ErrMessage, const QString &ErrMessage2)
{
    auto *item = new QTreeWidgetItem(lstErrors);
    const QDateTime now = platform::clock::now();
    item->setText(0, platform::localeformats::shortDate(now.date(), QLocale()) + QLatin1Char(' ') +
                         now.time().toString(QStringLiteral("H:mm:ss")));
    item->setText(1, ErrMessage);
    if (!ErrMessage2.isEmpty())
        item->setText(2, ErrMessage2);
    lstErrors->setCurrentItem(item);
    // The time stamp's column grows to the stamp's width: a locale's date with a month name
    // ("28 Sep 2026") and the desktop's font may not fit the width the form was designed with.
    const int stampWidth = lstErrors->sizeHintForIndex(lstErrors->currentIndex().siblingAtColumn(0)).width();
    if (stampWidth > lstErrors->columnWidth(0))
        lstErrors->setColumnWidth(0, stampWidth);
    LogRow(ErrMessage, ErrMessage2);
}

void TfrmErrors::actCloseExecute()
{
    close();
}

void TfrmErrors::actClearMessagesExecute()
{
    lstErrors->clear();
}
