#pragma once
// What a song's time is, whatever it is read from (a text line, a cell of
// any workbook format): a time of day, from 00:00:00 up to, not into, the
// next day. A duration of a day or more, or below zero, is none: the
// catalogue would show it as another time (25:00:00 as 01:00:00), so every
// reader refuses it where it would refuse any other value it cannot read.
// Header only: the workbook reader program asks it too.

#include <cmath>

inline bool IsSongTime(double days) { return std::isfinite(days) && days >= 0 && days < 1; }

// The song's time a stored value shows, as the lists show it and a text
// line writes it: what lies beyond the time of day dropped (1.005 days is
// 00:07:12), so that a workbook holds what the import reads back.
inline double TimeOfDay(double days)
{
    if (IsSongTime(days))
        return days;
    if (!std::isfinite(days))
        return 0;
    const double time = days - std::floor(days);
    return time < 1 ? time : 0; // a hair below a whole day
}
