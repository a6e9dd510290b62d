#pragma once
// The register checks: VAT numbers against the EU VIES service and the Czech register of VAT
// payers (CHECKVAT, CHECKPLATCE), and partners against the Czech insolvency register
// (INSOLVENCE). Each rewrites Zavex's list file or writes files beside it; failures reach the
// user as "TESSVAR" boxes or the exception report.
#include "request/TessvarUtils.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace platform::eventloop {
class EndRequest;
}

// CHECKVAT: FILE (1), TYPE (2); "BU" also writes the published accounts to the ".UCT" file.
// End (when given) is the program's end request, which cuts the register call in hand short.
void CheckVATS(const TStringList &List, const QString &RequestDir,
               const platform::eventloop::EndRequest *End = nullptr);
// CHECKPLATCE: FILE (1); the verdicts go to the ".DIC" file, the accounts to the ".UCT" file.
void CheckNespolehlivyPlatceDPH(const TStringList &List, const QString &RequestDir,
                                const platform::eventloop::EndRequest *End = nullptr);
// Gives the next Czech numbers (without country code) of a list, at most Count of them; fewer only
// when the list ends.
using TNextNumbers = std::function<QStringList(int Count)>;
// Asks the Czech register about the numbers that Numbers gives, in runs of crpdph::RunLength.
void ChceckVATForAccount(const TNextNumbers &Numbers, const QString &DicFileName, const QString &UctFileName,
                         const platform::eventloop::EndRequest *End = nullptr);
// INSOLVENCE: FILE (1), TYPE (key only); "IC" asks by company number, anything else by birth number.
void InsolvencniRejstrik(const TStringList &List, const QString &RequestDir,
                         const platform::eventloop::EndRequest *End = nullptr);

// Judges a failed service call: true for a transient transport failure when ShowAlways is false
// (nothing shown, the caller may ask again); otherwise it shows a box or the exception report and
// returns false.
bool SoapExceptionHandler(const std::exception &E, const QString &FuncName, const QString &ServiceText,
                          bool ShowAlways);
