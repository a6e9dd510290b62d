#pragma once
// What a failed call of a register service raises. The commands judge these (retry quietly, a
// box, or the exception report); the class names are the ones the report shows.
#include "inhouse/Exception.h"

// No HTTP answer: the connection could not be opened, was reset, ran out of time, or the server
// did not prove who it is. Transient: a connection reset, a failed send or receive, or a
// connection closed without any answer; one more attempt may well succeed.
class ESOAPHTTPException : public Exception
{
public:
    ESOAPHTTPException(const QString &Message, bool Transient) : Exception(Message), transient_(Transient) {}
    [[nodiscard]] bool Transient() const { return transient_; }
    [[nodiscard]] QString ClassName() const override { return QStringLiteral("ESOAPHTTPException"); }

private:
    bool transient_;
};

// An HTTP answer with an error status and no SOAP fault in its body.
class EIdHTTPProtocolException : public Exception
{
public:
    EIdHTTPProtocolException(const QString &Message, int ErrorCode) : Exception(Message), code_(ErrorCode) {}
    [[nodiscard]] int ErrorCode() const { return code_; }
    [[nodiscard]] QString ClassName() const override { return QStringLiteral("EIdHTTPProtocolException"); }

private:
    int code_;
};

// The service answered with a SOAP fault; the message is its faultstring.
class ERemotableException : public Exception
{
public:
    ERemotableException(const QString &Message, const QString &FaultCode)
        : Exception(Message), faultCode_(FaultCode)
    {}
    [[nodiscard]] const QString &FaultCode() const { return faultCode_; }
    [[nodiscard]] QString ClassName() const override { return QStringLiteral("ERemotableException"); }

private:
    QString faultCode_;
};

// The answer is no XML document. EmptyAnswer: the body held nothing at all.
class EDOMParseError : public Exception
{
public:
    EDOMParseError(const QString &Message, bool EmptyAnswer) : Exception(Message), empty_(EmptyAnswer) {}
    [[nodiscard]] bool EmptyAnswer() const { return empty_; }
    [[nodiscard]] QString ClassName() const override { return QStringLiteral("EDOMParseError"); }

private:
    bool empty_;
};

// A well-formed answer without the elements the service's description promises.
TESSVAR_EXCEPTION_CLASS(ESOAPDomConvertError, Exception)
