#include "host/frmBaseDialog.h"

#include "inhouse/controls/uZUtilsWindows.h"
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
        // Changing the flags hides the window; it is shown again once, now kept on top.
        if (!windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
            show();
        }
    } else {
        (void)ForceForegroundWindow(winId());
    }
}
