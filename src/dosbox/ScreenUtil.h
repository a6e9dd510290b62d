#pragma once
// Window sizes: one size of the DOSBox window as dosbox.cfg writes it ("1024x768"), also one entry
// of the list of sizes that the settings offer.
#include <QSize>
#include <QString>

#include <vector>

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

// The 26 window sizes that the settings offer, in their order: the usual screen sizes, the
// 16:10 ones marked preferred, and last the custom entry (640 by 400 until set).
[[nodiscard]] std::vector<TResolution> FillResolutions();

// The screen as the settings see it: the primary screen and its work area (screen less panels)
// from the X server, and the height that the window manager's frame adds to a window (title
// bar and borders, from its frame extents).
struct TScreenArea
{
    QSize Screen;
    QSize WorkArea;
    int FrameHeight = 0;
};
[[nodiscard]] TScreenArea CurrentScreenArea();

// The width of the work area.
[[nodiscard]] int GetWorkAreawidth(const TScreenArea &Area);
// The height of the work area; WithoutCaption: less the frame's height.
[[nodiscard]] int GetWorkAreaHeight(const TScreenArea &Area, bool WithoutCaption);
// The recommended window size: the largest 16:10 size (in tens) that fits the work area without
// the frame, as the first preferred entry up to 100 narrower and 80 lower, else as the custom
// entry.
[[nodiscard]] TResolution GetOptimalFormResolution(const TScreenArea &Area);
// Rounds to the nearest integer, a half to the even neighbour.
[[nodiscard]] int RoundHalfEven(double Value);
// The height of the 16:10 proportion for Width, rounded to tens.
[[nodiscard]] int SixteenTenthsHeight(int Width);
