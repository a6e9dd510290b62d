#pragma once
// Event types shared by the in-house components and the forms that use them.
#include <QObject>

#include <functional>

// A plain event: the component that raised it.
using TNotifyEvent = std::function<void(QObject *Sender)>;
// Raised when a control is left by Tab (or Enter turned into Tab), with the shift keys of that key.
using TTabExitEvent = std::function<void(QObject *Sender, Qt::KeyboardModifiers ShiftState)>;
