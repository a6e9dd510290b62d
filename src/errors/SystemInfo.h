#pragma once
// The system, processor and display lines of an exception report.
#include <QString>

// "System   : Linux x86_64, Version: 6.1, Build: 4c, "6.1.0-18-amd64"": the kernel's name and
// machine, its major and minor version, the patch level in hexadecimal and the full release.
[[nodiscard]] QString SystemLine();
// "Processor: GenuineIntel, Intel(R) Core(TM) ..., 2400 MHz MMX" from /proc/cpuinfo.
[[nodiscard]] QString ProcessorLine();
// "Display  : 1920x1080 pixels, 24 bpp" of the primary screen.
[[nodiscard]] QString DisplayLine();
// The primary screen's colour depth in bits per pixel; 0 without a screen.
[[nodiscard]] int GetBPP();
