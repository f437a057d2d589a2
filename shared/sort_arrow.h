#pragma once
// The sort arrow in a list's column headers.

namespace platform {
class ListView;
}

// The picture numbers callers pass: the list's sort order plus 3.
inline constexpr int kSortIconAscending = 3;
inline constexpr int kSortIconDescending = 4;

// Shows the arrow of picture `image` in the header of `column` (0-based,
// creation order, so it stays on that column when the user drags columns
// into another order); every other header shows its caption alone. The
// headers keep their alignment. A column the list does not have leaves
// every header without the arrow.
void ShowListViewColumnHeaderSortIcon(platform::ListView *list, int image, int column);
