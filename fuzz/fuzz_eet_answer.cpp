// Fuzzes the EET answer reader: any bytes as the HTTP body of a sale's answer either raise
// (a fault, an unreadable answer) or give an answer whose texts fit in one line of the result
// file once made fit for it.
#include "eet/EETRIO.h"
#include "fuzzcheck.h"
#include "request/ResultFile.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    fuzz::Setup();
    try {
        const std::unique_ptr<Odpoved> answer = EETAnswer(fuzz::Bytes(Data, Size), 200);
        fuzz::Check(answer != nullptr);
        if (answer->Chyba.Specified())
            fuzz::CheckOneLine(OneLine(answer->Chyba.Value()->Zprava));
        if (answer->Varovani.Specified()) {
            for (const OdpovedVarovaniType &warning : answer->Varovani.Value())
                fuzz::CheckOneLine(OneLine(warning.Varovani));
        }
        if (answer->Potvrzeni.Specified())
            fuzz::CheckOneLine(OneLine(answer->Potvrzeni.Value()->fik));
    } catch (const std::exception &e) {
        fuzz::CheckOneLine(OneLine(QString::fromUtf8(e.what())));
    }
    return 0;
}
