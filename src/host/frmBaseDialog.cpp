#include "host/frmBaseDialog.h"

#include "inhouse/uZUtils.h"

#include <QFile>

TBaseDialog::TBaseDialog(QWidget *AOwner) : QWidget(AOwner, Qt::Window)
{
    resize(641, 339);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    EnableFormTopShowing = false;
    setWindowIcon(LoadNamedIcon(QStringLiteral("BASEDIALOG")));
}

QIcon TBaseDialog::LoadNamedIcon(const QString &Name)
{
    const QString resource = QStringLiteral(":/icons/") + Name;
    return QFile::exists(resource) ? QIcon(resource) : QIcon();
}

void TBaseDialog::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    if (EnableFormTopShowing) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
        show();
    } else {
        (void)ForceForegroundWindow(winId());
    }
}
