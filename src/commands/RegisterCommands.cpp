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
#include "request/ResultFile.h"
#include "request/TessvarLib.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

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

// Reads the whole list once before anything is asked, so that a list that cannot be read whole
// is refused with nothing sent: how many of its lines Keep takes.
template <typename Keep> qint64 CountListLines(const QString &FileName, Keep keep)
{
    TListReader reader(FileName);
    qint64 kept = 0;
    for (QString line; reader.Next(line);)
        kept += keep(line) ? 1 : 0;
    return kept;
}

// Writes the published accounts of one register item.
void WriteAccounts(const InformaceOPlatciType &Item, TLinesWriter &Accounts)
{
    QStringList lines;
    NespPlatceToUcty(Item, lines);
    for (const QString &line : lines)
        Accounts.Add(line);
}

// One CHECKVAT list walked line by line: each annotated line, and the published accounts of the
// Czech payers, go out as soon as their run is answered, so only one run of lines is held.
class TCheckVatWalk
{
public:
    // Accounts: none when they are not asked for.
    TCheckVatWalk(TListReader &Reader, TLinesWriter &Annotated, TLinesWriter *Accounts,
                  const platform::eventloop::EndRequest *End)
        : reader_(Reader), annotated_(Annotated), accounts_(Accounts), end_(End)
    {}

    // Raises what a register call, the reader or the writers raise; a VIES failure only marks
    // its line.
    void Run();

private:
    void CheckAbroad(const QString &Line, const QString &Dic);
    // Asks the register about the run of Czech lines that starts with Line; Line then holds the
    // line after the run. False when the list ended.
    [[nodiscard]] bool CheckCzechRun(QString &Line);
    void Annotate(const QString &Line, const QString &Verdict)
    {
        annotated_.Add(Line + kFieldSeparator + Verdict);
    }

    TListReader &reader_;
    TLinesWriter &annotated_;
    TLinesWriter *accounts_;
    const platform::eventloop::EndRequest *end_;
    std::unique_ptr<checkVatPortType> vies_ = GetcheckVatPortType(QString(), end_);
    std::unique_ptr<rozhraniCRPDPH> register_; // made when the first Czech number comes
    checkVat request_;
};

void TCheckVatWalk::Run()
{
    QString line;
    bool more = reader_.Next(line);
    while (more) {
        const QString dic = ExtractDIC(line);
        if (dic.isEmpty()) {
            more = reader_.Next(line);
        } else if (IsCzechDIC(dic)) {
            more = CheckCzechRun(line);
        } else {
            CheckAbroad(line, dic);
            more = reader_.Next(line);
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

bool TCheckVatWalk::CheckCzechRun(QString &Line)
{
    QStringList lines{Line};
    QStringList dics{ExtractDIC(Line)};
    bool more = false;
    while ((more = reader_.Next(Line))) {
        const QString dic = ExtractDIC(Line);
        if (lines.size() == crpdph::RunLength || dic.isEmpty() || !IsCzechDIC(dic))
            break;
        lines.append(Line);
        dics.append(dic);
    }
    QStringList numbers;
    for (const QString &dic : dics)
        numbers.append(ExtractNumDIC(dic));
    if (!register_)
        register_ = GetrozhraniCRPDPH(QString(), end_);
    const StatusNespolehlivyPlatceResponse answer = register_->getStatusNespolehlivyPlatce(numbers);
    if (answer.status.statusCode != 0) {
        for (const QString &line : lines)
            Annotate(line, RegisterExceptionVerdict());
        return more;
    }
    // Item j answers line j of the run; items beyond the run belong to no line.
    const int items =
        std::min<int>(static_cast<int>(answer.statusPlatceDPH.size()), static_cast<int>(lines.size()));
    for (int j = 0; j < items; ++j) {
        const InformaceOPlatciType &item = answer.statusPlatceDPH[j];
        if (QStringLiteral("CZ") + STrim(item.dic) != dics[j]) {
            Box(QStringLiteral("Chyba ve funkci CheckVATS - neodpovídá DIČ"));
            continue;
        }
        Annotate(lines[j], RegisterVerdict(item.nespolehlivyPlatce));
        if (accounts_ != nullptr)
            WriteAccounts(item, *accounts_);
    }
    return more;
}

} // namespace

void CheckVATS(const TStringList &List, const QString &RequestDir, const platform::eventloop::EndRequest *End)
{
    const QString fileName = ListFileOf(List, RequestDir, "CheckVATS");
    if (fileName.isEmpty())
        return;
    const bool withAccounts = SUpper(GetParametr(List, QStringLiteral("TYPE"), 2)) == QLatin1String("BU");
    try {
        if (CountListLines(fileName, [](const QString &) { return true; }) == 0)
            return;
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("CheckVATS"), &e); // the list, not the service, failed
        return;
    }
    const QString uctFileName = UctFileName(fileName);
    try {
        // The list is replaced when the walk is over, the accounts after it; a walk that fails
        // leaves both as they were.
        const auto annotate = [&](platform::hostfs::OutputFile *AccountsOut) {
            RaiseWhenNotWritten(
                fileName, platform::hostfs::replaceFile(fileName, [&](platform::hostfs::OutputFile &Out) {
                    TListReader reader(fileName);
                    TLinesWriter annotated(Out, fileName);
                    std::optional<TLinesWriter> accounts;
                    if (AccountsOut != nullptr)
                        accounts.emplace(*AccountsOut, uctFileName);
                    TCheckVatWalk(reader, annotated, accounts ? &*accounts : nullptr, End).Run();
                    annotated.Finish();
                    if (accounts)
                        accounts->Finish();
                    return true;
                }));
        };
        if (withAccounts)
            RaiseWhenNotWritten(uctFileName, platform::hostfs::replaceFile(
                                                 uctFileName, [&](platform::hostfs::OutputFile &Out) {
                                                     annotate(&Out);
                                                     return true;
                                                 }));
        else
            annotate(nullptr);
    } catch (const std::exception &e) {
        (void)SoapExceptionHandler(e, QStringLiteral("CheckVATS"), QStringLiteral("ověření DIČ plátce DPH"),
                                   true);
    }
}

// ---- CHECKPLATCE --------------------------------------------------------------------------------

void CheckNespolehlivyPlatceDPH(const TStringList &List, const QString &RequestDir,
                                const platform::eventloop::EndRequest *End)
{
    const QString fileName = ListFileOf(List, RequestDir, "CheckNespolehlivyPlatceDPH");
    if (fileName.isEmpty())
        return;
    const auto czech = [](const QString &Line) { return IsCzechDIC(ExtractDIC(Line)); };
    std::optional<TListReader> reader;
    try {
        if (CountListLines(fileName, czech) == 0)
            return;
        reader.emplace(fileName);
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("CheckNespolehlivyPlatceDPH"), &e);
        return;
    }
    ChceckVATForAccount(
        [&reader](int Count) {
            QStringList numbers;
            QString line;
            while (numbers.size() < Count && reader->Next(line)) {
                const QString dic = ExtractDIC(line);
                if (IsCzechDIC(dic))
                    numbers.append(ExtractNumDIC(dic));
            }
            return numbers;
        },
        DicFileName(fileName), UctFileName(fileName), End);
}

void ChceckVATForAccount(const TNextNumbers &Numbers, const QString &DicFileName, const QString &UctFileName,
                         const platform::eventloop::EndRequest *End)
{
    try {
        QStringList run = Numbers(crpdph::RunLength);
        if (run.isEmpty())
            return;
        const std::unique_ptr<rozhraniCRPDPH> client = GetrozhraniCRPDPH(QString(), End);
        bool refused = false; // a run was answered with a non-zero status code
        const auto ask = [&](platform::hostfs::OutputFile &DicOut, platform::hostfs::OutputFile &UctOut) {
            TLinesWriter verdicts(DicOut, DicFileName);
            TLinesWriter accounts(UctOut, UctFileName);
            for (; !run.isEmpty(); run = Numbers(crpdph::RunLength)) {
                QStringList request;
                for (const QString &number : run)
                    request.append(ExtractDIC(number));
                const StatusNespolehlivyPlatceResponse answer = client->getStatusNespolehlivyPlatce(request);
                if (answer.status.statusCode != 0) {
                    refused = true;
                    return false;
                }
                for (const InformaceOPlatciType &item : answer.statusPlatceDPH) {
                    verdicts.Add(DicFileLine(item));
                    WriteAccounts(item, accounts);
                }
            }
            verdicts.Finish();
            accounts.Finish();
            return true;
        };
        // The verdicts are replaced first, the accounts after them, each when every run is answered.
        const platform::hostfs::Replaced uct =
            platform::hostfs::replaceFile(UctFileName, [&](platform::hostfs::OutputFile &UctOut) {
                const platform::hostfs::Replaced dic = platform::hostfs::replaceFile(
                    DicFileName, [&](platform::hostfs::OutputFile &DicOut) { return ask(DicOut, UctOut); });
                if (refused)
                    return false;
                RaiseWhenNotWritten(DicFileName, dic);
                return true;
            });
        if (refused) {
            // The register's refusal of any run is its answer for the whole list: both files empty.
            SaveListFile(DicFileName, {});
            SaveListFile(UctFileName, {});
            return;
        }
        RaiseWhenNotWritten(UctFileName, uct);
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
    TInsolvencyWalk(bool ByCompanyNumber, const platform::eventloop::EndRequest *End)
        : byCompanyNumber_(ByCompanyNumber), end_(End)
    {}
    // False when a failure ended the walk (it has been reported).
    [[nodiscard]] bool Run(QStringList &Lines);

private:
    static constexpr int kRetries = 5;
    static constexpr int kRetryWaitMs = 250;

    // False when the walk must end; Line keeps no verdict when the retries ran out.
    [[nodiscard]] bool Check(QString &Line, const QString &Id);

    bool byCompanyNumber_;
    const platform::eventloop::EndRequest *end_;
    std::unique_ptr<IsirWsCuzkPortType> client_ = GetIsirWsCuzkPortType(QString(), end_);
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
        if (end_ != nullptr && end_->raised())
            return false; // the program ends: no retries
        const bool otherId = Id != retriedId_;
        if (otherId) {
            retriedId_ = Id;
            retries_ = 0;
        }
        if (!otherId && retries_ >= kRetries)
            break;
        ++retries_;
        platform::eventloop::wait(kRetryWaitMs, QEventLoop::AllEvents, end_);
    }
    Box(QStringLiteral("Chyba ve funkci InsolvencniRejstrik \r\nNelze překontrolovat insolvenci pro ") + Id +
        QStringLiteral(".\r\nMůže to být způsobeno například přetížením webové služby a podobně."));
    return true;
}

} // namespace

void InsolvencniRejstrik(const TStringList &List, const QString &RequestDir,
                         const platform::eventloop::EndRequest *End)
{
    const QString fileName = ListFileOf(List, RequestDir, "InsolvencniRejstrik");
    if (fileName.isEmpty())
        return;
    const bool byCompanyNumber = GetParametr(List, QStringLiteral("TYPE")) == QLatin1String("IC");
    try {
        TInsolvencyWalk walk(byCompanyNumber, End);
        TListFile list = LoadListFile(fileName);
        if (walk.Run(list.Lines))
            SaveListFile(fileName, list.Lines, list.Encoding);
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("InsolvencniRejstrik"), &e);
    }
}
