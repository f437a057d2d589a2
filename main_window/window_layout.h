#pragma once
// What the main window's resize does for an outer size in twips.

inline constexpr double kMinimumWidthTwips = 6000;
inline constexpr double kMinimumHeightTwips = 5000;

enum class ResizeStep {
    Nothing,   // minimised
    SetHeight, // too low: height back to the minimum first
    SetWidth,  // too narrow: width back to the minimum
    LayOut,    // lay the controls out for this size
};

ResizeStep WindowResizeStep(bool minimised, double W, double H);
