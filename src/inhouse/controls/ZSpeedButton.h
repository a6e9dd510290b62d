#pragma once
// A flat tool button that, with AllowTimer, repeats its click while the left mouse button is held
// on it (the first repeat after InitPause ms, then every RepeatInterval ms), besides the ordinary
// click on release; and that shows its caption only when ShowCaption is set. It never takes the
// keyboard focus.
#include <QPointer>
#include <QTimer>
#include <QToolButton>

class TZSpeedButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TZSpeedButton(QWidget *AOwner = nullptr);
    ~TZSpeedButton() override;

    [[nodiscard]] bool AllowTimer() const { return FAllowTimer; }
    // Switching it off stops and frees the repeat timer.
    void SetAllowTimer(bool Value);
    [[nodiscard]] quint16 InitPause() const { return FInitRepeatPause; }
    void SetInitPause(quint16 Value) { FInitRepeatPause = Value; }
    [[nodiscard]] quint16 RepeatInterval() const { return FRepeatPause; }
    void SetRepeatInterval(quint16 Value) { FRepeatPause = Value; }
    // The caption the button keeps; shown only with ShowCaption.
    [[nodiscard]] QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value);
    [[nodiscard]] bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool Value);
    // Takes the action's text as the kept caption.
    void setDefaultAction(QAction *Action);

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void actionEvent(QActionEvent *Event) override;

private:
    void RepeatTimerExpired();
    void UpdateCaption();

    QPointer<QTimer> FRepeatTimer; // from the first repeating press; a child of the button
    bool FAllowTimer = false;
    quint16 FInitRepeatPause = 500;
    quint16 FRepeatPause = 100;
    QString FCaption;
    bool FShowCaption = false;
    bool FHeld = false; // the left button went down on this button and is not yet released
};
