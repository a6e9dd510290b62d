// Fuzzes the answer reader of the Czech register of VAT payers: any bytes as the HTTP body either
// raise one of the transport's failures or give items whose verdict and account lines each fit
// in one line.
#include "fuzzcheck.h"
#include "registers/NespolehlivyPlatce.h"
#include "registers/ServiceTransport.h"
#include "registers/Verdicts.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    fuzz::Setup();
    try {
        xml::Document answer;
        const xml::Node response =
            ServiceAnswer(fuzz::Bytes(Data, Size), 200, QString::fromLatin1(crpdph::Namespace),
                          QStringLiteral("StatusNespolehlivyPlatceResponse"), answer);
        const StatusNespolehlivyPlatceResponse read = ReadStatusNespolehlivyPlatceResponse(response);
        for (const InformaceOPlatciType &item : read.statusPlatceDPH) {
            fuzz::CheckOneLine(DicFileLine(item));
            fuzz::CheckOneLine(RegisterVerdict(item.nespolehlivyPlatce));
            QStringList accounts;
            NespPlatceToUcty(item, accounts);
            for (const QString &line : accounts)
                fuzz::CheckOneLine(line);
        }
    } catch (const std::exception &) {
        // a failure the command reports
    }
    return 0;
}
