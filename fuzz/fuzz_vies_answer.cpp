// Fuzzes the answer reader of the EU VIES service: any bytes as the HTTP body either raise one of
// the transport's failures or give an answer whose verdict fits in one line of a CR LF file.
#include "fuzzcheck.h"
#include "registers/ServiceTransport.h"
#include "registers/Verdicts.h"
#include "registers/checkVatService.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    fuzz::Setup();
    try {
        xml::Document answer;
        const xml::Node response =
            ServiceAnswer(fuzz::Bytes(Data, Size), 200, QString::fromLatin1(vies::TypesNamespace),
                          QStringLiteral("checkVatResponse"), answer);
        fuzz::CheckOneCrLfLine(ViesVerdict(ReadcheckVatResponse(response)));
    } catch (const std::exception &e) {
        fuzz::CheckOneLine(ViesExceptionVerdict(QString::fromUtf8(e.what())));
    }
    return 0;
}
