#pragma once

#include "platform/listview/list_view.h"

// One sort when a fill ends, however it ends, instead of a sorted insertion
// per row; the sort is stable, so equal texts keep the order they were read
// in, as with insertion.
class SortAfterFill {
public:
    explicit SortAfterFill(platform::ListView *list) : list_(list), sorted_(list->isSorted()) { list_->setSorted(false); }
    ~SortAfterFill()
    {
        if (sorted_)
            list_->setSorted(true);
    }
    SortAfterFill(const SortAfterFill &) = delete;
    SortAfterFill &operator=(const SortAfterFill &) = delete;

private:
    platform::ListView *list_;
    bool sorted_;
};
