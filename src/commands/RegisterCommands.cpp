#include "commands/RegisterCommands.h"

#include "commands/ErrorMessage.h"
#include "inhouse/uZStrUtils.h"
#include "platform/eventloop.h"
#include "platform/gui/msgbox.h"
#include "platform/hostfs.h"
#include "registers/ListFile.h"
#include "registers/ServiceErrors.h"
#include "registers/VatNumbers.h"
#include "registers/Verdicts.h"
#include "request/TessvarLib.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

void Box(const QString &Text)
{
    (void)platform::msgbox::show(Text, QStringLiteral("TESSVAR"), platform::msgbox::MB_OK);
}

// FILE (1) completed into the request folder; empty with a box when there is no such file.
QString ListFileOf(const TStringList &List, const QString &RequestDir, const char *Routine)
{
    const QString fileName = CompleteFileName(GetParametr(List, QStringLiteral("FILE"), 1), RequestDir, true);
    if (platform::hostfs::fileExists(fileName))
        return fileName;
    Box(QString::fromLatin1(Routine) + QStringLiteral(" - neexistuje soubor ") + fileName);
    return QString();
}

bool ShowsUnavailableBox(const std::exception &E)
{
    static constexpr std::array<int, 6> kUnavailable = {301, 302, 500, 502, 503, 504};
    if (const auto *empty = dynamic_cast<const EDOMParseError *>(&E))
        return empty->EmptyAnswer();
    if (const auto *http = dynamic_cast<const EIdHTTPProtocolException *>(&E))
        return std::find(kUnavailable.begin(), kUnavailable.end(), http->ErrorCode()) != kUnavailable.end();
    return false;
}

} // namespace

bool SoapExceptionHandler(const std::exception &E, const QString &FuncName, const QString &ServiceText,
                          bool ShowAlways)
{
    if (const auto *transport = dynamic_cast<const ESOAPHTTPException *>(&E)) {
        if (transport->Transient() && !ShowAlways)
            return true;
    } else if (ShowsUnavailableBox(E)) {
        Box(QStringLiteral("Chyba ve funkci ") + FuncName + QStringLiteral(" \r\nSlužba pro ") + ServiceText +
            QStringLiteral(" zřejmě není dostupná.\r\nMůže to být způsobeno například dočasným výpadkem "
                           "služby, internetu nebo přetížením serveru."));
        return false;
    }
    ErrorMessage(FuncName + QStringLiteral("\r\n\r\nWebový server pro ") + ServiceText +
                     QStringLiteral(" je možná nedostupný nebo přetížený..."),
                 &E);
    return false;
}

// ---- CHECKVAT -----------------------------------------------------------------------------------

namespace {

// The annotated lines of one CHECKVAT list, and the published accounts of its Czech payers.
class TCheckVatWalk
{
public:
    TCheckVatWalk(const QStringList &Lines, bool WithAccounts) : lines_(Lines), withAccounts_(WithAccounts) {}

    // Raises what a register call raises; a VIES failure only marks its line.
    void Run();
    QStringList Annotated;
    QStringList Accounts;

private:
    static constexpr int kRunLength = 51; // numbers in one request to the Czech register

    void CheckAbroad(const QString &Line, const QString &Dic);
    [[nodiscard]] int CheckCzechRun(int First);
    void Annotate(const QString &Line, const QString &Verdict)
    {
        Annotated.append(Line + kFieldSeparator + Verdict);
    }

    const QStringList &lines_;
    bool withAccounts_;
    std::unique_ptr<checkVatPortType> vies_ = GetcheckVatPortType();
    std::unique_ptr<rozhraniCRPDPH> register_; // made when the first Czech number comes
    checkVat request_;
};

void TCheckVatWalk::Run()
{
    for (int i = 0; i < lines_.size();) {
        const QString dic = ExtractDIC(lines_[i]);
        if (dic.isEmpty()) {
            ++i;
        } else if (IsCzechDIC(dic)) {
            i = CheckCzechRun(i);
        } else {
            CheckAbroad(lines_[i], dic);
            ++i;
        }
    }
}

void TCheckVatWalk::CheckAbroad(const QString &Line, const QString &Dic)
{
    request_.countryCode = ExtractStatDIC(Dic);
    request_.vatNumber = ExtractNumDIC(Dic);
    if (SEmpty(request_.countryCode) || SEmpty(request_.vatNumber)) {
        Annotate(Line, ViesInvalidVerdict());
        return;
    }
    try {
        Annotate(Line, ViesVerdict(vies_->checkVat(request_)));
    } catch (const std::exception &e) {
        Annotate(Line, ViesExceptionVerdict(ExceptionMessage(e)));
    }
}

// Asks the register about the run of Czech lines that starts at First; returns the line after it.
int TCheckVatWalk::CheckCzechRun(int First)
{
    QStringList dics;
    int end = First;
    while (end < lines_.size() && end - First < kRunLength) {
        const QString dic = ExtractDIC(lines_[end]);
        if (dic.isEmpty() || !IsCzechDIC(dic))
            break;
        dics.append(dic);
        ++end;
    }
    QStringList numbers;
    for (const QString &dic : dics)
        numbers.append(ExtractNumDIC(dic));
    if (!register_)
        register_ = GetrozhraniCRPDPH();
    const StatusNespolehlivyPlatceResponse answer = register_->getStatusNespolehlivyPlatce(numbers);
    if (answer.status.statusCode != 0) {
        for (int i = First; i < end; ++i)
            Annotate(lines_[i], RegisterExceptionVerdict());
        return end;
    }
    // Item j answers line j of the run; items beyond the run belong to no line.
    const int items = std::min<int>(static_cast<int>(answer.statusPlatceDPH.size()), end - First);
    for (int j = 0; j < items; ++j) {
        const InformaceOPlatciType &item = answer.statusPlatceDPH[j];
        if (QStringLiteral("CZ") + STrim(item.dic) != dics[j]) {
            Box(QStringLiteral("Chyba ve funkci CheckVATS - neodpovídá DIČ"));
            continue;
        }
        Annotate(lines_[First + j], RegisterVerdict(item.nespolehlivyPlatce));
        if (withAccounts_)
            NespPlatceToUcty(item, Accounts);
    }
    return end;
}

} // namespace

void CheckVATS(const TStringList &List, const QString &RequestDir)
{
    const QString fileName = ListFileOf(List, RequestDir, "CheckVATS");
    if (fileName.isEmpty())
        return;
    const bool withAccounts = SUpper(GetParametr(List, QStringLiteral("TYPE"), 2)) == QLatin1String("BU");
    QStringList lines;
    try {
        lines = LoadListFile(fileName).Lines;
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("CheckVATS"), &e); // the list, not the service, failed
        return;
    }
    if (lines.isEmpty())
        return;
    try {
        TCheckVatWalk walk(lines, withAccounts);
        walk.Run();
        SaveListFile(fileName, walk.Annotated);
        if (withAccounts)
            SaveListFile(UctFileName(fileName), walk.Accounts);
    } catch (const std::exception &e) {
        (void)SoapExceptionHandler(e, QStringLiteral("CheckVATS"), QStringLiteral("ověření DIČ plátce DPH"),
                                   true);
    }
}

// ---- CHECKPLATCE --------------------------------------------------------------------------------

void CheckNespolehlivyPlatceDPH(const TStringList &List, const QString &RequestDir)
{
    const QString fileName = ListFileOf(List, RequestDir, "CheckNespolehlivyPlatceDPH");
    if (fileName.isEmpty())
        return;
    QStringList numbers;
    try {
        for (const QString &line : LoadListFile(fileName).Lines) {
            const QString dic = ExtractDIC(line);
            if (IsCzechDIC(dic))
                numbers.append(ExtractNumDIC(dic));
        }
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("CheckNespolehlivyPlatceDPH"), &e);
        return;
    }
    ChceckVATForAccount(numbers, DicFileName(fileName), UctFileName(fileName));
}

void ChceckVATForAccount(const QStringList &Numbers, const QString &DicFileName, const QString &UctFileName)
{
    if (Numbers.isEmpty())
        return;
    try {
        QStringList request;
        for (const QString &number : Numbers)
            request.append(ExtractDIC(number));
        const StatusNespolehlivyPlatceResponse answer =
            GetrozhraniCRPDPH()->getStatusNespolehlivyPlatce(request);
        QStringList verdicts;
        QStringList accounts;
        if (answer.status.statusCode == 0) {
            for (const InformaceOPlatciType &item : answer.statusPlatceDPH) {
                verdicts.append(DicFileLine(item));
                NespPlatceToUcty(item, accounts);
            }
        }
        SaveListFile(DicFileName, verdicts);
        SaveListFile(UctFileName, accounts);
    } catch (const std::exception &e) {
        (void)SoapExceptionHandler(e, QStringLiteral("ChceckVATForAccount"),
                                   QStringLiteral("ověření DIČ a spolehlivosti plátce DPH"), true);
    }
}

// ---- INSOLVENCE ---------------------------------------------------------------------------------

namespace {

// Verdicts on the lines of one INSOLVENCE list, with the retries of transient failures.
class TInsolvencyWalk
{
public:
    explicit TInsolvencyWalk(bool ByCompanyNumber) : byCompanyNumber_(ByCompanyNumber) {}
    // False when a failure ended the walk (it has been reported).
    [[nodiscard]] bool Run(QStringList &Lines);

private:
    static constexpr int kRetries = 5;
    static constexpr int kRetryWaitMs = 250;

    // False when the walk must end; Line keeps no verdict when the retries ran out.
    [[nodiscard]] bool Check(QString &Line, const QString &Id);

    bool byCompanyNumber_;
    std::unique_ptr<IsirWsCuzkPortType> client_ = GetIsirWsCuzkPortType();
    // Current proceedings only, at most five; ic or rc is set for each line.
    getIsirWsCuzkDataRequest request_{.maxPocetVysledku = 5, .filtrAktualniRizeni = QStringLiteral("T")};
    QString retriedId_; // the identifier retried last, and how often in a row
    int retries_ = 0;
};

bool TInsolvencyWalk::Run(QStringList &Lines)
{
    for (QString &line : Lines) {
        const QString id = ExtractDIC(line);
        if (!id.isEmpty() && !Check(line, id))
            return false;
    }
    return true;
}

bool TInsolvencyWalk::Check(QString &Line, const QString &Id)
{
    (byCompanyNumber_ ? request_.ic : request_.rc) = Id;
    for (;;) {
        try {
            Line += kFieldSeparator + InsolvencyVerdict(client_->getIsirWsCuzkData(request_));
            return true;
        } catch (const std::exception &e) {
            if (!SoapExceptionHandler(e, QStringLiteral("InsolvencniRejstrik"),
                                      QStringLiteral("kontrolu insolvence"), false))
                return false;
        }
        const bool otherId = Id != retriedId_;
        if (otherId) {
            retriedId_ = Id;
            retries_ = 0;
        }
        if (!otherId && retries_ >= kRetries)
            break;
        ++retries_;
        platform::eventloop::wait(kRetryWaitMs);
    }
    Box(QStringLiteral("Chyba ve funkci InsolvencniRejstrik \r\nNelze překontrolovat insolvenci pro ") + Id +
        QStringLiteral(".\r\nMůže to být způsobeno například přetížením webové služby a podobně."));
    return true;
}

} // namespace

void InsolvencniRejstrik(const TStringList &List, const QString &RequestDir)
{
    const QString fileName = ListFileOf(List, RequestDir, "InsolvencniRejstrik");
    if (fileName.isEmpty())
        return;
    const bool byCompanyNumber = GetParametr(List, QStringLiteral("TYPE")) == QLatin1String("IC");
    try {
        TInsolvencyWalk walk(byCompanyNumber);
        TListFile list = LoadListFile(fileName);
        if (walk.Run(list.Lines))
            SaveListFile(fileName, list.Lines, list.Encoding);
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("InsolvencniRejstrik"), &e);
    }
}
