#pragma once
// The base of the program's own dialog windows: a window with its own taskbar button that does
// not hang on the program's hidden main window, brought to the front when it is shown.
#include <QIcon>
#include <QWidget>

class TBaseDialog : public QWidget
{
    Q_OBJECT
public:
    explicit TBaseDialog(QWidget *AOwner = nullptr);

    // When true the dialog is kept above other windows without activation when shown, instead of
    // being forced to the front.
    bool EnableFormTopShowing = false;

    // The icon of that name among the program's resources; an empty icon when there is none (a
    // window with an empty icon shows the application's icon).
    [[nodiscard]] static QIcon LoadNamedIcon(const QString &Name);

protected:
    void showEvent(QShowEvent *Event) override;
};
