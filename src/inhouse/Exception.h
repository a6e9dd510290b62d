#pragma once
// The base class of every exception our code raises; what the dispatcher and the report dialog
// catch as "an exception of the class library". Library exceptions derived only from
// std::exception are treated the same way; anything else is not.
#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    [[nodiscard]] const QString &Message() const noexcept { return message_; }
    [[nodiscard]] const char *what() const noexcept override { return utf8_.constData(); }
    // The class name shown in exception reports ("EInOutError", "EJvDirectoryError", ...).
    [[nodiscard]] virtual QString ClassName() const { return QStringLiteral("Exception"); }

private:
    QString message_;
    QByteArray utf8_;
};

// The message of any exception: ours as raised, a library's as its what() in UTF-8.
[[nodiscard]] inline QString ExceptionMessage(const std::exception &E)
{
    if (const auto *own = dynamic_cast<const Exception *>(&E))
        return own->Message();
    return QString::fromUtf8(E.what());
}

// Declares a subclass that only differs by its class name.
#define TESSVAR_EXCEPTION_CLASS(Name, Base)                                                                  \
    class Name : public Base                                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        [[nodiscard]] QString ClassName() const override { return QStringLiteral(#Name); }                   \
    };

TESSVAR_EXCEPTION_CLASS(EInOutError, Exception)
TESSVAR_EXCEPTION_CLASS(EFCreateError, Exception)
TESSVAR_EXCEPTION_CLASS(EFOpenError, Exception)
TESSVAR_EXCEPTION_CLASS(EConvertError, Exception)
