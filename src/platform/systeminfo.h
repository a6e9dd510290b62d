#pragma once
// What the machine says about itself, for exception reports.
#include <QString>

namespace platform::systeminfo {

struct Kernel
{
    bool known = false; // false when the system would not say
    QString sysname;    // "Linux"
    QString release;    // "6.1.0-13-amd64"
    QString machine;    // "x86_64"
};

struct Processor
{
    QString vendor; // "GenuineIntel"
    QString name;   // the model name
    int mhz = 0;
    bool mmx = false;
};

[[nodiscard]] Kernel kernel();
// The first processor's fields; empty ones when they cannot be read.
[[nodiscard]] Processor processor();

} // namespace platform::systeminfo
