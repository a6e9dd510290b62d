// Fuzzes the card terminal's frame reader: the bytes arrive in pieces (their sizes taken from the
// input), frames are taken as the payment takes them, and a result frame is evaluated. What is
// taken never grows what is left, a checked frame holds no ETX, and every result line fits in
// one line of the result file.
#include "fuzzcheck.h"
#include "payment/PosFrames.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    fuzz::Setup();
    TPosInput input;
    std::size_t at = 0;
    while (at < Size) {
        const std::size_t piece = std::min<std::size_t>(Size - at, 1 + Data[at] % 64);
        input.Append(fuzz::Bytes(Data + at, piece));
        at += piece;
        while (input.HasEtx() && !input.AwaitingLrc()) {
            const qsizetype before = input.Size();
            QString text;
            const TPosInput::TFrame kind = input.TakeFrame(&text);
            fuzz::Check(input.Size() < before);
            if (kind == TPosInput::TFrame::Checked) {
                fuzz::Check(!text.contains(QChar(pos::ETX)));
                if (text.startsWith(QLatin1String("RSC"))) {
                    const TPosResult result = EvaluateResult(text);
                    for (const QString &line :
                         result.ResultMessage.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                        fuzz::CheckOneLine(line);
                }
            }
        }
    }
    if (!input.IsBlank()) {
        QString text;
        (void)input.TakeFrame(&text);
    }
    return 0;
}
