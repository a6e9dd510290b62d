#pragma once
// Window sizes: one size of the DOSBox window as dosbox.cfg writes it ("1024x768"), also one entry
// of the list of sizes that the settings offer.
#include <QString>

class TResolution
{
public:
    TResolution() = default;
    TResolution(int AWidth, int AHeight, bool APreffered);
    // Parses width "x" height; both stay 0 unless the text has a lower-case "x" and both of its
    // parts are whole integers.
    explicit TResolution(const QString &s);

    // "1024x768"; unless sizeOnly a custom entry reads "uživatelský 1024x768" and a preferred one
    // "1024x768 (optimální poměr)".
    [[nodiscard]] QString ToString(bool sizeOnly) const;
    // The same width and height; the flags are not compared. False for nullptr.
    [[nodiscard]] bool Equal(const TResolution *t) const;

    int Width = 0;
    int Height = 0;
    bool Preffered = false; // the recommended 16:10 proportion
    bool Custom = false;    // the user's own size, the last entry of the list
};
