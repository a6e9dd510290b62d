#pragma once
// The verdicts the register checks append to Zavex's list lines, and the lines of the ".DIC" and
// ".UCT" files. A result marker is "#", the field's name, ":", the value and "#".
#include "registers/IsirWsCuzkService.h"
#include "registers/NespolehlivyPlatce.h"
#include "registers/checkVatService.h"

#include <QString>
#include <QStringList>

// The separator between a list line and its verdict (character 7).
inline constexpr QChar kFieldSeparator = QChar(7);

// CHECKVAT, a number of another EU country; the name and address keep their line breaks, each as
// one LF.
[[nodiscard]] QString ViesVerdict(const checkVatResponse &Answer);
[[nodiscard]] QString ViesInvalidVerdict();
[[nodiscard]] QString ViesExceptionVerdict(const QString &Message);
// CHECKVAT, a Czech number: by the register's nespolehlivyPlatce.
[[nodiscard]] QString RegisterVerdict(const QString &NespolehlivyPlatce);
[[nodiscard]] QString RegisterExceptionVerdict();
// A ".DIC" line of CHECKPLATCE for one register item.
[[nodiscard]] QString DicFileLine(const InformaceOPlatciType &Item);
// Appends the ".UCT" lines of the item's published accounts whose publication has not ended.
void NespPlatceToUcty(const InformaceOPlatciType &Item, QStringList &Lines);
// INSOLVENCE: the verdict on one partner.
[[nodiscard]] QString InsolvencyVerdict(const getIsirWsCuzkDataResponse &Answer);
