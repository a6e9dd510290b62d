// Fuzzes the answer reader of the insolvency register: any bytes as the HTTP body either raise one
// of the transport's failures or give an answer whose verdict fits in one line.
#include "fuzzcheck.h"
#include "registers/IsirWsCuzkService.h"
#include "registers/ServiceTransport.h"
#include "registers/Verdicts.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    fuzz::Setup();
    try {
        xml::Document answer;
        const xml::Node response =
            ServiceAnswer(fuzz::Bytes(Data, Size), 200, QString::fromLatin1(isir::TypesNamespace),
                          QStringLiteral("getIsirWsCuzkDataResponse"), answer);
        fuzz::CheckOneLine(InsolvencyVerdict(ReadgetIsirWsCuzkDataResponse(response)));
    } catch (const std::exception &) {
        // a failure the command reports
    }
    return 0;
}
